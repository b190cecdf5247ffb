// Mission 5, the last: the volcanic "mission05.lvl" with faeries held captive by goblins and dragons, six
// master witches, a last attack of witches and dragons and the three high witches.
#pragma once
#include "engine/Language.h"
#include "game/Mission.h"

class Item;
class MyEngine;

class Mission05 : public CampaignMission {
public:
    static constexpr int FaeryCount = 5;
    static constexpr int StepCount = 36;
    static constexpr int TextCount = 73;

    // Fills the pools (20 witches, 17 flying goblins, 19 dragons, 12 goblin cannons, 9 master witches), sets
    // the start point (249, 11, 266.6) and makes the five faeries; no rain, no storm.
    explicit Mission05(MyEngine* app);
    ~Mission05() override;

    // Slot 0: the master witches, the first faery's goblin guards, the opening texts; step 1.
    void Start() override;
    // Slot 1: runs the waiting step once its objective is met.
    void Update() override;

    // What the master says in this mission, German, English and the empty third language (records 71 and 72
    // are German only).
    static const LocalText Texts[TextCount];

    ::Item* Faeries[FaeryCount];  // put out one or two at a time; null when the level cannot make them
};
