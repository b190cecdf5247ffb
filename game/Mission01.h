// Mission 1 of the campaign, played on "mission01.lvl": farms defended against pumpkins and witches, seven
// master witches banished for their book pages, fried chickens fetched and the faeries' gold taken back.
#pragma once
#include "engine/Language.h"
#include "game/Mission.h"

class Item;
class MyEngine;

class Mission01 : public CampaignMission {
public:
    static constexpr int StepCount = 30;
    static constexpr int TextCount = 57;
    static constexpr int ChickenCount = 5;
    static constexpr int PotCount = 5;
    static const LocalText Texts[TextCount];   // the master's lines, in the order the steps speak them

    // The pools (14 witches, 13 pumpkins, 5 leprechauns, 5 ghosts), start point, rain and storm, and the
    // chickens and pots of gold (made, not put out).
    explicit Mission01(MyEngine* app);
    ~Mission01() override;

    // Slot 0: the master witches, four pumpkins at the first farm and the opening order.
    void Start() override;
    // Slot 1: the script, one step per frame when its objective is met.
    void Update() override;

    ::Item* Chickens[ChickenCount];            // put out in step 8 on the level's "kfc." scenery
    ::Item* Pots[PotCount];                    // carried by the leprechauns of step 21

private:
    void Text(int record);
    // The player must fly back to the farm at (230, 7, 251).
    void ReturnToFarm();
    // Up to five chickens, each 0.8 above one of the first five "kfc." objects of the level.
    void PutOutChickens();
    // Five leprechauns, each carrying one pot of gold the step waits for.
    void PutOutLeprechauns();
};
