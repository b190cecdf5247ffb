// The level file of the game level: the terrain block, fog, sky names and placed objects, read and written,
// and the factory of placed objects by type id.
#include "world/GameLevel.h"

#include "game/MyEngine.h"

SceneObject* GameLevel::CreateObject(int typeId) {
    return Level::CreateObject(typeId);  // not built yet
}

void GameLevel::Load(const char* fileName) {
    (void)fileName;  // not built yet
}

void GameLevel::Save(const char* fileName) {
    (void)fileName;  // not built yet
}

bool GameLevel::LoadEnvironment(std::FILE* file) {
    (void)file;  // not built yet
    return false;
}

bool GameLevel::SaveEnvironment(std::FILE* file) {
    (void)file;  // not built yet
    return false;
}

bool GameLevel::LoadObjects(std::FILE* file) {
    (void)file;  // not built yet
    return false;
}

bool GameLevel::SaveObjects(std::FILE* file) {
    (void)file;  // not built yet
    return false;
}
