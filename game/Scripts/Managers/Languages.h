#pragma once
// Languages: the interface languages, in the order the language button cycles through them. Texts given
// in all six languages are chosen by this value (0 English … 5 Portuguese).
#include <string>
#include <string_view>

enum class Languages : int {
    English = 0,
    Russian = 1,
    German = 2,
    French = 3,
    Spanish = 4,
    Portuguese = 5,
};

inline constexpr int kLanguageCount = 6;

// The name shown on the settings panel: the enumerator's own name ("English", …). Values outside the
// enumeration read as "English".
std::string_view LanguageName(int language);

// The next language of the cycle English → Russian → … → Portuguese → English.
int NextLanguage(int language);

// Picks the text of `language` out of the six; values outside the enumeration fall back to English.
const std::string& ChooseLanguageText(int language, const std::string& english, const std::string& russian,
                                      const std::string& german, const std::string& french,
                                      const std::string& spanish, const std::string& portuguese);
