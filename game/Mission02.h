// Mission 2 of the campaign, played on "mission02.lvl". (Stand-in until its script lands: the common
// campaign mission with no steps of its own.)
#pragma once
#include "game/Mission.h"

class Mission02 : public CampaignMission {
public:
    explicit Mission02(MyEngine* app) : CampaignMission(app) {}
};
