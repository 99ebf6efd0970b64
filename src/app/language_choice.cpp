#include "app/language_choice.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>

namespace tarn {

namespace {

QString SettingsFile(const QString &folder) {
    return QDir(folder).filePath(QStringLiteral("Tarnwick.ini"));
}

const QString kKey = QStringLiteral("Window/Language");

} // namespace

QString Remembered_Language(const QString &settingsFolder) {
    return QSettings(SettingsFile(settingsFolder), QSettings::IniFormat).value(kKey).toString();
}

void Remember_Language(const QString &settingsFolder, TUiLanguage language) {
    QDir().mkpath(settingsFolder);
    QSettings settings(SettingsFile(settingsFolder), QSettings::IniFormat);
    settings.setValue(kKey, Language_Code(language));
}

TLanguageChoice::TLanguageChoice(std::function<QString()> settingsFolder, QWidget *parent)
    : QWidget(parent), FSettingsFolder(std::move(settingsFolder)), FCombo(new QComboBox(this)) {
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
    Show_Current();
    connect(FCombo, &QComboBox::activated, this, [this](int index) {
        TUiLanguage language = TUiLanguage::Chinese;
        Parse_Language(FCombo->itemData(index).toString(), language);
        Apply_Language(language);
        Remember_Language(FSettingsFolder(), language);
    });
}

void TLanguageChoice::Show_Current() {
    const int index = FCombo->findData(Language_Code(Current_Language()));
    const QSignalBlocker quiet(FCombo);
    FCombo->setCurrentIndex(index);
}

void Start_Language(QWidget &window, const QString &option, const QString &environment) {
    auto *choice = window.findChild<TLanguageChoice *>();
    const QString remembered = choice ? Remembered_Language(choice->Settings_Folder()) : QString();
    Apply_Language(Choose_Language(option, environment, remembered));
    if (choice) choice->Show_Current();
}

} // namespace tarn
