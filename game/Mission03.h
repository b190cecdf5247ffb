// Mission 3 of the campaign, played on "mission03.lvl". (Stand-in until its script lands: the common
// campaign mission with no steps of its own.)
#pragma once
#include "game/Mission.h"

class Mission03 : public CampaignMission {
public:
    explicit Mission03(MyEngine* app) : CampaignMission(app) {}
};
