// Mission 4: "mission04.lvl" with a haunted graveyard, goblin raids, three elders turned into frogs, the
// leprechauns who stole the king's taxes, a faery who keeps the gold, two villages and dragons at the mills.
#pragma once
#include "engine/Language.h"
#include "game/Mission.h"

class Character;
class Item;
class MyEngine;

class Mission04 : public CampaignMission {
public:
    static constexpr int FrogCount = 3;
    static constexpr int PotCount = 5;
    static constexpr int StepCount = 34;
    static constexpr int TextCount = 75;

    // Fills the pools (37 witches, 4 leprechauns, 15 flying goblins, 3 dragons, 8 goblin cannons, 10 ghosts),
    // sets the start point (249, 5, 214), makes the faery figure, the three frogs and the five pots of gold;
    // no rain, no storm.
    explicit Mission04(MyEngine* app);
    // Without a level the faery was never handed to one: freed here.
    ~Mission04() override;

    // Slot 0: the master witches, "Start Mission\n" in the log, the graveyard's ghosts, the opening texts;
    // step 1.
    void Start() override;
    // Slot 1: runs the waiting step once its objective is met.
    void Update() override;

    // What the master says in this mission, German, English and the empty third language.
    static const LocalText Texts[TextCount];

    ::Item* Frogs[FrogCount];   // the bewitched elders, put out in step 8
    ::Item* Pots[PotCount];     // four are carried by the leprechauns of step 23
    ::Character* Faery;         // keeps the gold; placed in step 24
};
