// Mission 1 of the campaign, played on "mission01.lvl". (Stand-in until its script lands: the common
// campaign mission with no steps of its own.)
#pragma once
#include "game/Mission.h"

class Mission01 : public CampaignMission {
public:
    explicit Mission01(MyEngine* app) : CampaignMission(app) {}
};
