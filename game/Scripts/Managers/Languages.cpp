/*
 * Maps a language number to its name, to the next number of the cycle and to one of six texts,
 * with English as the answer for a number outside 0 to 5.
 */
#include "Managers/Languages.h"

#include <array>

namespace {
// The order must match the Languages enum, because the language number is the index here.
constexpr std::array<std::string_view, kLanguageCount> kNames = {"English", "Russian", "German",
                                                                 "French",  "Spanish", "Portuguese"};
bool Known(int language) {
    return language >= 0 && language < kLanguageCount;
}
}  // namespace

std::string_view LanguageName(int language) {
    return kNames[Known(language) ? language : 0];
}

int NextLanguage(int language) {
    // Portuguese gives (5 + 1) % 6 = 0, back to English; an unknown number also restarts at 0.
    return Known(language) ? (language + 1) % kLanguageCount : 0;
}

const std::string& ChooseLanguageText(int language, const std::string& english, const std::string& russian,
                                      const std::string& german, const std::string& french,
                                      const std::string& spanish, const std::string& portuguese) {
    switch (static_cast<Languages>(language)) {
        case Languages::Russian:
            return russian;
        case Languages::German:
            return german;
        case Languages::French:
            return french;
        case Languages::Spanish:
            return spanish;
        case Languages::Portuguese:
            return portuguese;
        default:
            return english;
    }
}
