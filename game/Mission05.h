// Mission 5 of the campaign, played on "mission05.lvl". (Stand-in until its script lands: the common
// campaign mission with no steps of its own.)
#pragma once
#include "game/Mission.h"

class Mission05 : public CampaignMission {
public:
    explicit Mission05(MyEngine* app) : CampaignMission(app) {}
};
