// Mission 3: its pools, faeries and start point, the 29 steps of its script and what the master says.
// Every return flies the player back to the start point (254, 3, 286).
#include "game/Mission03.h"

#include "game/MyEngine.h"
#include "world/GameLevel.h"
#include "world/Item.h"

namespace {

// The faeries of step 16, each with two witches on guard.
const float FaeryPlaces[4][2] = {{138.0f, 324.0f}, {254.0f, 209.0f}, {130.0f, 153.0f}, {113.0f, 278.0f}};

// The goblin cannons of step 25 around the king's smithies.
const float CannonPlaces[5][2] = {
    {400.0f, 255.0f}, {401.0f, 251.0f}, {393.0f, 233.0f}, {381.0f, 230.0f}, {374.0f, 242.0f}};

}  // namespace

// Each record holds the German line, its English line and an empty third field, in the same shape
// as Mission02. The records carry no index comments, so count the entries to match a Say index;
// the steps use indices up to 64. As in Mission02, each accented string is split after its hex
// escape, so that a following letter a–f is not taken into the escape.
const LocalText Mission03::Texts[Mission03::TextCount] = {
    {"Die Geister hier treiben es nach Mitternacht noch schlimmer als sonst!",
     "The ghosts around here are even more active after midnight!", ""},
    {"Sie erschrecken sogar die unschuldigen Schafe.", "They even frighten the innocent sheep.", ""},
    {"Wieder ein Auftrag f\xFC" "r einen H\xFC" "tehund: Verjage sie!", "Another job for a sheepdog: chase them off!", ""},
    {"Gut so! Endlich sind die L\xE4" "mmer still.", "Good! The lambs are quiet at last.", ""},
    {"Ich glaube, ich wei\xDF" ", wer dahintersteckt.", "I think I know who is behind this.", ""},
    {"Verbanne diese Hexe!", "Banish that witch!", ""},
    {"Die hat zum letzten Mal Schafe erschreckt.", "That witch frightened sheep once too often.", ""},
    {"Die Seite, bitte!", "The page, please!", ""},
    {"Du hast sie gefunden!", "You have found it!", ""},
    {"Lass mich sie sehen.", "Let me see it.", ""},
    {"Auf der Seite steht, die Schafe sollen keine Ruhe finden ...",
     "The page says the sheep shall find no rest ...", ""},
    {"... damit die Dorfbewohner im Winter ohne Wolle frieren!",
     "... so that the villagers freeze in winter without wool!", ""},
    {"Was f\xFC" "r ein gemeiner Plan!", "What an evil plan!", ""},
    {"Genug! Bek\xE4" "mpfe die Geister und die Hexen!", "Enough! Fight the ghosts and the witches!", ""},
    {"Sehr gut! Die Dorfbewohner brauchen die K\xE4" "lte nicht mehr zu f\xFC" "rchten.",
     "Very good! The villagers need not fear the cold any more.", ""},
    {"Halte die alte Meisterhexe Morwenna auf, bevor sie noch mehr Pl\xE4" "ne schmiedet!",
     "Stop the old master witch Morwenna before she makes any more plans!", ""},
    {"Sie ist fort!", "She is gone!", ""},
    {"Nimm ihr die gestohlene Seite ab.", "Take the page she stole.", ""},
    {"Gro\xDF" "artig! Zeig sie mir.", "Great! Show it to me.", ""},
    {"Hmm, ich kann diese Zeichen nicht lesen ...", "Hmm, I cannot read these symbols ...", ""},
    {"Oh, ich habe die Seite verkehrt herum gehalten.", "Oh, I was holding the page upside down.", ""},
    {"Flieg los und vernichte die Geister!", "Go and destroy the ghosts!", ""},
    {"Fein! M\xF6" "gen sie bleiben, wo sie hingeh\xF6" "ren.", "Fine! May they stay where they belong.", ""},
    {"Um sicherzugehen, besuchst du jetzt die Meisterhexe Brackwilde.",
     "To be sure, you will now pay the master witch Brackwilde a visit.", ""},
    {"Erledige sie sofort!", "Get rid of her right now!", ""},
    {"Gut gemacht!", "Well done!", ""},
    {"Ihre Zauberseite muss hier irgendwo in der N\xE4" "he sein.", "Her magic page must be somewhere near.", ""},
    {"Das B\xFC" "ndnis der Geister und Hexen wird immer l\xE4" "stiger.",
     "The alliance of ghosts and witches grows more and more troublesome.", ""},
    {"Bring mir diese Seite!", "Bring me that page!", ""},
    {"Danke! Mit jeder Seite erfahren wir mehr \xFC" "ber die Hexen.",
     "Thanks! Every page you bring back tells us more about the witches.", ""},
    {"Beeil dich, der n\xE4" "chste Angriff l\xE4" "uft schon!", "Hurry, another attack is under way!", ""},
    {"Ein Schmied ist in Not! Hilf ihm!", "A smith is in trouble! Help him!", ""},
    {"Das war wieder ein Anschlag auf die Wollherstellung des Landes.",
     "This was another attack on the land's wool production.", ""},
    {"Ohne die Nadeln des Schmieds gibt es diesen Winter keine Gew\xE4" "nder.",
     "Without the smith's needles there will be no gowns this winter.", ""},
    {"Die Dorfbewohner sind wieder einmal gerettet.", "The villagers are saved once again.", ""},
    {"Jage die Hexe, die den Angriff auf den Schmied befohlen hat!",
     "Hunt down the witch who ordered the attack on the smith!", ""},
    {"Finde die Seite ...", "Find the page ...", ""},
    {"... und bring sie zur\xFC" "ck.", "... and bring it back.", ""},
    {"Lass mich einen Blick darauf werfen.", "Let me have a look at it.", ""},
    {"Es ist Zeit, die Feen zu befragen.", "It is time to consult the faeries.", ""},
    {"Sie haben bestimmt interessante Neuigkeiten.", "They are sure to have interesting news.", ""},
    {"Triff dich mit den Feen und bring sie zu mir!", "Meet the faeries and bring them to me!", ""},
    {"Gut! Nun bring sie her.", "Good! Now bring them here.", ""},
    {"Die Feen erz\xE4" "hlen von der grausamen Meisterhexe Nachtschatten.",
     "The faeries told me of the cruel master witch Nightshade.", ""},
    {"Sie muss verbannt werden!", "She has to be banished!", ""},
    {"Finde ihre Seite!", "Find her page!", ""},
    {"Zeig mir diese Seite.", "Show me that page.", ""},
    {"Wie konnten sie nur meine B\xFC" "cher stehlen?", "How could they ever steal my books?", ""},
    {"Bek\xE4" "mpfe die Hexen!", "Fight the witches!", ""},
    {"Die Hexen sind fort, aber ihre Meisterhexe versteckt sich irgendwo.",
     "The witches are gone, but their master witch is hiding somewhere.", ""},
    {"Mach diesem Versteckspiel ein Ende!", "Put an end to that game of hide-and-seek!", ""},
    {"Sammle die Seite dieser feigen Alten ein.", "Collect the page of that old coward.", ""},
    {"Komm zur\xFC" "ck, auf diese Seite freue ich mich schon!", "Come back, I am looking forward to that one!",
     ""},
    {"Die Notizen auf der R\xFC" "ckseite machen mir Sorgen.", "The notes on the back of the page worry me.", ""},
    {"Die Hexen haben sich auch noch mit den Goblins verb\xFC" "ndet.",
     "The witches have joined forces with the goblins as well.", ""},
    {"Die Goblins versuchen, die Schmieden des K\xF6" "nigs zu st\xFC" "rmen!",
     "The goblins are trying to storm the king's smithies!", ""},
    {"Verteidige die Schmieden des K\xF6" "nigs!", "Defend the king's smithies!", ""},
    {"Gut gemacht! Ich h\xE4" "tte es selbst nicht besser gekonnt.", "Well done! I could not have done it better.",
     ""},
    {"Jetzt wei\xDF" " ich, wer hinter all dem steckt.", "Now I know who is behind all this.", ""},
    {"Es ist die Meisterhexe Ulmengrund!", "It is the master witch Elmsgrave!", ""},
    {"Erteile ihr eine Lektion!", "Teach her a lesson!", ""},
    {"Ihren Teil meines Buches, bitte!", "Her part of my book, please!", ""},
    {"Jetzt schnell zur\xFC" "ck!", "Now hurry back!", ""},
    {"Tats\xE4" "chlich, sie steckte hinter allem.", "Indeed, she was the one behind it all.", ""},
    {"Dank dir m\xFC" "ssen die Dorfbewohner diesen Winter nicht frieren!",
     "Thanks to you the villagers will not freeze this winter!", ""},
};

// Witches: 5 in step 4, 4 in step 12, 2 guards for each of the four faeries in step 16 (8 in all)
// and 10 in step 21, which makes 27. Skulls: 5 in Start, 3 + 6 in step 8 and 4 in step 12, which
// makes 18. Ghosts: 5 + 5 + 3 = 13. The 5 flying goblins and 5 turrets all go to step 25, one
// turret per row of CannonPlaces.
Mission03::Mission03(MyEngine* app) : CampaignMission(app), Faeries() {
    FillPool(PoolKind::Witch, 27);
    FillPool(PoolKind::Skull, 18);
    FillPool(PoolKind::Ghost, 13);
    FillPool(PoolKind::FlyingGoblin, 5);
    FillPool(PoolKind::GoblinTurret, 5);
    // Unlike the chickens of Mission02, the faeries are made at construction, one per slot of
    // Faeries. Step 16 places the first four.
    for (::Item*& faery : Faeries)
        faery = MakeItem(PickupKind::Faery);
    StartPoint.Set(254.0f, 3.0f, 286.0f);
    // Both weather flags are set to false here.
    Rain = false;
    Storm = false;
}

Mission03::~Mission03() = default;

// The opening kill-all holds 5 skulls and 5 ghosts at (244, 330). Step is set to 1 only after that
// objective and the three opening lines.
void Mission03::Start() {
    CampaignMission::Start();
    KillAllObjective* first = NewKillAll();
    SpawnGroup(244.0f, 330.0f, PoolKind::Skull, 5, first);
    SpawnGroup(244.0f, 330.0f, PoolKind::Ghost, 5, first);
    Say(Texts[0]);
    Say(Texts[1]);
    Say(Texts[2]);
    Step = 1;
}

void Mission03::Update() {
    // Update returns unless StepReady(StepCount) passes; every case below then runs once and the
    // step advances.
    if (!StepReady(StepCount))
        return;
    // Copied before the switch and written back as step + 1 at the end, so cases without a match
    // still advance.
    const int step = Step;
    switch (step) {
    case 1:
        Say(Texts[3]);
        Say(Texts[4]);
        Say(Texts[5]);
        Burst();
        // Each master witch follows the same pattern. Her page goes down at her x and z one step
        // later, the next step returns the player, and the step after that clears the page and
        // pays 100. Here witch 0 stands at (210, 10, 429), and her page goes to (210, 429).
        PlaceMasterWitch(0, 210.0f, 10.0f, 429.0f);
        break;
    case 2:
        Say(Texts[6]);
        Say(Texts[7]);
        PlacePage(210.0f, 429.0f);
        break;
    case 3:
        Say(Texts[8]);
        Say(Texts[9]);
        Burst();
        ReturnToStart();
        break;
    case 4: {
        // This step pays for the page and clears it before the lines are spoken.
        Reward(100);
        Burst();
        ClearPage();
        Say(Texts[10]);
        Say(Texts[11]);
        Say(Texts[12]);
        Say(Texts[13]);
        KillAllObjective* enemies = NewKillAll();
        // Both groups stand at (429, 420) under one kill-all, ten enemies in all.
        SpawnGroup(429.0f, 420.0f, PoolKind::Ghost, 5, enemies);
        SpawnGroup(429.0f, 420.0f, PoolKind::Witch, 5, enemies);
        break;
    }
    case 5:
        Say(Texts[14]);
        Say(Texts[15]);
        Burst();
        PlaceMasterWitch(1, 391.0f, 9.0f, 404.0f);
        break;
    case 6:
        Say(Texts[16]);
        Say(Texts[17]);
        PlacePage(391.0f, 404.0f);
        break;
    case 7:
        Say(Texts[18]);
        ReturnToStart();
        break;
    case 8: {
        ClearPage();
        Reward(100);
        Burst();
        Say(Texts[19]);
        Say(Texts[20]);
        Say(Texts[21]);
        KillAllObjective* enemies = NewKillAll();
        // Three groups under one objective: 3 ghosts and 3 skulls at (364, 142), and 6 skulls at
        // (270, 127), twelve enemies in all.
        SpawnGroup(364.0f, 142.0f, PoolKind::Ghost, 3, enemies);
        SpawnGroup(364.0f, 142.0f, PoolKind::Skull, 3, enemies);
        SpawnGroup(270.0f, 127.0f, PoolKind::Skull, 6, enemies);
        break;
    }
    case 9:
        Say(Texts[22]);
        Say(Texts[23]);
        Say(Texts[24]);
        PlaceMasterWitch(2, 430.0f, 7.0f, 148.0f);
        break;
    case 10:
        Say(Texts[25]);
        Say(Texts[26]);
        PlacePage(430.0f, 148.0f);
        break;
    case 11:
        Say(Texts[27]);
        Say(Texts[28]);
        ReturnToStart();
        break;
    case 12: {
        Say(Texts[29]);
        Reward(100);
        Burst();
        ClearPage();
        Say(Texts[30]);
        Say(Texts[31]);
        KillAllObjective* enemies = NewKillAll();
        SpawnGroup(204.0f, 224.0f, PoolKind::Witch, 4, enemies);
        SpawnGroup(204.0f, 224.0f, PoolKind::Skull, 4, enemies);
        break;
    }
    case 13:
        Burst();
        Say(Texts[32]);
        Say(Texts[33]);
        Say(Texts[34]);
        Say(Texts[35]);
        PlaceMasterWitch(3, 155.0f, 10.0f, 246.0f);
        break;
    case 14:
        Say(Texts[36]);
        PlacePage(155.0f, 246.0f);
        break;
    case 15:
        Say(Texts[37]);
        ReturnToStart();
        break;
    case 16: {
        Say(Texts[38]);
        Reward(100);
        Burst();
        ClearPage();
        Say(Texts[39]);
        Say(Texts[40]);
        Say(Texts[41]);
        // The collect-all objective covers all four faeries. Each PlaceGuardedItem call puts one
        // faery at its row of FaeryPlaces, adds it to this objective and guards it with two
        // witches from the pool. The loop bound of 4 equals the number of rows in FaeryPlaces.
        CollectAllObjective* faeries = NewCollectAll();
        for (int i = 0; i < 4; ++i)
            PlaceGuardedItem(Faeries[i], FaeryPlaces[i][0], FaeryPlaces[i][1], faeries, PoolKind::Witch, 2);
        break;
    }
    case 17:
        Say(Texts[42]);
        ReturnToStart();
        break;
    case 18:
        // Step 18 comes after the faeries are brought back. It pays 50 instead of 100 and calls
        // ClearFaeries; no ClearPage is needed because no page is out at this point.
        Reward(50);
        Say(Texts[43]);
        Say(Texts[44]);
        Burst();
        ClearFaeries();
        PlaceMasterWitch(4, 336.0f, 7.0f, 177.0f);
        break;
    case 19:
        Say(Texts[45]);
        PlacePage(336.0f, 177.0f);
        break;
    case 20:
        Say(Texts[46]);
        ReturnToStart();
        break;
    case 21: {
        Say(Texts[47]);
        Reward(100);
        Burst();
        ClearPage();
        Say(Texts[48]);
        KillAllObjective* witches = NewKillAll();
        // Ten witches at two points, using the last of the witch pool of 27.
        SpawnGroup(247.0f, 266.0f, PoolKind::Witch, 5, witches);
        SpawnGroup(232.0f, 296.0f, PoolKind::Witch, 5, witches);
        break;
    }
    case 22:
        Say(Texts[49]);
        Say(Texts[50]);
        PlaceMasterWitch(5, 101.0f, 10.0f, 92.0f);
        break;
    case 23:
        Say(Texts[51]);
        Burst();
        PlacePage(101.0f, 92.0f);
        break;
    case 24:
        Say(Texts[52]);
        ReturnToStart();
        break;
    case 25: {
        Reward(100);
        Burst();
        ClearPage();
        Say(Texts[53]);
        Say(Texts[54]);
        Say(Texts[55]);
        Say(Texts[56]);
        KillAllObjective* attackers = NewKillAll();
        // All five flying goblins spawn at (388, 248). Each CannonPlaces row then adds one turret
        // to the same kill-all, ten attackers in all.
        SpawnGroup(388.0f, 248.0f, PoolKind::FlyingGoblin, 5, attackers);
        for (const float(&place)[2] : CannonPlaces)
            SpawnGroup(place[0], place[1], PoolKind::GoblinTurret, 1, attackers);
        break;
    }
    case 26:
        Say(Texts[57]);
        // Master witch 6, the last of the seven (indices 0 to 6), stands at (417, 10, 270). Her
        // page follows in step 27 at (417, 270).
        PlaceMasterWitch(6, 417.0f, 10.0f, 270.0f);
        break;
    case 27:
        Say(Texts[61]);
        Burst();
        PlacePage(417.0f, 270.0f);
        break;
    case 28:
        Say(Texts[62]);
        ReturnToStart();
        break;
    case 29:
        // The final step bursts, speaks the two closing lines and calls Finish. Step still
        // advances afterwards.
        Burst();
        Say(Texts[63]);
        Say(Texts[64]);
        Finish();
        break;
    default:
        break;
    }
    // The write-back uses the copied step value.
    Step = step + 1;
}
