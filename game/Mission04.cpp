// Mission 4: its pools, figures and items, the 34 steps of its script and what the master says.
// Every return flies the player back to the start point (249, 5, 214).
#include "game/Mission04.h"

#include "engine/Log.h"
#include "engine/ModelInstance.h"
#include "game/MyEngine.h"
#include "world/Character.h"
#include "world/GameLevel.h"
#include "world/Item.h"


namespace {

// The goblins of step 4.
const float GoblinPlaces[5][2] = {
    {111.0f, 338.0f}, {120.0f, 341.0f}, {125.0f, 347.0f}, {126.0f, 335.0f}, {102.0f, 361.0f}};
// The frogs of step 8, each with two witches on guard.
const float FrogPlaces[3][2] = {{214.0f, 262.0f}, {191.0f, 292.0f}, {408.0f, 213.0f}};
// The cannons at the master's house (step 17) and the feint (step 18).
const float HouseCannonPlaces[5][2] = {
    {414.0f, 93.0f}, {406.0f, 87.0f}, {411.0f, 104.0f}, {425.0f, 107.0f}, {419.0f, 90.0f}};
// Three rows, so step 18 puts up three cannons, one per point, under a single kill-all objective.
const float FeintCannonPlaces[3][2] = {{87.0f, 99.0f}, {80.0f, 107.0f}, {70.0f, 113.0f}};
// The leprechauns of step 23 with the stolen gold.
const float LeprechaunPlaces[4][2] = {{426.0f, 237.0f}, {431.0f, 238.0f}, {438.0f, 235.0f}, {434.0f, 246.0f}};

}  // namespace

// Read only through Say(Texts[i]) in Start and Update, roughly in script order. Each entry holds
// the German line, the English line and the empty third-language line. TextCount (75) fixes the
// array size, so more initializers than that do not compile.
const LocalText Mission04::Texts[Mission04::TextCount] = {
    {"Auf dem Friedhof spukt es!", "The graveyard is haunted!", ""},
    {"K\xFC" "mmere dich um dieses Problem.", "Take care of that problem.", ""},
    {"Mach dem \xC4" "rger mit den Untoten ein f\xFC" "r alle Mal ein Ende!",
     "Put an end to the trouble with the undead once and for all!", ""},
    {"Schick sie zur\xFC" "ck in ihre Gr\xE4" "ber!", "Send them back to their graves!", ""},
    {"Ich habe die Nase voll von Geistern.", "I am fed up with ghosts.", ""},
    {"Die Meisterhexe Kr\xF6" "tenzahn erwartet dich. Besiege sie!",
     "The master witch Toadtooth is waiting for you. Defeat her!", ""},
    {"Das war's mit der.", "So much for her.", ""},
    {"Heb ihre Seite auf!", "Pick up her page!", ""},
    {"Schnell, ich brauche die Seite!", "Quickly, I need that page!", ""},
    {"Lass mich mal sehen.", "Let me have a look.", ""},
    {"Die Goblins greifen wieder an!", "The goblins are attacking again!", ""},
    {"Schnapp dir diese Goblins!", "Get those goblins!", ""},
    {"Wunderbar! Die kommen so schnell nicht wieder.", "Marvellous! They will not be back soon.", ""},
    {"Sie wurden von einer Meisterhexe ganz in der N\xE4" "he befehligt.",
     "They were commanded by a master witch not far from here.", ""},
    {"Zeig ihr, was wir von Gesch\xE4" "ften mit Goblins halten!",
     "Show her what we think of dealing with goblins!", ""},
    {"Sie ist besiegt.", "She is defeated.", ""},
    {"Hol dir die Seite!", "Get that page!", ""},
    {"Gute Arbeit! Komm zur\xFC" "ck.", "Good work! Come back.", ""},
    {"Genau so!", "Right on!", ""},
    {"Eine Meisterhexe hat die drei Dorf\xE4" "ltesten in Fr\xF6" "sche verwandelt!",
     "A master witch has turned the three village elders into frogs!", ""},
    {"Sammle die Fr\xF6" "sche ein, ich meine, die \xC4" "ltesten!", "Collect the frogs, I mean, the elders!", ""},
    {"Gut, alle sind gefunden.", "Good, all of them are found.", ""},
    {"Jetzt komm zur\xFC" "ck zu mir.", "Now come back to me.", ""},
    {"Ich habe sie wieder in Menschen zur\xFC" "ckverwandelt.", "I have turned them back into humans.", ""},
    {"Sie nennen die Meisterhexe Madame Grenouille. Sie spricht mit einem seltsamen Akzent.",
     "They name the master witch Madame Grenouille. She speaks with a strange accent.", ""},
    {"Die \xC4" "ltesten sollten ihr Abendessen werden!", "The elders were meant to be her dinner!", ""},
    {"Schick sie dorthin zur\xFC" "ck, wo sie herkommt!", "Send her back where she came from!", ""},
    {"Die Fr\xF6" "sche der Gegend schlafen jetzt ruhiger.", "The frogs of the region will sleep safer now.", ""},
    {"Finde die Zauberseite dieser Feinschmeckerin!", "Find that gourmet's magic page!", ""},
    {"Gefunden? Zeig sie mir!", "Found it? Show it to me!", ""},
    {"Danke! Ich werde versuchen, ihre Notizen zu \xFC" "bersetzen.", "Thanks! I will try to translate her notes.",
     ""},
    {"Es n\xFC" "tzt nichts: Die Notizen sind ein Rezept f\xFC" "r Froschschenkel.",
     "It is no use: the notes are a recipe for frogs' legs.", ""},
    {"Bei meinem Bart! So eine Frechheit!", "By my beard! The cheek of it!", ""},
    {"Die Hexen greifen meine Wochenendt\xFC" "rme an!", "The witches are attacking my weekend towers!", ""},
    {"Jetzt reicht es mir! Flieg los und erledige sie!", "I have had enough! Go and get them!", ""},
    {"Und nun bezwinge diese Meisterhexe ohne Gnade!", "Now take down that master witch without mercy!", ""},
    {"So, sie hat bekommen, was sie verdient.", "There, she got what she deserved.", ""},
    {"Vergiss die Seite nicht!", "Do not forget the page!", ""},
    {"Ich muss mich erst einmal beruhigen. Bring mir die Seite.",
     "I have to calm down first. Bring me the page.", ""},
    {"Sehr sch\xF6" "n, was hast du mir mitgebracht?", "Very well, what have you brought me?", ""},
    {"Das kann ich nicht glauben!", "I cannot believe it!", ""},
    {"Goblins wurden angeheuert, um mein Haus niederzubrennen!",
     "Goblins were hired to burn down my house!", ""},
    {"Jage diese Kreaturen!", "Hunt down these creatures!", ""},
    {"Gut. Jetzt ist es pers\xF6" "nlich!", "Fine. Now it is personal!", ""},
    {"K\xFC" "mmere dich um diese Goblins!", "Take care of those goblins!", ""},
    {"Moment: Dieser Angriff war nur eine Finte!", "Wait: that attack was a feint!", ""},
    {"Noch mehr Goblins greifen unter der F\xFC" "hrung einer Hexe die Schmieden des K\xF6" "nigs an!",
     "More goblins led by a witch are attacking the king's smithies!", ""},
    {"Vertreibe die Angreifer!", "Drive off the attackers!", ""},
    {"Gut gemacht! Jetzt finde die Meisterhexe, die dahintersteckt.",
     "Well done! Now find the master witch behind this.", ""},
    {"Bek\xE4" "mpfe sie!", "Fight her!", ""},
    {"Finde die Seite!", "Find the page!", ""},
    {"Komm zur\xFC" "ck zu mir.", "Come back to me.", ""},
    {"Gib mir die Seite.", "Hand the page over.", ""},
    {"Kobolde haben die Steuern des K\xF6" "nigs gestohlen!", "Leprechauns have stolen the king's taxes!", ""},
    {"Finde sie und hol das Gold zur\xFC" "ck!", "Find them and take back the gold!", ""},
    {"Bring das Gold zur Fee Lindblatt, sie bewahrt es sicher auf.",
     "Take the gold to the faery Lindenleaf for safekeeping.", ""},
    {"Finde die Meisterhexe, die hinter all dem steckt!", "Find the master witch behind all this!", ""},
    {"Vorsicht: Es k\xF6" "nnten noch mehr Hexen in der Gegend sein.",
     "Careful: there may be more witches around.", ""},
    {"Verbanne die Meisterhexe und pass auf ihre Handlanger auf!",
     "Banish the master witch and watch out for her minions!", ""},
    {"Bravo! Jetzt hol die Seite.", "Bravo! Now get the page.", ""},
    {"Komm zur\xFC" "ck! Ich hoffe, ich erfahre daraus, woher die Hexen kommen.",
     "Come back! I hope it tells me where the witches come from.", ""},
    {"Sehr gut gemacht!", "Very well done!", ""},
    {"Die alten Hexen wollen Rache!", "The old witches want revenge!", ""},
    {"Besch\xFC" "tze das Dorf Eichenfeld!", "Protect the village of Oakfield!", ""},
    {"Auch das Dorf Weidenbach wird angegriffen!", "The village of Willowbrook is under attack as well!", ""},
    {"Besch\xFC" "tze es ebenfalls!", "Protect that one too!", ""},
    {"Die D\xF6" "rfer sind jetzt sicher.", "The villages are safe now.", ""},
    {"Ich h\xE4" "tte nie gedacht, dass sie sich so weit vorwagen.",
     "I never thought they would dare to come this far.", ""},
    {"Jetzt wird es hei\xDF" ": Drachen greifen die M\xFC" "hlen an! Vertreibe sie!",
     "It is getting hot: dragons are attacking the mills! Drive them off!", ""},
    {"Die Drachen standen im Dienst einer weiteren Meisterhexe.",
     "The dragons were in the service of another master witch.", ""},
    {"Bestrafe sie daf\xFC" "r, dass sie exotische Kreaturen ins Land holt!",
     "Punish her for bringing exotic creatures into the land!", ""},
    {"Geschieht ihr recht! Jetzt hol die Seite.", "Serves her right! Now get the page.", ""},
    {"Komm zur\xFC" "ck zu mir.", "Come back to me.", ""},
    {"Ein langer Flug liegt vor uns.", "A long flight lies ahead of us.", ""},
    {"Das Land ist f\xFC" "rs Erste sicher, aber es ist noch nicht vorbei.",
     "The land is safe for now, but it is not over yet.", ""},
};

// Frogs() and Pots() value-initialize both arrays to null before the loops below fill them. Faery
// stays null until the new figure replaces it.
Mission04::Mission04(MyEngine* app) : CampaignMission(app), Frogs(), Pots(), Faery(nullptr) {
    // Each pool size is tied to what the script requests. Ghosts 10 (Start), leprechauns 4 (step
    // 23), flying goblins 5+5+5 = 15 (steps 4, 17, 19), dragons 3 (step 30) and goblin cannons 5+3
    // = 8 (steps 17, 18) match exactly. Witch requests add up to 6+12+1+5+5+5 = 34 of the 37.
    // Raising a spawn count in Update means checking the matching pool here.
    FillPool(PoolKind::Witch, 37);
    FillPool(PoolKind::Leprechaun, 4);
    FillPool(PoolKind::FlyingGoblin, 15);
    FillPool(PoolKind::Dragon, 3);
    FillPool(PoolKind::GoblinTurret, 8);
    FillPool(PoolKind::Ghost, 10);
    // Target of every ReturnToStart step in Update.
    StartPoint.Set(249.0f, 5.0f, 214.0f);
    Rain = false;
    Storm = false;

    // The faery is a Character of its own, not a pooled figure. It passes to the level through
    // Adopt when a level exists; otherwise the destructor deletes it.
    Faery = new ::Character(app);
    // SetModel can return null, so the looping idle animation starts only when a model instance
    // came back. Step 25 checks Faery->Model again before changing animation.
    ModelInstance* model = Faery->SetModel("fee.3do", 0.2f);
    if (model != nullptr)
        model->PlayAnimation("fee-stelle", true);
    // Gets a yaw of 180 here; its position is set only in step 24.
    Faery->Placement.Yaw(180.0f);
    // With a null app the faery simply gets no map icon.
    Faery->MapIcon = app != nullptr ? app->FaeryIconTexture : nullptr;
    Faery->Invulnerable = true;
    // Adopt only hands the faery over; step 24 adds it to the world with AddObject.
    if (Level != nullptr)
        Level->Adopt(Faery);

    // Three frog items, one per elder, each placed by step 8 at FrogPlaces[i].
    for (::Item*& frog : Frogs)
        frog = MakeItem(PickupKind::Frog);
    // Five pots of gold; step 23 hands indices 0 to 3 to the four leprechauns.
    for (::Item*& pot : Pots)
        pot = MakeItem(PickupKind::PotOfGold);
}

// Deletes the faery only when Level is null, the same case in which the constructor skipped Adopt.
// With a level present, the faery is left to the level.
Mission04::~Mission04() {
    if (Level == nullptr) {
        Faery->FreeModel();
        delete Faery;
    }
}

// Calls the base Start first. Then all 10 pooled ghosts spawn at the graveyard (195, 256) under
// one kill-all objective. Step = 1 makes case 1 the first case Update runs, once that objective is
// met.
void Mission04::Start() {
    CampaignMission::Start();
    Log("Start Mission\n");
    KillAllObjective* ghosts = NewKillAll();
    SpawnGroup(195.0f, 256.0f, PoolKind::Ghost, 10, ghosts);
    Say(Texts[0]);
    Say(Texts[1]);
    Say(Texts[2]);
    Step = 1;
}

// Each call that gets past StepReady runs exactly one case and advances Step by one. Each case
// therefore sets up the objective that gates the next. The recurring cycle is: master witch, page
// at the same x and z, return to start, then reward and a new task.
void Mission04::Update() {
    // Nothing below runs until StepReady, given StepCount (34), allows it.
    if (!StepReady(StepCount))
        return;
    // Copied before the switch so the advance at the end is based on the step that actually ran.
    const int step = Step;
    switch (step) {
    case 1:
        Say(Texts[3]);
        Say(Texts[4]);
        Say(Texts[5]);
        Burst();
        // Master witch 0 at (110, 10, 229); step 2 drops her page at (110, 229), the same x and z.
        // Indices 0 to 6 of the seven master witches follow script order.
        PlaceMasterWitch(0, 110.0f, 10.0f, 229.0f);
        break;
    case 2:
        Say(Texts[6]);
        Say(Texts[7]);
        // The page lands where the witch of step 1 stood; only x and z are passed.
        PlacePage(110.0f, 229.0f);
        break;
    case 3:
        Say(Texts[8]);
        Burst();
        // Step 4 waits for the player's return to the start point (249, 5, 214).
        ReturnToStart();
        break;
    case 4: {
        Say(Texts[9]);
        // Each handed-in page pays 100. Steps 4, 8, 10, 13, 17, 23 and 28 do this, 700 in all.
        Reward(100);
        Burst();
        // The delivered page is removed before the goblin task starts.
        ClearPage();
        Say(Texts[10]);
        Say(Texts[11]);
        // Five goblins, one per GoblinPlaces row, share this objective, so step 5 waits for all
        // five.
        KillAllObjective* goblins = NewKillAll();
        for (const float(&place)[2] : GoblinPlaces)
            SpawnGroup(place[0], place[1], PoolKind::FlyingGoblin, 1, goblins);
        break;
    }
    case 5:
        Say(Texts[12]);
        Say(Texts[13]);
        Say(Texts[14]);
        Burst();
        // Second master witch; her page follows in step 6 at (83, 364).
        PlaceMasterWitch(1, 83.0f, 9.0f, 364.0f);
        break;
    case 6:
        Say(Texts[15]);
        Say(Texts[16]);
        PlacePage(83.0f, 364.0f);
        break;
    case 7:
        Say(Texts[17]);
        ReturnToStart();
        break;
    case 8: {
        // Clears the page of step 6 before paying the reward.
        ClearPage();
        Reward(100);
        Burst();
        Say(Texts[18]);
        Say(Texts[19]);
        Say(Texts[20]);
        // All three frogs share one collect-all objective, so step 9 waits for every elder.
        CollectAllObjective* frogs = NewCollectAll();
        // FrogCount (3) must not exceed the rows of FrogPlaces (3), or the loop reads past the
        // table. Each frog gets two pooled witches as guards, 6 in all.
        for (int i = 0; i < FrogCount; ++i)
            PlaceGuardedItem(Frogs[i], FrogPlaces[i][0], FrogPlaces[i][1], frogs, PoolKind::Witch, 2);
        break;
    }
    case 9:
        Say(Texts[21]);
        ReturnToStart();
        break;
    case 10:
        Reward(100);
        Say(Texts[23]);
        Say(Texts[24]);
        Say(Texts[25]);
        Say(Texts[26]);
        // The frogs are cleared after the return, before master witch 2 is placed at (430, 7,
        // 153).
        ClearFrogs();
        PlaceMasterWitch(2, 430.0f, 7.0f, 153.0f);
        break;
    case 11:
        Say(Texts[27]);
        Say(Texts[28]);
        PlacePage(430.0f, 153.0f);
        break;
    case 12:
        Say(Texts[29]);
        ReturnToStart();
        break;
    case 13: {
        Say(Texts[30]);
        Reward(100);
        Burst();
        ClearPage();
        Say(Texts[31]);
        Say(Texts[32]);
        Say(Texts[33]);
        Say(Texts[34]);
        // Two groups of six witches, at (150, 290) and (178, 100), share one objective, so step 14
        // needs all twelve defeated.
        KillAllObjective* witches = NewKillAll();
        SpawnGroup(150.0f, 290.0f, PoolKind::Witch, 6, witches);
        SpawnGroup(178.0f, 100.0f, PoolKind::Witch, 6, witches);
        break;
    }
    case 14:
        Burst();
        Say(Texts[35]);
        // Fourth master witch at (298, 10, 212); step 15 puts her page at (298, 212).
        PlaceMasterWitch(3, 298.0f, 10.0f, 212.0f);
        break;
    case 15:
        Say(Texts[36]);
        Say(Texts[37]);
        PlacePage(298.0f, 212.0f);
        break;
    case 16:
        Say(Texts[38]);
        ReturnToStart();
        break;
    case 17: {
        Say(Texts[39]);
        Reward(100);
        Burst();
        ClearPage();
        Say(Texts[40]);
        Say(Texts[41]);
        Say(Texts[42]);
        // Five flying goblins at (388, 104) and one cannon per HouseCannonPlaces row join one
        // objective, ten targets in all.
        KillAllObjective* raiders = NewKillAll();
        SpawnGroup(388.0f, 104.0f, PoolKind::FlyingGoblin, 5, raiders);
        for (const float(&place)[2] : HouseCannonPlaces)
            SpawnGroup(place[0], place[1], PoolKind::GoblinTurret, 1, raiders);
        break;
    }
    case 18: {
        Say(Texts[43]);
        Burst();
        Say(Texts[44]);
        // The three feint cannons take the last of the eight pooled cannons.
        KillAllObjective* cannons = NewKillAll();
        for (const float(&place)[2] : FeintCannonPlaces)
            SpawnGroup(place[0], place[1], PoolKind::GoblinTurret, 1, cannons);
        break;
    }
    case 19: {
        Say(Texts[45]);
        Say(Texts[46]);
        Say(Texts[47]);
        Burst();
        // Five goblins and one witch spawn at the same point (141, 161) and share the objective
        // that gates step 20.
        KillAllObjective* attackers = NewKillAll();
        SpawnGroup(141.0f, 161.0f, PoolKind::FlyingGoblin, 5, attackers);
        SpawnGroup(141.0f, 161.0f, PoolKind::Witch, 1, attackers);
        break;
    }
    case 20:
        Say(Texts[48]);
        Say(Texts[49]);
        // Master witch 4 at (131, 7, 106); her page comes in step 21 at the same x and z.
        PlaceMasterWitch(4, 131.0f, 7.0f, 106.0f);
        break;
    case 21:
        Say(Texts[50]);
        PlacePage(131.0f, 106.0f);
        break;
    case 22:
        Say(Texts[51]);
        ReturnToStart();
        break;
    case 23: {
        Say(Texts[52]);
        Reward(100);
        Burst();
        ClearPage();
        Say(Texts[53]);
        Say(Texts[54]);
        // The objective counts collected pots, not defeated leprechauns.
        CollectAllObjective* gold = NewCollectAll();
        // Four rounds match the four pooled leprechauns and the four rows of LeprechaunPlaces. Pot
        // i goes to leprechaun i, each placed at y 10.
        for (int i = 0; i < 4; ++i) {
            // The leprechaun is null-checked below only before it is given the pot.
            Character* leprechaun = TakeFromPool(PoolKind::Leprechaun);
            PlaceTarget(leprechaun, LeprechaunPlaces[i][0], 10.0f, LeprechaunPlaces[i][1]);
            ::Item* pot = Pots[i];
            // A null pot is neither added to the objective nor flagged, so the objective holds
            // only pots that exist.
            if (pot != nullptr) {
                gold->Add(pot);
                pot->MissionTarget = true;
            }
            // Links the pot to its leprechaun; without a leprechaun, the pot stays in the
            // objective carried by no one.
            if (leprechaun != nullptr)
                leprechaun->CarriedItem = pot;
        }
        break;
    }
    case 24: {
        // Five witches with a null objective: they do not gate the next step, which waits on
        // reaching the faery instead.
        SpawnGroup(272.0f, 398.0f, PoolKind::Witch, 5, nullptr);
        // The faery made in the constructor is moved to (274, 7, 435) and only now added to the
        // level.
        Faery->Placement.position.Set(274.0f, 7.0f, 435.0f);
        if (Level != nullptr)
            Level->AddObject(Faery);
        Say(Texts[55]);
        // Step 25 runs once the player reaches the faery's position.
        ReachPoint(Faery->Placement.position);
        break;
    }
    case 25:
        // Switches to the other animation only if the model loaded; the constructor started the
        // idle one with true, this call passes false.
        if (Faery->Model != nullptr)
            Faery->Model->PlayAnimation("fee-heben", false);
        Say(Texts[56]);
        Say(Texts[57]);
        Say(Texts[58]);
        // Pots are cleared once the gold is with the faery, before master witch 5 appears at (363,
        // 10, 424).
        ClearPots();
        PlaceMasterWitch(5, 363.0f, 10.0f, 424.0f);
        break;
    case 26:
        Say(Texts[59]);
        Burst();
        PlacePage(363.0f, 424.0f);
        break;
    case 27:
        Say(Texts[60]);
        ReturnToStart();
        break;
    case 28: {
        Say(Texts[61]);
        Reward(100);
        Burst();
        ClearPage();
        Say(Texts[62]);
        Say(Texts[63]);
        // Five witches at (216, 261) under an objective created inline; step 29 spawns five more
        // at the same point.
        SpawnGroup(216.0f, 261.0f, PoolKind::Witch, 5, NewKillAll());
        break;
    }
    case 29:
        Burst();
        Say(Texts[64]);
        Say(Texts[65]);
        SpawnGroup(216.0f, 261.0f, PoolKind::Witch, 5, NewKillAll());
        break;
    case 30:
        Say(Texts[66]);
        Say(Texts[67]);
        Say(Texts[68]);
        Burst();
        // All three pooled dragons at (323, 133) under one objective.
        SpawnGroup(323.0f, 133.0f, PoolKind::Dragon, 3, NewKillAll());
        break;
    case 31:
        Say(Texts[69]);
        Say(Texts[70]);
        // Master witch 6, the last one; her page comes at (364, 319) in step 32.
        PlaceMasterWitch(6, 364.0f, 10.0f, 319.0f);
        break;
    case 32:
        Say(Texts[71]);
        Burst();
        PlacePage(364.0f, 319.0f);
        break;
    case 33:
        Say(Texts[72]);
        ReturnToStart();
        break;
    case 34:
        Say(Texts[73]);
        Say(Texts[74]);
        // Step 34 equals StepCount and ends the mission through Finish.
        Finish();
        break;
    default:
        break;
    }
    // Runs after every case, default included, so a step number with no case is passed over
    // instead of repeated.
    Step = step + 1;
}
