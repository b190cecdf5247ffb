// Mission 2 of the campaign, played on "mission02.lvl": sheep, the count's mills, two haunted villages and a
// town defended, seven master witches banished for their pages, and fried chickens fetched for a journey.
#pragma once
#include "engine/Language.h"
#include "game/Mission.h"

class Item;
class MyEngine;

class Mission02 : public CampaignMission {
public:
    static constexpr int StepCount = 29;
    static constexpr int TextCount = 56;
    static constexpr int ChickenCount = 5;
    static constexpr int ChickensPutOut = 4;
    static const LocalText Texts[TextCount];   // the master's lines, in the order the steps speak them

    // The pools (24 pumpkins, 18 witches, 2 leprechauns, 24 ghosts, 6 skulls), start point and rain.
    explicit Mission02(MyEngine* app);
    ~Mission02() override;

    // Slot 0: the master witches, the chickens, eight enemies among the sheep and the opening order.
    void Start() override;
    // Slot 1: the script, one step per frame when its objective is met.
    void Update() override;

    ::Item* Chickens[ChickenCount];            // made by Start; four are put out in step 24

private:
    void Text(int record);
    // Four chickens on the ground, each guarded by a free group of four pumpkins.
    void PutOutChickens();
};
