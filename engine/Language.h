// The current language (0 German, 1 English, 2 French, the third language) and the three-language text
// record LocalText from which it picks.
#pragma once

// Three texts of one message or label, in this order. In the program's tables French is always empty.
struct LocalText {
    const char* German;
    const char* English;
    const char* French;

    // The text for the current language; "" for a language other than 0, 1 or 2 (and for a null text).
    const char* Get() const;
};

// Sets the current language (0, 1 or 2; other values are kept and make every LocalText empty).
void SetLanguage(int language);
int GetLanguage();
// 0 (German) when the low byte of the user's default language id is 7, else 1 (English).
int DefaultLanguage();
