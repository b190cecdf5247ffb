// The current language and LocalText::Get.
// The user's default language comes from the system (SystemInfo::UserDefaultLangId).
#include "engine/Language.h"

#include "platform/SystemInfo.h"

namespace {
int currentLanguage = 0;

const char* OrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}
} // namespace

const char* LocalText::Get() const
{
    switch (currentLanguage) {
    case 0:
        return OrEmpty(German);
    case 1:
        return OrEmpty(English);
    case 2:
        return OrEmpty(French);
    default:
        return "";
    }
}

void SetLanguage(int language)
{
    currentLanguage = language;
}

int GetLanguage()
{
    return currentLanguage;
}

int DefaultLanguage()
{
    return (SystemInfo::UserDefaultLangId() & 0xFF) == 0x07 ? 0 : 1;
}
