/*
 * Resolves a language number to one of six strings and writes it to the referenced element.
 */
#include "Managers/LanguageSetup3D.h"

#include "Managers/Languages.h"

const std::string& LanguageSetup3D::TextFor(int language) const {
    return ChooseLanguageText(language, EnglishText, RussianText, GermanText, FrenchText, SpanishText,
                              PortugueseText);
}

void LanguageSetup3D::Apply(int language) const {
    // With a null element, TextFor is not even called.
    if (auto* t = textUI.get()) t->text = TextFor(language);
}
