// Mission 5: its pools, faeries and start point, the 36 steps of its script and what the master says.
// Every return flies the player back to the start point (249, 11, 266.6).
#include "game/Mission05.h"

#include "game/MyEngine.h"
#include "world/GameLevel.h"
#include "world/Item.h"

namespace {

// The cannons that hold the first faery (Start), the second (step 6) and the last attack's (step 32).
const float FirstCannonPlaces[4][2] = {{85.0f, 134.0f}, {73.0f, 129.0f}, {75.0f, 139.0f}, {87.0f, 128.0f}};
// Four cannons around the second faery's point (145, 333), spawned in step 6.
const float SecondCannonPlaces[4][2] = {{142.0f, 341.0f}, {153.0f, 326.0f}, {141.0f, 325.0f}, {151.0f, 344.0f}};
// Four cannons ringed around (249, 266), near the start point, for the attack of step 32.
const float LastCannonPlaces[4][2] = {{244.0f, 246.0f}, {226.0f, 263.0f}, {250.0f, 288.0f}, {275.0f, 268.0f}};

}  // namespace

// Read through Say(Texts[i]) by Start and Update. Each entry is the German line, the English line
// and the empty third language. TextCount fixes the size, so more initializers than that do not
// compile.
const LocalText Mission05::Texts[Mission05::TextCount] = {
    {"Puh, ist das hei\xDF" " hier! Die Fee Silberhauch wurde entf\xFC" "hrt!",
     "Phew, it is hot here! The faery Silverbreath has been kidnapped!", ""},
    {"Rette sie! Aber zuerst bek\xE4" "mpfe ihre Entf\xFC" "hrer.", "Rescue her! But first fight her kidnappers.", ""},
    {"Besiege die Goblins, die sie gefangen halten!", "Defeat the goblins who hold her captive!", ""},
    {"Sehr gut, die Fee ist frei!", "Very good, the faery is free!", ""},
    {"Nimm sie mit!", "Pick her up!", ""},
    {"Bring sie zu mir.", "Bring her to me.", ""},
    {"Ich danke dir f\xFC" "r ihre Rettung!", "Thank you for rescuing her!", ""},
    {"Sie sagt, die Meisterhexe Schwefelkralle sei schuld.",
     "She says the master witch Sulphurclaw is to blame.", ""},
    {"Bitte befreie uns von ihr!", "Please rid us of her!", ""},
    {"Die nimmt keine Geiseln mehr.", "She will take no more hostages.", ""},
    {"Sammle die Seite ein ...", "Collect the page ...", ""},
    {"... und bring sie zur\xFC" "ck.", "... and bring it back.", ""},
    {"Gut gemacht, danke!", "Well done, thank you!", ""},
    {"Sie ist nicht die einzige gefangene Fee.", "She is not the only faery held captive.", ""},
    {"Auch die Fee Morgentau ist in den H\xE4" "nden der Hexen!",
     "The faery Morningdew is in the witches' hands as well!", ""},
    {"Bek\xE4" "mpfe alle Goblins, um sie zu befreien!", "Fight all the goblins to free her!", ""},
    {"Gut, die zweite Fee ist frei!", "Good, the second faery is free!", ""},
    {"Nimm sie auf deinem Besen mit.", "Give her a lift on your broom.", ""},
    {"Bring sie zur\xFC" "ck.", "Bring her back.", ""},
    {"Sie erz\xE4" "hlt von Aschenkralle, der Schwester der ersten Meisterhexe.",
     "She told me of Ashclaw, the first master witch's sister.", ""},
    {"Bek\xE4" "mpfe diese Schwester!", "Fight that sister!", ""},
    {"Auch die Schwester ist verbannt.", "The sister is banished too.", ""},
    {"Hol dir ihre Seite!", "Get her page!", ""},
    {"Gefunden! Lass sie mich sehen.", "Found it! Let me see it.", ""},
    {"Gute Arbeit!", "Nice job!", ""},
    {"Noch drei Drachen, gerufen von einer anderen Hexe!", "Three more dragons, called by another witch!", ""},
    {"Brate sie einfach!", "Just fry them!", ""},
    {"Gut, alle sind ger\xF6" "stet.", "Good, all of them are toasted.", ""},
    {"Jetzt sorg daf\xFC" "r, dass diese Meisterhexe keine Drachen mehr rufen kann!",
     "Now make sure that master witch cannot call any more dragons!", ""},
    {"Juhuuu!", "Yippee!", ""},
    {"Die Seite muss hier irgendwo sein.", "The page must be there somewhere.", ""},
    {"Bring mir die Seite, bitte.", "Bring me the page, please.", ""},
    {"Auf der Seite stehen Notizen \xFC" "ber weitere Pl\xE4" "ne.", "The page has notes on further plans.", ""},
    {"Hexen und Drachen wollen sich treffen, um neue Taktiken zu planen.",
     "Witches and dragons are about to meet to plan new tactics.", ""},
    {"Lass das nicht zu!", "Do not let that happen!", ""},
    {"Lass keinen entkommen!", "Let no one escape!", ""},
    {"Auch dahinter steckt eine Meisterhexe. Schnapp sie dir!",
     "A master witch is behind this as well. Get her!", ""},
    {"Eine Hexe weniger.", "One witch less.", ""},
    {"Wieder eine Seite befreit. Nimm sie!", "Another page set free. Take it!", ""},
    {"Bring sie zur\xFC" "ck.", "Bring it back.", ""},
    {"Das ist unglaublich!", "This is incredible!", ""},
    {"Zwei weitere Feen sind in Gefahr!", "Two more faeries are in danger!", ""},
    {"Schon wieder die Goblins!", "The goblins again!", ""},
    {"Flieg los und finde diese Goblins!", "Go and find these goblins!", ""},
    {"Das war's mit den Goblins. Jetzt hol die Feen!", "So much for the goblins. Now pick up the faeries!",
     ""},
    {"Bring sie sicher zur\xFC" "ck.", "Bring them back safely.", ""},
    {"Die Feen m\xF6" "gen dich, aber die n\xE4" "chste Meisterhexe wartet schon.",
     "The faeries like you, but another master witch is waiting.", ""},
    {"Beeil dich, Hexen warten nicht gern!", "Hurry, witches do not like to wait!", ""},
    {"Da ist die Seite. Hol sie dir!", "There is the page. Get it!", ""},
    {"Lass sie mich sehen.", "Let me see it.", ""},
    {"Fast geschafft: Das Buch ist beinahe vollst\xE4" "ndig.", "Almost done: the book is nearly complete.", ""},
    {"Die erste Fee sagt, eine Fee fehlt noch.", "The first faery says one faery is still missing.", ""},
    {"Drachen bewachen sie.", "Dragons are guarding her.", ""},
    {"Schalte diese \xFC" "bergro\xDF" "en Eidechsen aus!", "Take out those oversized lizards!", ""},
    {"Jetzt hol die Fee!", "Now pick up the faery!", ""},
    {"Bring sie zur\xFC" "ck, und keine K\xFC" "sschen!", "Bring her back, and no kissing!", ""},
    {"Die Meisterhexen werden das bereuen. Finde sie!", "The master witches will regret this. Find them!",
     ""},
    {"Verbanne die Meisterhexe!", "Banish the master witch!", ""},
    {"Hol die Seite!", "Get the page!", ""},
    {"Fein, komm zur\xFC" "ck.", "Fine, come back.", ""},
    {"Jetzt geht es um alles oder nichts!", "Now it is all or nothing!", ""},
    {"Der Sieg ist nah. Der Feind wei\xDF" " das und greift frontal an!",
     "Victory is near. The enemy knows it and attacks head-on!", ""},
    {"Bek\xE4" "mpfe die Angreifer!", "Fight the attackers!", ""},
    {"Was f\xFC" "r eine Vorstellung!", "What a show!", ""},
    {"Das war ihre letzte Verteidigungslinie. Nur noch drei Meisterhexen sind \xFC" "brig.",
     "That was their last line of defence. Only three master witches are left.", ""},
    {"Vorsicht: Es sind die drei Schwestern Asche, Glut und Rauch!",
     "A warning: they are the three sisters Ash, Ember and Smoke!", ""},
    {"Sie sind die Hohen Hexen.", "They are the high witches.", ""},
    {"Ich bin beeindruckt. Das war den Hexen eine Lehre!", "I am impressed. That taught the witches a lesson!",
     ""},
    {"Die letzte Seite!", "The last page!", ""},
    {"Bring sie zur\xFC" "ck, damit ich dem Land den Frieden wiedergeben kann!",
     "Bring it back so that I can restore peace to the land!", ""},
    {"Gro\xDF" "artig! Du bist der gr\xF6\xDF" "te Zauberlehrling, den ich je hatte!",
     "Magnificent! You are the finest apprentice I have ever had!", ""},
    {"Das B\xF6" "se ist so erz\xFC" "rnt, dass es blindlings angreift!", "", ""},
    {"Besch\xFC" "tze das Dorf Eichenfeld!", "", ""},
};

// Faeries() nulls the five item pointers before the loop below fills them.
Mission05::Mission05(MyEngine* app) : CampaignMission(app), Faeries() {
    // Script requests per pool: flying goblins 4+5+8 = 17 and cannons 4+4+4 = 12 use the whole
    // pools. Dragons 3+4+6+4 = 17 of 19, witches 4+2 = 6 of 20, and step 33 takes 3 of the 9
    // master witches. A larger spawn count in Update must be matched here.
    FillPool(PoolKind::Witch, 20);
    FillPool(PoolKind::FlyingGoblin, 17);
    FillPool(PoolKind::Dragon, 19);
    FillPool(PoolKind::GoblinTurret, 12);
    FillPool(PoolKind::MasterWitch, 9);
    // Target of every ReturnToStart in Update.
    StartPoint.Set(249.0f, 11.0f, 266.6f);
    Rain = false;
    Storm = false;
    // Five faery items: index 0 is placed in step 1, 1 in step 7, 2 and 3 in step 21, and 4 in
    // step 27.
    for (::Item*& faery : Faeries)
        faery = MakeItem(PickupKind::Faery);
}

// Defaulted: the class holds only item pointers from MakeItem and frees none of them here.
Mission05::~Mission05() = default;

// After the base Start, four flying goblins at (79, 132) and one cannon per FirstCannonPlaces row
// guard the first faery. All eight share one objective, and Step = 1 lets case 1 run once that
// objective is met.
void Mission05::Start() {
    CampaignMission::Start();
    KillAllObjective* guards = NewKillAll();
    SpawnGroup(79.0f, 132.0f, PoolKind::FlyingGoblin, 4, guards);
    for (const float(&place)[2] : FirstCannonPlaces)
        SpawnGroup(place[0], place[1], PoolKind::GoblinTurret, 1, guards);
    Say(Texts[0]);
    Say(Texts[1]);
    Say(Texts[2]);
    Step = 1;
}

// Each call that StepReady lets through runs one case and advances Step by one. Cases alternate
// between setting up a fight or pickup and sending the player back to start, where the next case
// pays out and sets the next task.
void Mission05::Update() {
    // Nothing runs until StepReady, given StepCount (36), allows it.
    if (!StepReady(StepCount))
        return;
    // Copied so the advance at the end follows the step that ran.
    const int step = Step;
    switch (step) {
    case 1:
        Say(Texts[3]);
        Say(Texts[4]);
        // The first faery appears where her guards spawned, under a fresh collect-all objective
        // that gates step 2.
        PlaceItem(Faeries[0], 79.0f, 132.0f, NewCollectAll());
        break;
    case 2:
        Say(Texts[5]);
        Burst();
        // Step 3 waits for the return to (249, 11, 266.6).
        ReturnToStart();
        break;
    case 3:
        Say(Texts[6]);
        // Pays 100 per delivered faery or page. Steps 3, 6, 9, 12, 16, 20, 23, 26 and 32 pay, 900
        // in all.
        Reward(100);
        Burst();
        // Removes the delivered faery before the hunt for master witch 0 at (442, 10, 386).
        ClearFaeries();
        Say(Texts[7]);
        Say(Texts[8]);
        PlaceMasterWitch(0, 442.0f, 10.0f, 386.0f);
        break;
    case 4:
        Say(Texts[9]);
        Say(Texts[10]);
        // The page goes to the x and z where step 3 placed the witch.
        PlacePage(442.0f, 386.0f);
        break;
    case 5:
        Say(Texts[11]);
        Burst();
        ReturnToStart();
        break;
    case 6: {
        Say(Texts[12]);
        Reward(100);
        Burst();
        ClearPage();
        Say(Texts[13]);
        Say(Texts[14]);
        // Five goblins at (145, 333) plus four cannons share one objective; step 7 drops the
        // second faery at that same point.
        KillAllObjective* guards = NewKillAll();
        SpawnGroup(145.0f, 333.0f, PoolKind::FlyingGoblin, 5, guards);
        for (const float(&place)[2] : SecondCannonPlaces)
            SpawnGroup(place[0], place[1], PoolKind::GoblinTurret, 1, guards);
        break;
    }
    case 7:
        Say(Texts[16]);
        Say(Texts[17]);
        PlaceItem(Faeries[1], 145.0f, 333.0f, NewCollectAll());
        break;
    case 8:
        Say(Texts[18]);
        Burst();
        ReturnToStart();
        break;
    case 9:
        Say(Texts[19]);
        Say(Texts[20]);
        Reward(100);
        Burst();
        ClearFaeries();
        // Master witch 1 stands at y 15; her page follows in step 10 at (124, 58).
        PlaceMasterWitch(1, 124.0f, 15.0f, 58.0f);
        break;
    case 10:
        Say(Texts[21]);
        Say(Texts[22]);
        PlacePage(124.0f, 58.0f);
        break;
    case 11:
        Say(Texts[23]);
        Burst();
        ReturnToStart();
        break;
    case 12:
        Say(Texts[24]);
        Reward(100);
        Burst();
        ClearPage();
        Say(Texts[25]);
        Say(Texts[26]);
        // Three dragons at (390, 388) under a fresh objective.
        SpawnGroup(390.0f, 388.0f, PoolKind::Dragon, 3, NewKillAll());
        break;
    case 13:
        Say(Texts[27]);
        Say(Texts[28]);
        // Master witch 2 at (450, 15, 215); her page comes in step 14.
        PlaceMasterWitch(2, 450.0f, 15.0f, 215.0f);
        break;
    case 14:
        Say(Texts[29]);
        Say(Texts[30]);
        PlacePage(450.0f, 215.0f);
        break;
    case 15:
        Say(Texts[31]);
        ReturnToStart();
        break;
    case 16: {
        Say(Texts[32]);
        Reward(100);
        Burst();
        ClearPage();
        Say(Texts[33]);
        Say(Texts[34]);
        Say(Texts[35]);
        // Four witches and four dragons at one point share the objective, so all eight must fall
        // before step 17.
        KillAllObjective* meeting = NewKillAll();
        SpawnGroup(181.0f, 367.0f, PoolKind::Witch, 4, meeting);
        SpawnGroup(181.0f, 367.0f, PoolKind::Dragon, 4, meeting);
        break;
    }
    case 17:
        Burst();
        Say(Texts[36]);
        // Master witch 3 at (50, 10, 191); her page comes in step 18.
        PlaceMasterWitch(3, 50.0f, 10.0f, 191.0f);
        break;
    case 18:
        Say(Texts[37]);
        Say(Texts[38]);
        PlacePage(50.0f, 191.0f);
        break;
    case 19:
        Say(Texts[39]);
        ReturnToStart();
        break;
    case 20:
        Reward(100);
        Burst();
        ClearPage();
        Say(Texts[40]);
        Say(Texts[41]);
        Say(Texts[42]);
        Say(Texts[43]);
        // Eight goblins near (241, 104); the two faeries of step 21 are placed close by.
        SpawnGroup(241.0f, 104.0f, PoolKind::FlyingGoblin, 8, NewKillAll());
        break;
    case 21: {
        Say(Texts[44]);
        // Both faeries join one objective, so step 22 waits until the player has picked up both.
        CollectAllObjective* faeries = NewCollectAll();
        PlaceItem(Faeries[2], 238.0f, 96.0f, faeries);
        PlaceItem(Faeries[3], 246.0f, 90.0f, faeries);
        break;
    }
    case 22:
        Say(Texts[45]);
        Burst();
        ReturnToStart();
        break;
    case 23:
        Say(Texts[46]);
        Reward(100);
        Burst();
        ClearFaeries();
        Say(Texts[47]);
        // Master witch 4 at (102, 10, 278); her page comes in step 24.
        PlaceMasterWitch(4, 102.0f, 10.0f, 278.0f);
        break;
    case 24:
        Say(Texts[48]);
        PlacePage(102.0f, 278.0f);
        break;
    case 25:
        Say(Texts[49]);
        ReturnToStart();
        break;
    case 26:
        Say(Texts[50]);
        Reward(100);
        Burst();
        ClearPage();
        Say(Texts[51]);
        Say(Texts[52]);
        Say(Texts[53]);
        // Six dragons at (385, 144) guard the last faery, placed at that same point in step 27.
        SpawnGroup(385.0f, 144.0f, PoolKind::Dragon, 6, NewKillAll());
        break;
    case 27:
        Say(Texts[54]);
        PlaceItem(Faeries[4], 385.0f, 144.0f, NewCollectAll());
        break;
    case 28:
        Say(Texts[55]);
        Burst();
        ReturnToStart();
        break;
    case 29:
        Say(Texts[46]);
        Burst();
        // Clears the last faery before master witch 5 appears at (141, 10, 394); her page follows
        // in step 30.
        ClearFaeries();
        Say(Texts[47]);
        PlaceMasterWitch(5, 141.0f, 10.0f, 394.0f);
        break;
    case 30:
        Say(Texts[58]);
        Burst();
        PlacePage(141.0f, 394.0f);
        break;
    case 31:
        Say(Texts[59]);
        ReturnToStart();
        break;
    case 32: {
        Say(Texts[60]);
        Reward(100);
        Burst();
        ClearPage();
        Say(Texts[61]);
        Say(Texts[62]);
        // Four dragons and two witches at (249, 266), plus four cannons from LastCannonPlaces: ten
        // targets under one objective.
        KillAllObjective* attack = NewKillAll();
        SpawnGroup(249.0f, 266.0f, PoolKind::Dragon, 4, attack);
        SpawnGroup(249.0f, 266.0f, PoolKind::Witch, 2, attack);
        for (const float(&place)[2] : LastCannonPlaces)
            SpawnGroup(place[0], place[1], PoolKind::GoblinTurret, 1, attack);
        break;
    }
    case 33:
        Say(Texts[63]);
        Say(Texts[64]);
        Say(Texts[65]);
        Say(Texts[66]);
        // Three master witches from the MasterWitch pool at (341, 437) under one objective; step
        // 34 puts the page at that x and z.
        SpawnGroup(341.0f, 437.0f, PoolKind::MasterWitch, 3, NewKillAll());
        break;
    case 34:
        Say(Texts[67]);
        Say(Texts[68]);
        Burst();
        PlacePage(341.0f, 437.0f);
        break;
    case 35:
        Say(Texts[69]);
        ReturnToStart();
        break;
    case 36:
        Say(Texts[70]);
        // Step 36 equals StepCount and ends the mission.
        Finish();
        break;
    default:
        break;
    }
    // Runs after every case, default included, so an unmatched step number is passed over.
    Step = step + 1;
}
