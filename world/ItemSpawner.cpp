// The level's pick-up spawner: items by kind with their models and clips.
// The items are made, not placed or added to the level; the level frees them with itself.
#include "world/GameLevel.h"

#include "engine/ModelInstance.h"
#include "world/GameWorld.h"
#include "world/Item.h"

namespace {

struct ItemModel {
    int Kind;
    const char* File;
    float Scale;
    const char* Clip;  // looping clip, or null
};

const ItemModel ItemModels[] = {
    {PickupKind::DragonEgg, "drachenei.3do", 2.5f, nullptr},
    {PickupKind::FaeryJewel, "feenjuwel.3do", 2.5f, nullptr},
    {PickupKind::Mushroom, "speedpilz.3do", 2.5f, nullptr},
    {PickupKind::MagicPowder, "Zauberpulver.3do", 2.5f, nullptr},
    {PickupKind::Owl, "owl.3do", 3.0f, "owl"},
    {PickupKind::ShootingStar, "sternschnuppe.3do", 3.0f, nullptr},
    {PickupKind::Chicken, "friedchicken.3do", 6.0f, nullptr},
    {PickupKind::PotOfGold, "ltopf.3do", 1.0f, nullptr},
    {PickupKind::Faery, "fee.3do", 0.2f, "fee-stelle"},
    {PickupKind::Frog, "frogger.3do", 0.1f, "froschzappeln2"},
    {PickupKind::BookPage, "bookpage.3do", 2.0f, nullptr},
};

}  // namespace

Pickup* GameLevel::SpawnPickup(int kind) {
    Pickup* made = nullptr;
    if (kind == PickupKind::Plain) {
        made = new Pickup(App);
    } else {
        for (const ItemModel& entry : ItemModels) {
            if (entry.Kind != kind)
                continue;
            Item* item = new Item(App);
            ModelInstance* model = item->SetModel(entry.File, entry.Scale);
            if (model != nullptr && entry.Clip != nullptr)
                model->PlayAnimation(entry.Clip, true);
            made = item;
            break;
        }
    }
    if (made == nullptr)
        return nullptr;
    made->Radius = PickupKind::Radius;
    made->ItemKind = kind;
    Adopt(made);
    return made;
}
