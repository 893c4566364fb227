#pragma once
// Small builders the content files share for interface objects.
#include <string>
#include <vector>

#include <engine/UI.h>
#include <engine/World.h>

#include "Managers/LanguageSetup.h"

namespace content {

// A child of `parent` anchored at one point, centred on `pos` with `size`.
inline ew::SceneObject* UiElement(ew::World& w, const char* name, ew::SceneObject* parent, ew::Vector2 anchor,
                                  ew::Vector2 pos, ew::Vector2 size) {
    auto* o = ew::CreateUIObject(w, name, parent);
    o->GetComponent<ew::RectTransform>()->Set(anchor, anchor, {0.5f, 0.5f}, pos, size);
    return o;
}

// A centred text filling `parent`, not hit by the pointer.
inline ew::Text* UiLabel(ew::World& w, ew::SceneObject* parent, const std::string& text, int fontSize) {
    auto* o = ew::CreateUIObject(w, "Label", parent);
    o->GetComponent<ew::RectTransform>()->Stretch();
    auto* t = o->AddComponent<ew::Text>();
    t->text = text;
    t->fontSize = fontSize;
    t->alignment = ew::TextAnchor::MiddleCenter;
    t->raycastTarget = false;
    return t;
}

// One interface text in the six languages: English, Russian, German, French, Spanish, Portuguese.
struct UiTexts {
    const char* en;
    const char* ru;
    const char* de;
    const char* fr;
    const char* es;
    const char* pt;
};

// A localized label (UiLabel): shown in English until the language settings apply the current language
// to the record added to `into`.
inline ew::Text* UiLocalized(ew::World& w, ew::SceneObject* parent, const UiTexts& texts, int fontSize,
                             std::vector<LanguageSetup>& into) {
    ew::Text* t = UiLabel(w, parent, texts.en, fontSize);
    into.push_back(LanguageSetup{texts.en, texts.ru, texts.de, texts.fr, texts.es, texts.pt, t});
    return t;
}

}  // namespace content
