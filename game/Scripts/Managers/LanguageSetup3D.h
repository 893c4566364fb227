#pragma once
// LanguageSetup3D: one localized text placed in the world — the six translations and the world-space
// text it fills. Registered with SettingManager::LanguagesAdd3D.
#include <string>

#include <engine/Ref.h>
#include <engine/Render.h>

struct LanguageSetup3D {
    std::string EnglishText;
    std::string RussianText;
    std::string GermanText;
    std::string FrenchText;
    std::string SpanishText;
    std::string PortugueseText;
    ew::Ref<ew::TextMesh> textUI;

    const std::string& TextFor(int language) const;
    void Apply(int language) const;
};
