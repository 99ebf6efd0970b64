#pragma once
// The window's "语言 / Language" choice: 中文 or English, shown at once and remembered in
// the section [Window] of the window's settings file (ComPort.ini).
#include "i18n/language.h"

#include <QWidget>

#include <functional>

class QComboBox;

namespace tarn {

QString Remembered_Language(const QString &settingsFile);
void Remember_Language(const QString &settingsFile, TUiLanguage language);

class TLanguageChoice : public QWidget {
    Q_OBJECT
public:
    // settingsFile: where the choice is remembered, asked when it is needed (the window
    // learns its folders after building its controls).
    TLanguageChoice(std::function<QString()> settingsFile, QWidget *parent);
    QComboBox *Combo() const { return FCombo; }
    QString Settings_File() const { return FSettingsFile(); }
    // Shows the current language without remembering it again.
    void Show_Current();

private:
    std::function<QString()> FSettingsFile;
    QComboBox *FCombo;
};

// At start, after the window is built: --lang, else TARNWICK_LANG, else the remembered
// choice, else Chinese; applied to the whole application.
void Start_Language(QWidget &window, const QString &option, const QString &environment);

} // namespace tarn
