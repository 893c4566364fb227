#pragma once
// LanguageSetup: one localized interface text — the six translations and the screen-space text element
// they fill. Registered with SettingManager::LanguagesAdd, which sets it to the current language.
#include <string>

#include <engine/Ref.h>
#include <engine/UIGraphics.h>

struct LanguageSetup {
    std::string EnglishText;
    std::string RussianText;
    std::string GermanText;
    std::string FrenchText;
    std::string SpanishText;
    std::string PortugueseText;
    ew::Ref<ew::Text> textUI;

    // The translation for a `Languages` value (English for values outside the enumeration).
    const std::string& TextFor(int language) const;
    // Writes the translation into textUI (nothing when the element is gone).
    void Apply(int language) const;
};
