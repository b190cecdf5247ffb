// Mission 3: a night on "mission03.lvl" with ghosts and skulls among the sheep, witches who want the villagers
// to freeze, a smith in trouble, four faeries to fetch and goblins at the king's smithies.
#pragma once
#include "engine/Language.h"
#include "game/Mission.h"

class Item;
class MyEngine;

class Mission03 : public CampaignMission {
public:
    static constexpr int FaeryCount = 5;
    static constexpr int StepCount = 29;
    static constexpr int TextCount = 65;

    // Fills the pools (27 witches, 18 skulls, 13 ghosts, 5 flying goblins, 5 goblin cannons), makes the five
    // faeries and sets the start point (254, 3, 286); no rain, no storm.
    explicit Mission03(MyEngine* app);
    ~Mission03() override;

    // Slot 0: the master witches, the first ghosts and skulls, the opening texts; step 1.
    void Start() override;
    // Slot 1: runs the waiting step once its objective is met.
    void Update() override;

    // What the master says in this mission, German, English and the empty third language.
    static const LocalText Texts[TextCount];

    ::Item* Faeries[FaeryCount];  // four are put out in step 16; null when the level cannot make them
};
