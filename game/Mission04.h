// Mission 4 of the campaign, played on "mission04.lvl". (Stand-in until its script lands: the common
// campaign mission with no steps of its own.)
#pragma once
#include "game/Mission.h"

class Mission04 : public CampaignMission {
public:
    explicit Mission04(MyEngine* app) : CampaignMission(app) {}
};
