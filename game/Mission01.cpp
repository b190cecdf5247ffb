// Mission 1: the step machine of the first mission and its master's lines (German in Windows-1252, English).
// Every enemy comes from the pools the constructor fills; the steps only place them.
#include "game/Mission01.h"

#include "game/MyEngine.h"
#include "world/Character.h"
#include "world/EnemyKinds.h"
#include "world/GameLevel.h"
#include "world/Item.h"

#include <cctype>

namespace {

// True when the model file name begins with "kfc." in any case.
bool IsChickenStand(const char* modelFile) {
    // The comparison is case-insensitive and limited to the prefix length. A name that ends early
    // returns false at its terminator: "KFC.x" matches, while "kf" and "kfcx" do not. modelFile
    // must not be null.
    const char* prefix = "kfc.";
    for (int i = 0; prefix[i] != '\0'; ++i) {
        if (modelFile[i] == '\0') return false;
        if (std::tolower(static_cast<unsigned char>(modelFile[i])) != prefix[i]) return false;
    }
    return true;
}

// Each pair is an (x, z) position: leprechaun i stands at entry i and carries pot i.
const float LeprechaunPlaces[Mission01::PotCount][2] = {
    {203.0f, 95.0f}, {313.0f, 340.0f}, {260.0f, 340.0f}, {109.0f, 311.0f}, {300.0f, 155.0f},
};

}  // namespace

// Each record holds the German text, the English text and an empty third entry. The index comments
// match the numbers passed to Text().
const LocalText Mission01::Texts[Mission01::TextCount] = {
    /*  0 */ {"Der Hof eines Bauern wird von K\xFC" "rbissen angegriffen! Besch\xFC" "tze ihn!",
              "A farmer's farm is being attacked by pumpkins! Protect it!", ""},
    /*  1 */ {"Gut gemacht, der Hof ist jetzt in Sicherheit.",
              "Well done, the farm is safe now.", ""},
    /*  2 */ {"Die Hexe, die die K\xFC" "rbisse geschickt hat, ist ganz in der N\xE4" "he, und sie ist w\xFC" "tend!",
              "The witch who sent the pumpkins is near, and she is furious!", ""},
    /*  3 */ {"Bek\xE4" "mpfe die Hexe!",
              "Fight the witch!", ""},
    /*  4 */ {"Die dunklen M\xE4" "chte sind besiegt.",
              "The dark forces have been vanquished.", ""},
    /*  5 */ {"Nimm jetzt die magische Seite der Hexe an dich.",
              "Now pick up the witch's magic page.", ""},
    /*  6 */ {"Du hast die Seite.",
              "You have got the page.", ""},
    /*  7 */ {"Bring mir die Seite.",
              "Bring the page to me.", ""},
    /*  8 */ {"Diese Seite bringt uns dem Sieg einen Schritt n\xE4" "her.",
              "This page brings us a step closer to victory.", ""},
    /*  9 */ {"Eine Hexe verzaubert die K\xFC" "rbisse eines anderen Bauern. Halte sie auf!",
              "A witch is enchanting the pumpkins of another farmer. Stop her!", ""},
    /* 10 */ {"Gut gemacht! Die K\xFC" "rbisse sind verdorben, aber der Hof ist gerettet.",
              "Well done! The pumpkins are spoiled, but the farm is saved.", ""},
    /* 11 */ {"Diese Hexe war nur eine Dienerin.",
              "That witch was only a servant.", ""},
    /* 12 */ {"Ihre Herrin wartet an einem Steinkreis in der N\xE4" "he. Verbanne sie!",
              "Her mistress waits at a stone circle nearby. Banish her!", ""},
    /* 13 */ {"Du hast es geschafft!",
              "You did it!", ""},
    /* 14 */ {"Nimm ihre Seite.",
              "Take her page.", ""},
    /* 15 */ {"Bring mir die Seite.",
              "Bring me the page.", ""},
    /* 16 */ {"Ihre Aufzeichnungen sind interessant ...",
              "Her notes are interesting ...", ""},
    /* 17 */ {"Ich werde einen besonderen Zauber wirken m\xFC" "ssen.",
              "I will have to cast a special spell.", ""},
    /* 18 */ {"Daf\xFC" "r brauche ich vier Brath\xE4" "hnchen.",
              "For that I need four fried chickens.", ""},
    /* 19 */ {"Beeil dich zur\xFC" "ckzukommen, solange die H\xE4" "hnchen noch warm sind!",
              "Hurry back while the chickens are still warm!", ""},
    /* 20 */ {"*mampf* *mampf* Die H\xE4" "hnchen geben mir die Kraft, die ich brauche.",
              "*munch* *munch* The chickens give me the strength I need.", ""},
    /* 21 */ {"Ich bin mit deinen Fortschritten zufrieden.",
              "I am content with your progress.", ""},
    /* 22 */ {"Dank der H\xE4" "hnchen sp\xFC" "re ich eine weitere Meisterhexe. Vertreibe sie!",
              "Thanks to the chickens I sense another master witch. Drive her away!", ""},
    /* 23 */ {"Wieder eine Meisterhexe besiegt!",
              "Another master witch defeated!", ""},
    /* 24 */ {"Finde ihr magisches Pergament.",
              "Find her magic parchment.", ""},
    /* 25 */ {"Bring mir die neue Seite.",
              "Bring me the new page.", ""},
    /* 26 */ {"Das R\xE4" "tsel der Hexen wird klarer, aber ich brauche mehr.",
              "The riddle of the witches grows clearer, but I need more.", ""},
    /* 27 */ {"Hexen jagen die Schafe eines dritten Bauern. Hilf ihm!",
              "Witches are hunting the sheep of a third farmer. Help him!", ""},
    /* 28 */ {"Der Bauer ist dir sehr dankbar.",
              "The farmer is very thankful.", ""},
    /* 29 */ {"Er hat in der N\xE4" "he eine weitere Meisterhexe gesehen. Sp\xFC" "re sie auf!",
              "He saw another master witch nearby. Hunt her down!", ""},
    /* 30 */ {"Sie ist fort.",
              "She is gone.", ""},
    /* 31 */ {"Sie hatte noch eine Seite. Finde sie!",
              "She had another page. Find it!", ""},
    /* 32 */ {"Das ist die Seite. Komm zur\xFC" "ck!",
              "That is the page. Come back!", ""},
    /* 33 */ {"Ein Dorf wird angegriffen! Beeil dich!",
              "A village is under attack! Hurry!", ""},
    /* 34 */ {"Die Spuren der K\xFC" "rbisse f\xFC" "hren zu einer weiteren Hexe.",
              "The pumpkins' traces lead to another witch.", ""},
    /* 35 */ {"Vernichte diese Hexe!",
              "Destroy that witch!", ""},
    /* 36 */ {"Die Hexe ist fort.",
              "The witch is gone.", ""},
    /* 37 */ {"Finde die n\xE4" "chste Formel.",
              "Find the next formula.", ""},
    /* 38 */ {"Komm schnell mit der Seite zur\xFC" "ck!",
              "Hurry back with the page!", ""},
    /* 39 */ {"Freundliche Feen haben sich bei mir gemeldet.",
              "Friendly faeries have contacted me.", ""},
    /* 40 */ {"Kobolde haben sie bestohlen.",
              "Leprechauns have robbed them.", ""},
    /* 41 */ {"Finde die Kobolde und hol das Gold der Feen zur\xFC" "ck!",
              "Find the leprechauns and take back the faeries' gold!", ""},
    /* 42 */ {"Die Feen werden sich freuen. Bring mir die Goldt\xF6" "pfe.",
              "The faeries will be glad. Bring me the pots of gold.", ""},
    /* 43 */ {"Die Feen haben in der N\xE4" "he eine Meisterhexe gesehen.",
              "The faeries saw a master witch nearby.", ""},
    /* 44 */ {"Finde sie und verbanne sie!",
              "Find her and banish her!", ""},
    /* 45 */ {"Du wirst immer besser darin!",
              "You are getting good at this!", ""},
    /* 46 */ {"Sammle ihre Seite ein.",
              "Collect her page.", ""},
    /* 47 */ {"Ich brauche diese Seite.",
              "I need that page.", ""},
    /* 48 */ {"Im Dorf gehen wieder seltsame Dinge vor.",
              "Strange things are happening in the village again.", ""},
    /* 49 */ {"Besch\xFC" "tze das Dorf und bek\xE4" "mpfe die b\xF6" "sen Schergen!",
              "Protect the village and fight the evil minions!", ""},
    /* 50 */ {"Die Dorfbewohner f\xFC" "rchten eine Hexe ganz in der N\xE4" "he des Dorfes.",
              "The villagers fear a witch close to the village.", ""},
    /* 51 */ {"Bek\xE4" "mpfe die b\xF6" "se Hexe!",
              "Fight the evil witch!", ""},
    /* 52 */ {"Das sollte gen\xFC" "gen.",
              "That should do it.", ""},
    /* 53 */ {"Nimm ihre Seite.",
              "Take her page.", ""},
    /* 54 */ {"Ich bin gespannt auf ihre Aufzeichnungen. Beeil dich!",
              "I am eager to see her notes. Hurry!", ""},
    /* 55 */ {"Sieg! Das Tal ist frei!",
              "Victory! The valley is free!", ""},
    /* 56 */ {"Nicht schlecht, f\xFC" "r den Anfang.",
              "Not bad, for a start.", ""},
};

// The pools match what the steps spawn. Pumpkins are 4 + 5 + 4 = 13, witches 1 + 5 + 4 + 4 = 14,
// and leprechauns one per pot. Only 4 of the 5 ghosts are ever used.
Mission01::Mission01(MyEngine* app) : CampaignMission(app), Chickens(), Pots() {
    FillPool(PoolKind::Witch, 14);
    FillPool(PoolKind::Pumpkin, 13);
    FillPool(PoolKind::Leprechaun, 5);
    FillPool(PoolKind::Ghost, 5);
    // This is the same farm point that ReturnToFarm passes literally.
    StartPoint.Set(230.0f, 7.0f, 251.0f);
    Storm = true;
    Rain = true;
    // Chickens and pots are made and adopted by the level now, but only enter play in steps 8 and
    // 21.
    for (::Item*& chicken : Chickens) chicken = MakeItem(PickupKind::Chicken);
    for (::Item*& pot : Pots) pot = MakeItem(PickupKind::PotOfGold);
}

Mission01::~Mission01() = default;

void Mission01::Text(int record) {
    // record must lie within Texts; it is not range-checked.
    Say(Texts[record]);
}

void Mission01::ReturnToFarm() {
    ReachPoint(Vector(230.0f, 7.0f, 251.0f));
}

void Mission01::Start() {
    // The base Start makes the master witches first, so later steps can place them.
    CampaignMission::Start();
    // NewKillAll is evaluated as an argument, so the objective is current before the four pumpkins
    // are added to it.
    SpawnGroup(143.0f, 312.0f, PoolKind::Pumpkin, 4, NewKillAll());
    Text(0);
    // Step 1 is set last, so the first Update that finds the pumpkins dead runs case 1.
    Step = 1;
}

void Mission01::PutOutChickens() {
    CollectAllObjective* objective = NewCollectAll();
    // The objective is already current, so without a level the step waits on an empty collect-all,
    // which is met at once.
    if (Level == nullptr) return;
    int placed = 0;
    // The loop walks the level's objects in order and stops after ChickenCount stands. Each
    // matching stand uses up a chicken slot even when that chicken is null.
    for (int i = 0; i < Level->ObjectCount && placed < ChickenCount; ++i) {
        const SceneObject* stand = Level->Objects[i];
        if (stand == nullptr || !IsChickenStand(stand->ModelFile)) continue;
        ::Item* chicken = Chickens[placed++];
        if (chicken == nullptr) continue;
        const Vector& at = stand->Placement.position;
        // The chicken is raised 0.8 above the stand's origin, so it sits on top of the stand.
        chicken->Placement.position.Set(at.x, at.y + 0.8f, at.z);
        Level->AddPickup(chicken);
        objective->Add(chicken);
        chicken->MissionTarget = true;
    }
}

void Mission01::PutOutLeprechauns() {
    CollectAllObjective* objective = NewCollectAll();
    for (int i = 0; i < PotCount; ++i) {
        // PlaceTarget ignores a null leprechaun from an exhausted pool, but the matching pot is
        // still listed below.
        Character* leprechaun = TakeFromPool(PoolKind::Leprechaun);
        PlaceTarget(leprechaun, LeprechaunPlaces[i][0], 10.0f, LeprechaunPlaces[i][1]);
        ::Item* pot = Pots[i];
        if (pot == nullptr) continue;
        objective->Add(pot);
        pot->MissionTarget = true;
        // The pot is not added to the level here; it travels as the leprechaun's carried item.
        if (leprechaun != nullptr) leprechaun->CarriedItem = pot;
    }
}

void Mission01::Update() {
    // Nothing happens until the current objective is met and Step lies within 1..StepCount.
    if (!StepReady(StepCount)) return;
    // Step is copied because Finish in case 30 increments Step itself; the write below still
    // leaves it at 31.
    const int step = Step;
    switch (step) {
    // Each case speaks its lines, then sets up the objective that the next step waits for. Here
    // the pumpkins are dead and master witch 0 becomes the only target.
    case 1: Text(1); Text(2); Text(3); Burst(); PlaceMasterWitch(0, 379.0f, 10.0f, 360.0f); break;
    // The page is placed where the witch stood.
    case 2: Text(4); Text(5); PlacePage(379.0f, 360.0f); break;
    // With the page taken, the player must fly back to the farm.
    case 3: Text(6); Text(7); Burst(); ReturnToFarm(); break;
    case 4: {
        // The reward and ClearPage come as the page is handed in, and then a mixed group of
        // pumpkins and a witch shares one kill-all objective.
        Text(8); Reward(100); Burst(); Text(9); ClearPage();
        KillAllObjective* objective = NewKillAll();
        SpawnGroup(327.0f, 361.0f, PoolKind::Pumpkin, 5, objective);
        SpawnGroup(327.0f, 361.0f, PoolKind::Witch, 1, objective);
        break;
    }
    case 5: Text(10); Text(11); Text(12); Burst(); PlaceMasterWitch(1, 276.0f, 9.0f, 150.0f); break;
    case 6: Text(13); Text(14); PlacePage(276.0f, 150.0f); break;
    case 7: Text(15); ReturnToFarm(); break;
    // The page is cleared first, and then the chickens go onto the level's chicken stands as the
    // next collect-all.
    case 8: ClearPage(); Text(16); Reward(100); Burst(); Text(17); Text(18); PutOutChickens(); break;
    case 9: Text(19); ReturnToFarm(); break;
    case 10:
        // The chickens have been brought back, so they are cleared before the next master witch is
        // placed.
        Text(20); Reward(50); Burst(); Text(21); ClearChickens(); Text(22);
        PlaceMasterWitch(2, 379.0f, 7.0f, 359.0f);
        break;
    case 11: Text(23); Text(24); PlacePage(379.0f, 359.0f); break;
    case 12: Text(25); ReturnToFarm(); break;
    case 13:
        Text(26); Reward(100); Burst(); ClearPage();
        // Five witches form the next kill-all objective.
        SpawnGroup(213.0f, 335.0f, PoolKind::Witch, 5, NewKillAll());
        Text(27);
        break;
    case 14: Text(28); Burst(); Text(29); PlaceMasterWitch(3, 126.0f, 7.0f, 411.0f); break;
    case 15: Text(30); Text(31); PlacePage(126.0f, 411.0f); break;
    case 16: Text(32); ReturnToFarm(); break;
    case 17: {
        Reward(100); Burst(); ClearPage(); Text(33);
        KillAllObjective* objective = NewKillAll();
        SpawnGroup(408.0f, 311.0f, PoolKind::Witch, 4, objective);
        // Both groups at the village share one objective, so all eight enemies must die.
        SpawnGroup(408.0f, 311.0f, PoolKind::Pumpkin, 4, objective);
        break;
    }
    case 18: Burst(); Text(34); Text(35); PlaceMasterWitch(4, 407.0f, 7.0f, 65.0f); break;
    case 19: Text(36); Burst(); Text(37); PlacePage(407.0f, 65.0f); break;
    case 20: Text(38); ReturnToFarm(); break;
    // The leprechauns carry the pots, so collecting all pots means catching all five.
    case 21: Reward(100); Burst(); ClearPage(); Text(39); Text(40); Text(41); PutOutLeprechauns(); break;
    case 22: Text(42); ReturnToFarm(); break;
    case 23:
        // The pots are handed in and cleared before master witch 5 appears.
        Reward(50); Burst(); ClearPots(); Text(43); Text(44);
        PlaceMasterWitch(5, 190.0f, 7.0f, 83.0f);
        break;
    case 24: Text(45); Burst(); Text(46); PlacePage(190.0f, 83.0f); break;
    case 25: Text(47); ReturnToFarm(); break;
    case 26: {
        Reward(100); Burst(); ClearPage(); Text(48); Text(49);
        KillAllObjective* objective = NewKillAll();
        SpawnGroup(408.0f, 311.0f, PoolKind::Witch, 4, objective);
        // The ghosts and witches share one objective, as in step 17.
        SpawnGroup(408.0f, 311.0f, PoolKind::Ghost, 4, objective);
        break;
    }
    case 27: Burst(); Text(50); Text(51); PlaceMasterWitch(6, 379.0f, 7.0f, 225.0f); break;
    case 28: Text(52); Text(53); PlacePage(379.0f, 225.0f); break;
    case 29: Text(54); ReturnToFarm(); break;
    // Finish sets both accomplished flags and schedules the end of the frame loop 5000 ms later.
    case 30: Reward(100); Burst(); ClearPage(); Text(55); Text(56); Finish(); break;
    default: break;
    }
    // The step advances after every fired case, so each case's objective gates exactly the next
    // one.
    Step = step + 1;
}
