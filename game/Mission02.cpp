// Mission 2: the step machine of the second mission and its master's lines (German in Windows-1252, English).
// Every enemy comes from the pools the constructor fills; the steps only place them.
#include "game/Mission02.h"

#include "game/MyEngine.h"
#include "world/EnemyKinds.h"
#include "world/GameLevel.h"
#include "world/InterfaceText.h"
#include "world/Item.h"

namespace {

// Ground spots (x, z) for the chickens of step 24. PutOutChickens places one chicken per row, and
// each row is also the centre of a guard group of four pumpkins. The first two rows lie a few
// units from the ghost group of step 8 at (421, 360), and the last two lie near the one at (340,
// 443).
const float ChickenPlaces[Mission02::ChickensPutOut][2] = {
    {419.0f, 356.0f}, {419.0f, 363.0f}, {344.0f, 437.0f}, {340.0f, 445.0f},
};

// Colour of the experience message that step 24 posts through the engine itself, rather than
// through a label passed to Reward.
constexpr std::uint32_t Yellow = 0xFFFFFF00u;

}  // namespace

// Each record holds the German line, its English line and an empty third field. Text indexes this
// table directly, so every record number a step uses must stay below TextCount (56). The steps
// speak each record exactly once, in rising order: record 0 in Start and record 55 in step 29. The
// accented strings are split into adjacent literals so that a hex escape ends where intended. In
// "Gro\xDF" "artig", for example, the split keeps the following "a", itself a hex digit, from
// being read as part of the escape.
const LocalText Mission02::Texts[Mission02::TextCount] = {
    /*  0 */ {"Ein paar Schafe sind in Gefahr! Hilf ihnen!",
              "Some sheep are in danger! Help them!", ""},
    /*  1 */ {"Die Schafe sind dir jetzt sehr dankbar.",
              "The sheep are very thankful now.", ""},
    /*  2 */ {"Ich habe die Meisterhexe vor Wut schreien h\xF6" "ren.",
              "I heard the master witch screaming with rage.", ""},
    /*  3 */ {"Geh und verdirb ihr den Appetit auf Schafe f\xFC" "r immer!",
              "Go and end her appetite for sheep for good!", ""},
    /*  4 */ {"Diese Hexe wird nie wieder Schafe zum Abendessen haben.",
              "That witch will never have sheep for dinner again.", ""},
    /*  5 */ {"Nimm ihre Seite an dich.",
              "Pick up her page.", ""},
    /*  6 */ {"Du wei\xDF" "t, was zu tun ist: Komm zur\xFC" "ck!",
              "You know what to do: come back!", ""},
    /*  7 */ {"Gib mir die Seite.",
              "Give me the page.", ""},
    /*  8 */ {"Diese Seite gibt mir neue Erkenntnisse.",
              "This page gives me new insight.", ""},
    /*  9 */ {"Die M\xFC" "hlen des Grafen werden angegriffen!",
              "The mills of the count are under attack!", ""},
    /* 10 */ {"Rette die M\xFC" "hlen!",
              "Save the mills!", ""},
    /* 11 */ {"Gro\xDF" "artig! Der Graf wird dir sehr dankbar sein.",
              "Splendid! The count will be very grateful.", ""},
    /* 12 */ {"Der Graf sprach von einer Meisterhexe namens Morgwen hier in der N\xE4" "he.",
              "The count spoke of a master witch called Morgwen nearby.", ""},
    /* 13 */ {"Sie wurde zuletzt an einem Steinkreis nicht weit von hier gesehen. Bek\xE4" "mpfe sie!",
              "She was last seen at a stone circle not far from here. Fight her!", ""},
    /* 14 */ {"Sie ist verbannt.",
              "She is banished.", ""},
    /* 15 */ {"Nimm ihre Buchseite.",
              "Take her book page.", ""},
    /* 16 */ {"Ich muss diese Formel sehen.",
              "I have to see that formula.", ""},
    /* 17 */ {"Wirklich eine b\xF6" "se Hexe: Sogar ihre Rechtschreibung ist schlecht.",
              "An evil witch indeed: even her spelling is bad.", ""},
    /* 18 */ {"Mitternacht: Die Stunde der Untoten beginnt.",
              "Midnight: the hour of the undead begins.", ""},
    /* 19 */ {"In zwei D\xF6" "rfern spukt es. Mach dem ein Ende!",
              "Two villages are haunted. Put an end to it!", ""},
    /* 20 */ {"Die Dorfbewohner k\xF6" "nnen wieder schlafen.",
              "The villagers can sleep again.", ""},
    /* 21 */ {"Die Geister wurden von einer Meisterhexe gerufen.",
              "The ghosts were called by a master witch.", ""},
    /* 22 */ {"Sorge daf\xFC" "r, dass sie das nie wieder tut!",
              "Make sure she never does that again!", ""},
    /* 23 */ {"Diese Hexe h\xE4" "tte sich nicht mit uns anlegen sollen.",
              "That witch should not have meddled with us.", ""},
    /* 24 */ {"Finde ihre Seite.",
              "Find her page.", ""},
    /* 25 */ {"Bring mir das Pergament.",
              "Bring me the parchment.", ""},
    /* 26 */ {"Diese Formel steckt voller Fehler.",
              "This formula is full of mistakes.", ""},
    /* 27 */ {"Die Hexen h\xE4" "tten mehr Zeit in der Schule verbringen sollen.",
              "The witches should have spent more time at school.", ""},
    /* 28 */ {"Eine Notiz nennt eine Stadt als ihr n\xE4" "chstes Ziel.",
              "A note names a town as their next target.", ""},
    /* 29 */ {"Beeil dich! Die Stadt brennt schon!",
              "Hurry! The town is already burning!", ""},
    /* 30 */ {"Das war knapp.",
              "That was close.", ""},
    /* 31 */ {"Jetzt bek\xE4" "mpfe die Meisterhexe, die hinter dem Angriff steckt!",
              "Now fight the master witch behind the attack!", ""},
    /* 32 */ {"Ich brauche ihre Seite.",
              "I need her page.", ""},
    /* 33 */ {"Zeig sie mir, schnell!",
              "Show it to me, quickly!", ""},
    /* 34 */ {"Die Stadt scheint ihr Hauptziel zu sein.",
              "The town seems to be their main target.", ""},
    /* 35 */ {"Ein neuer Angriff hat begonnen! Verteidige die Stadt!",
              "A new attack has begun! Defend the town!", ""},
    /* 36 */ {"Die Pl\xE4" "ne der Meisterhexen beunruhigen mich allm\xE4" "hlich.",
              "The plans of the master witches begin to worry me.", ""},
    /* 37 */ {"Die n\xE4" "chste ist nicht weit entfernt.",
              "The next one is not far away.", ""},
    /* 38 */ {"Finde die Buchseite dieser Hexe.",
              "Find that witch's book page.", ""},
    /* 39 */ {"Jetzt komm zur\xFC" "ck.",
              "Now come back.", ""},
    /* 40 */ {"Die Geister geben keine Ruhe.",
              "The ghosts do not rest.", ""},
    /* 41 */ {"Dorfbewohner berichten, dass sie von fliegenden Sch\xE4" "deln gejagt werden.",
              "Villagers report being hunted by flying skulls.", ""},
    /* 42 */ {"Besch\xFC" "tze sie vor diesem neuen Teufelswerk!",
              "Protect them from this new devilry!", ""},
    /* 43 */ {"Der Feind ist geschlagen, aber es ist noch nicht vorbei.",
              "The enemy is beaten, but it is not over yet.", ""},
    /* 44 */ {"Ich sp\xFC" "re eine weitere Meisterhexe. Finde sie!",
              "I sense another master witch. Find her!", ""},
    /* 45 */ {"Hol dir ihre magische Seite.",
              "Get her magic page.", ""},
    /* 46 */ {"Schlimme Dinge stehen bevor. Bring mir die Seite!",
              "Bad things are coming. Bring me the page!", ""},
    /* 47 */ {"Es steht schlimmer, als ich dachte. Eine lange Reise liegt vor uns.",
              "Things are worse than I thought. A long journey lies ahead of us.", ""},
    /* 48 */ {"Wir werden Proviant f\xFC" "r die Reise brauchen.",
              "We will need food for the journey.", ""},
    /* 49 */ {"Hol noch ein paar Brath\xE4" "hnchen, aber sei vorsichtig!",
              "Fetch some more fried chicken, but be careful!", ""},
    /* 50 */ {"Wunderbar! Bring mir die leckeren Dinger.",
              "Wonderful! Bring me those tasty ones.", ""},
    /* 51 */ {"W\xE4" "hrend ich packe, kannst du noch einmal den Helden spielen.",
              "While I pack, you can be the hero once again.", ""},
    /* 52 */ {"K\xFC" "mmere dich um die letzte Meisterhexe dieser Gegend!",
              "Deal with the last master witch of this area!", ""},
    /* 53 */ {"Vergiss die Seite nicht!",
              "Do not forget the page!", ""},
    /* 54 */ {"Jetzt komm zur\xFC" "ck.",
              "Now come back.", ""},
    /* 55 */ {"Unsere Arbeit hier ist getan. Zeit zu gehen!",
              "Our business here is done. Time to go!", ""},
};

// The pool sizes match what the script places. Pumpkins: 4 in Start, 4 in step 4 and 4×4 around
// the chickens, which makes 24. Witches: 4 + 4 + 10 = 18. Ghosts: 10 + 10 + 4 = 24. Leprechauns:
// one per group in step 4, which makes 2. Skulls: 6 in step 20. A group count changed in a step no
// longer matches these sums unless the pool changes with it.
Mission02::Mission02(MyEngine* app) : CampaignMission(app), Chickens() {
    FillPool(PoolKind::Pumpkin, 24);
    FillPool(PoolKind::Witch, 18);
    FillPool(PoolKind::Leprechaun, 2);
    FillPool(PoolKind::Ghost, 24);
    FillPool(PoolKind::Skull, 6);
    StartPoint.Set(171.0f, 7.0f, 175.0f);
    Rain = true;
}

Mission02::~Mission02() = default;

// Speaks one record of Texts with no range check, so record must lie in 0..55.
void Mission02::Text(int record) {
    Say(Texts[record]);
}

// The base Start runs first, before any mission-specific setup. The opening kill-all objective
// holds 4 pumpkins and 4 witches at the same point (152, 210), so all eight belong to the
// objective that step 1 follows. Step is set to 1 only after that objective exists.
void Mission02::Start() {
    CampaignMission::Start();
    // All ChickenCount (5) slots are filled here, in Start rather than in the constructor.
    // PutOutChickens reads only the first ChickensPutOut (4).
    for (::Item*& chicken : Chickens) chicken = MakeItem(PickupKind::Chicken);
    KillAllObjective* objective = NewKillAll();
    SpawnGroup(152.0f, 210.0f, PoolKind::Pumpkin, 4, objective);
    SpawnGroup(152.0f, 210.0f, PoolKind::Witch, 4, objective);
    Text(0);
    Step = 1;
}

// One collect-all objective is made for the chickens placed below. The guard groups are spawned
// after the chicken loop and are not added to it.
void Mission02::PutOutChickens() {
    CollectAllObjective* objective = NewCollectAll();
    for (int i = 0; i < ChickensPutOut; ++i) {
        ::Item* chicken = Chickens[i];
        // A null slot is skipped, so the objective then holds fewer chickens. With one slot null,
        // for example, three chickens are placed, yet all four pumpkin groups still spawn.
        if (chicken == nullptr) continue;
        // Only x and z come from the table; PlaceOnGround is called after both are set. Each
        // chicken is also flagged as a mission target once it is in the objective.
        chicken->Placement.position.x = ChickenPlaces[i][0];
        chicken->Placement.position.z = ChickenPlaces[i][1];
        chicken->PlaceOnGround();
        // Without a level the chicken is not added as a pickup, but it is still added to the
        // objective and flagged.
        if (Level != nullptr) Level->AddPickup(chicken);
        objective->Add(chicken);
        chicken->MissionTarget = true;
    }
    // These four groups of four pumpkins (16 in all) are given nullptr as their objective, so they
    // join no objective, including the collect-all above.
    for (const auto& place : ChickenPlaces) SpawnGroup(place[0], place[1], PoolKind::Pumpkin, 4, nullptr);
}

// Update returns at once unless StepReady(StepCount) passes. Each master witch takes four steps.
// First, PlaceMasterWitch(n, x, y, z) places her. Next, PlacePage(x, z) puts the page at her x and
// z. Then ReturnToStart sends the player back. Finally, the following step calls ClearPage and
// Reward(100) and starts the next fight. The witch indices run 0 to 6 in step order.
void Mission02::Update() {
    if (!StepReady(StepCount)) return;
    // The step is copied before the switch and written back as step + 1 afterwards, so each pass
    // that gets through StepReady advances exactly one step. Any value without a case falls to
    // default and still advances.
    const int step = Step;
    switch (step) {
    // Master witch 0 stands at (97, 10, 112), and step 2 then puts her page at (97, 112).
    case 1: Text(1); Text(2); Text(3); Burst(); PlaceMasterWitch(0, 97.0f, 10.0f, 112.0f); break;
    case 2: Text(4); Text(5); PlacePage(97.0f, 112.0f); break;
    case 3: Text(6); Text(7); Burst(); ReturnToStart(); break;
    case 4: {
        // The page of step 3 is rewarded before the next fight is set up. The new kill-all holds
        // ten enemies: 4 pumpkins, 4 witches and two single leprechauns at separate points, which
        // empties the leprechaun pool.
        Text(8); Reward(100); Burst(); Text(9); Text(10); ClearPage();
        KillAllObjective* objective = NewKillAll();
        SpawnGroup(236.0f, 342.0f, PoolKind::Pumpkin, 4, objective);
        SpawnGroup(222.0f, 339.0f, PoolKind::Witch, 4, objective);
        SpawnGroup(239.0f, 327.0f, PoolKind::Leprechaun, 1, objective);
        SpawnGroup(220.0f, 322.0f, PoolKind::Leprechaun, 1, objective);
        break;
    }
    case 5: Text(11); Text(12); Text(13); Burst(); PlaceMasterWitch(1, 242.0f, 9.0f, 454.0f); break;
    case 6: Text(14); Text(15); PlacePage(242.0f, 454.0f); break;
    case 7: Text(16); ReturnToStart(); break;
    case 8: {
        // Here ClearPage runs before Reward, the reverse of step 4. The two groups of five ghosts
        // stand by the later chicken spots.
        ClearPage(); Text(17); Reward(100); Burst(); Text(18); Text(19);
        KillAllObjective* objective = NewKillAll();
        SpawnGroup(421.0f, 360.0f, PoolKind::Ghost, 5, objective);
        SpawnGroup(340.0f, 443.0f, PoolKind::Ghost, 5, objective);
        break;
    }
    case 9: Text(20); Text(21); Text(22); PlaceMasterWitch(2, 432.0f, 7.0f, 427.0f); break;
    case 10: Text(23); Text(24); PlacePage(432.0f, 427.0f); break;
    case 11: Text(25); ReturnToStart(); break;
    case 12: {
        Text(26); Reward(100); Burst(); ClearPage(); Text(27); Text(28); Text(29);
        KillAllObjective* objective = NewKillAll();
        // These ten witches are what is left of the pool of 18 after Start and step 4 took four
        // each.
        SpawnGroup(363.0f, 200.0f, PoolKind::Witch, 5, objective);
        SpawnGroup(346.0f, 215.0f, PoolKind::Witch, 5, objective);
        break;
    }
    case 13: Text(30); Burst(); Text(31); PlaceMasterWitch(3, 445.0f, 10.0f, 169.0f); break;
    case 14: Text(32); PlacePage(445.0f, 169.0f); break;
    case 15: Text(33); ReturnToStart(); break;
    case 16: {
        Text(34); Reward(100); Burst(); ClearPage(); Text(35);
        KillAllObjective* objective = NewKillAll();
        SpawnGroup(363.0f, 311.0f, PoolKind::Ghost, 5, objective);
        // The second ghost group shares its point (346, 215) with the second witch group of step
        // 12.
        SpawnGroup(346.0f, 215.0f, PoolKind::Ghost, 5, objective);
        break;
    }
    case 17: Text(36); Burst(); Text(37); PlaceMasterWitch(4, 292.0f, 7.0f, 149.0f); break;
    case 18: Text(38); Burst(); PlacePage(292.0f, 149.0f); break;
    case 19: Text(39); ReturnToStart(); break;
    case 20: {
        // Unlike the other rewards, this one passes the UiEarnedExperience text to Reward. The
        // last 4 ghosts and all 6 skulls spawn at the same point (97, 347) under one objective.
        Text(40); Reward(100, UiText(UiEarnedExperience)); Burst(); ClearPage(); Text(41); Text(42);
        KillAllObjective* objective = NewKillAll();
        SpawnGroup(97.0f, 347.0f, PoolKind::Ghost, 4, objective);
        SpawnGroup(97.0f, 347.0f, PoolKind::Skull, 6, objective);
        break;
    }
    case 21: Text(43); Text(44); PlaceMasterWitch(5, 99.0f, 10.0f, 368.0f); break;
    case 22: Text(45); Burst(); PlacePage(99.0f, 368.0f); break;
    case 23: Text(46); ReturnToStart(); break;
    case 24:
        Text(47); Reward(100);
        // Here Reward gets no label; instead the same interface text is posted directly in Yellow,
        // and only when App is not null. PutOutChickens then makes the collect-all objective that
        // step 25 follows, and step 25 sends the player back with the chickens.
        if (App != nullptr) App->AddLocalMessage(&InterfaceText[UiEarnedExperience], Yellow);
        Burst(); ClearPage(); Text(48); Text(49); PutOutChickens();
        break;
    case 25: Text(50); ReturnToStart(); break;
    case 26: Text(51); Text(52); PlaceMasterWitch(6, 223.0f, 10.0f, 72.0f); break;
    case 27: Text(53); Burst(); PlacePage(223.0f, 72.0f); break;
    case 28: Text(54); ReturnToStart(); break;
    // Step 29 bursts, speaks the closing line (record 55) and calls Finish.
    case 29: Burst(); Text(55); Finish(); break;
    default: break;
    }
    // The write-back uses the copied step, not the current value of Step.
    Step = step + 1;
}
