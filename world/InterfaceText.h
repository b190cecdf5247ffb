// The interface text table: the 65 short texts of menus, dialogs, messages, the HUD and the options dialog in
// German, English and the third language (always empty), picked for the current language with LocalText::Get.
#pragma once

#include "engine/Language.h"

constexpr int InterfaceTextCount = 65;

// The rows by name; the number is the row of the table.
enum InterfaceTextRow : int {
    UiTitle = 0,
    UiNewGame = 1,
    UiReallyQuit = 2,
    UiQuitMission = 3,
    UiReallyDelete = 4,
    UiYes = 5,
    UiNo = 6,
    UiSavegame = 7,
    UiExperience = 8,
    UiDate = 9,
    UiTime = 10,
    UiEarnedExperience = 11,
    UiItemMissing = 12,
    UiItemActive = 13,
    UiDragonEggCollected = 14,
    UiLargerRange = 15,
    UiDragonPowersVanished = 16,
    UiFaeryJewelCollected = 17,
    UiFaeryHeals = 18,
    UiHealingCeases = 19,
    UiPowderCollected = 20,
    UiPowderInhaled = 21,
    UiPowderUsedUp = 22,
    UiMushroomCollected = 23,
    UiMushroomEaten = 24,
    UiMushroomOver = 25,
    UiOwlCollected = 26,
    UiOwlSetsOut = 27,
    UiAimAtGround = 28,
    UiStarCollected = 29,
    UiStarShower = 30,
    UiMasterWitchBanned = 31,
    UiMinionBanned = 32,
    UiYouDied = 33,
    UiOwnFault = 34,
    UiKilledByDarkPowers = 35,
    UiLifeLost = 36,
    UiAllLivesLost = 37,
    UiMasterRevives = 38,
    UiNewOrders = 39,
    UiNotEnoughMana = 40,
    UiNewLevel = 41,
    UiOptionsTitle = 42,
    UiCancel = 43,
    UiApply = 44,
    UiMusic = 45,
    UiMusicHint = 46,
    UiHigherResolution = 47,
    UiLowerResolution = 48,
    UiParticles = 49,
    UiChooseLanguage = 50,
    UiParticleDensityHint = 51,
    UiHigherDensity = 52,
    UiLowerDensity = 53,
    UiShadows = 54,
    UiShadowsHint = 55,
    UiMeadow = 56,
    UiMeadowHint = 57,
    UiVSyncHint = 58,
    UiColourDepthHint = 59,
    UiTextureCompression = 60,
    UiTextureCompressionHint = 61,
    UiInvertMouse = 62,
    UiInvertMouseHint = 63,
    UiMasterPrefix = 64,
};

// The table, row 0 to 64. Texts are Windows-1252 bytes.
extern const LocalText InterfaceText[InterfaceTextCount];

// The row's text in the current language; "" for a row outside 0..64.
const char* UiText(int row);
