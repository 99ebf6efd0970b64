/*
 * Provides the language combo box and remembers the chosen language in the [Window] section of an
 * INI file. Remembered_Language looks up the "language" key in that section. Remember_Language
 * hands Store_Ini_Section a complete section text with one Language line. A user choice in the
 * combo applies the language at once and stores it. Show_Current only brings the display into line
 * with the current language and stores nothing. Start_Language finds the widget inside the window
 * to learn its settings file, then resolves and applies the start-up language.
 */
#include "app/language_choice.h"

#include "serial/com_settings_file.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

#include <string>

namespace tarn {

namespace {

constexpr const char *kSection = "Window";

} // namespace

QString Remembered_Language(const QString &settingsFile) {
    // The whole file is read and parsed on every call.
    const auto keys = Read_Ini_Section(Read_Ini_File(settingsFile.toStdString()), kSection);
    const auto it = keys.find("language");
    // An empty result means no choice was remembered.
    return it == keys.end() ? QString() : QString::fromStdString(it->second);
}

void Remember_Language(const QString &settingsFile, TUiLanguage language) {
    // The section text is built here, header line included.
    Store_Ini_Section(settingsFile.toStdString(), kSection,
                      std::string("[") + kSection + "]\nLanguage=" + Language_Code(language).toStdString() + "\n");
}

// The settings path is held as a function and only called when needed, because the owning window
// sets its folders after building its controls.
TLanguageChoice::TLanguageChoice(std::function<QString()> settingsFile, QWidget *parent)
    : QWidget(parent), FSettingsFile(std::move(settingsFile)), FCombo(new QComboBox(this)) {
    setObjectName(QStringLiteral("LanguageChoice"));
    FCombo->setObjectName(QStringLiteral("Combo_Language"));
    // Each language's name in itself, so a reader of either finds the way back.
    FCombo->addItem(QStringLiteral("中文"), Language_Code(TUiLanguage::Chinese));
    FCombo->addItem(QStringLiteral("English"), Language_Code(TUiLanguage::English));
    auto *label = new QLabel(QStringLiteral("语言 / Language"), this);
    label->setObjectName(QStringLiteral("Label_Language"));
    label->setBuddy(FCombo);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label);
    row->addWidget(FCombo, 1);
    // Called before the activation handler is connected, and activated only fires on user choices
    // anyway.
    Show_Current();
    // activated is raised only by the user, never by setCurrentIndex, so Show_Current never writes
    // the settings file.
    connect(FCombo, &QComboBox::activated, this, [this](int index) {
        TUiLanguage language = TUiLanguage::Chinese;
        // Chinese stays the result unless Parse_Language sets another language.
        Parse_Language(FCombo->itemData(index).toString(), language);
        Apply_Language(language);
        // The path is asked for at the moment of the choice, so it reflects the window's folders
        // as they are then.
        Remember_Language(FSettingsFile(), language);
    });
}

void TLanguageChoice::Show_Current() {
    // findData returns -1 for a code the combo does not list, which leaves the combo showing no
    // item.
    const int index = FCombo->findData(Language_Code(Current_Language()));
    // Blocks currentIndexChanged and similar signals for this update only; the blocker is released
    // at scope end.
    const QSignalBlocker quiet(FCombo);
    FCombo->setCurrentIndex(index);
}

void Start_Language(QWidget &window, const QString &option, const QString &environment) {
    // A window without the widget has no remembered choice, so only the option and environment
    // count.
    auto *choice = window.findChild<TLanguageChoice *>();
    const QString remembered = choice ? Remembered_Language(choice->Settings_File()) : QString();
    Apply_Language(Choose_Language(option, environment, remembered));
    // The combo is synced afterwards because the language may have come from the option or the
    // environment.
    if (choice) choice->Show_Current();
}

} // namespace tarn
