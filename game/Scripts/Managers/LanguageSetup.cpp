/*
 * Picks one of six translations by language number and copies it into a text element.
 */
#include "Managers/LanguageSetup.h"

#include "Managers/Languages.h"

const std::string& LanguageSetup::TextFor(int language) const {
    // Argument order decides the language; swapped strings would still compile.
    return ChooseLanguageText(language, EnglishText, RussianText, GermanText, FrenchText, SpanishText,
                              PortugueseText);
}

void LanguageSetup::Apply(int language) const {
    if (auto* t = textUI.get()) t->text = TextFor(language);
}
