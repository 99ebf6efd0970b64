#pragma once
// The window's language: Chinese (the texts as written) or English (the translation built
// from tarnwick_en.ts). Script-visible texts never change with it.
#include <QString>

class QWidget;

namespace tarn {

enum class TUiLanguage { Chinese, English };

// "en" / "zh" (any case, "en_US"-style suffixes allowed) to a language; false when unknown.
bool Parse_Language(const QString &text, TUiLanguage &language);
QString Language_Code(TUiLanguage language);

// --lang wins over TARNWICK_LANG, which wins over the remembered choice; Chinese otherwise.
// Unknown values are skipped.
TUiLanguage Choose_Language(const QString &option, const QString &environment, const QString &remembered);

TUiLanguage Current_Language();
// Installs (or removes) the translation for the whole application and shows every open
// window's texts in that language at once. Widgets that compose texts at run time (with
// numbers or names) remake them on QEvent::LanguageChange, which is delivered first.
void Apply_Language(TUiLanguage language);

// A text the window shows (a source text or its translation) in the current language; any
// other text unchanged.
QString Retranslated(const QString &shown);

// Shows the texts of a widget tree in the current language: every text that is a known
// source or translation is replaced by its form in the current language. Texts composed at
// run time (with numbers or names) are left to the code that made them.
void Retranslate_Widget_Tree(QWidget *root);

} // namespace tarn
