// The window's language: the choice of language, the English texts, and back.
#include "app/language_choice.h"
#include "app/main_window.h"
#include "i18n/language.h"
#include "monitor/monitor_pane.h"
#include "serial/fake_com_port.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tarn {
namespace {

// Choose_Language takes the first recognised value in the order option, environment, remembered,
// and falls back to Chinese. For example, {"fr", "", "en"} skips "fr" and gives English. Case and
// a region suffix do not matter: "EN_us" counts as English.
TEST(Language, ChoiceOrder) {
    struct Case {
        const char *option, *environment, *remembered;
        TUiLanguage expected;
    };
    const Case cases[] = {
        {"", "", "", TUiLanguage::Chinese},
        {"en", "zh", "zh", TUiLanguage::English},
        {"", "EN_us", "zh", TUiLanguage::English},
        {"", "", "en", TUiLanguage::English},
        {"zh", "en", "en", TUiLanguage::Chinese},
        {"fr", "", "en", TUiLanguage::English},  // unknown values are skipped
        {"", "de", "", TUiLanguage::Chinese},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.option) + "|" + c.environment + "|" + c.remembered);
        EXPECT_EQ(Choose_Language(c.option, c.environment, c.remembered), c.expected);
    }
}

// Every text a person reads in the window: labels, buttons, tabs, actions, tool tips.
QStringList ShownTexts(QWidget &root) {
    // Collects every widget's tool tip, button and label texts, tab titles, and each action's text
    // and tool tip, in findChildren order, then drops empty strings. The order matters, because
    // Differences compares entries position by position.
    QStringList texts;
    for (QWidget *w : root.findChildren<QWidget *>()) {
        texts << w->toolTip();
        if (auto *b = qobject_cast<QAbstractButton *>(w)) texts << b->text();
        if (auto *l = qobject_cast<QLabel *>(w)) texts << l->text();
        if (auto *t = qobject_cast<QTabWidget *>(w))
            for (int i = 0; i < t->count(); ++i) texts << t->tabText(i);
    }
    for (QAction *a : root.findChildren<QAction *>()) texts << a->text() << a->toolTip();
    texts.removeAll(QString());
    return texts;
}

// Keeps the texts containing a Han character, minus the two language-choice texts that stay the
// same in both languages.
QStringList WithChinese(const QStringList &texts) {
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    QStringList found;
    for (const QString &t : texts)
        if (han.match(t).hasMatch()) found << t;
    // The choice names each language in itself.
    found.removeAll(QStringLiteral("语言 / Language"));
    found.removeAll(QStringLiteral("中文"));
    return found;
}

// Readable differences of two text lists ("" when equal).
std::string Differences(const QStringList &got, const QStringList &wanted) {
    std::string out;
    for (qsizetype i = 0; i < std::max(got.size(), wanted.size()); ++i) {
        const QString g = got.value(i, QStringLiteral("<none>")), w = wanted.value(i, QStringLiteral("<none>"));
        if (g != w) out += "\n  #" + std::to_string(i) + " '" + g.toStdString() + "' instead of '" + w.toStdString() + "'";
    }
    return out;
}

class LanguageWindow : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<TFormMain> window;
    // The window runs over a fake port, with its program and config folders inside the temporary
    // folder, so the remembered choice lands in dir/ComPort.ini. processEvents lets start-up work
    // finish before the tests read the window.
    void SetUp() override {
        TFormMainOptions options;
        options.programDir = dir.path();
        options.userConfigDir = dir.filePath("config");
        window = std::make_unique<TFormMain>(std::make_unique<test::FakeComPort>(), options);
        window->show();
        QApplication::processEvents();
    }
    // The language is applied process-wide, so Chinese is restored for the tests that follow.
    void TearDown() override { Apply_Language(TUiLanguage::Chinese); }
    void Choose(const QString &name) {
        auto *combo = window->findChild<QComboBox *>(QStringLiteral("Combo_Language"));
        ASSERT_NE(combo, nullptr);
        const int index = combo->findText(name);
        ASSERT_GE(index, 0);
        // setCurrentIndex alone does not emit activated, which Qt sends only for a user's pick, so
        // the test emits it to act as one.
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // Returns a placeholder when the monitor is missing, so comparisons fail with a readable
    // message instead of crashing.
    QString MonitorText() {
        auto *pane = window->findChild<TMonitorPane *>(QStringLiteral("RichEdit"));
        if (!pane) return QStringLiteral("<no monitor>");
        QStringList lines;
        for (qsizetype i = 0; i < pane->lineCount(); ++i) lines << pane->lineText(i);
        return lines.join(u'\n');
    }
    // Looks up the object by name as a button, label or action, and returns a placeholder naming
    // it otherwise.
    QString Text(const char *name) {
        QObject *o = window->findChild<QObject *>(QString::fromLatin1(name));
        if (auto *b = qobject_cast<QAbstractButton *>(o)) return b->text();
        if (auto *l = qobject_cast<QLabel *>(o)) return l->text();
        if (auto *a = qobject_cast<QAction *>(o)) return a->text();
        return QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
    }
};

// After switching to English, no shown text and no line of the welcome banner may contain Han
// characters, and the choice is remembered as "en". Switching back must restore every text
// exactly, in the same order, and remember "zh".
TEST_F(LanguageWindow, SwitchesToEnglishAndBackAndRemembers) {
    const QStringList chinese = ShownTexts(*window);
    ASSERT_FALSE(WithChinese(chinese).isEmpty());
    EXPECT_EQ(Text("Button1"), QStringLiteral("帮助"));

    Choose(QStringLiteral("English"));
    EXPECT_EQ(Current_Language(), TUiLanguage::English);
    EXPECT_EQ(Text("Button1"), QStringLiteral("Help"));
    EXPECT_EQ(Text("Action_SendHEX"), QStringLiteral("Send HEX"));
    EXPECT_EQ(Text("CheckBox_ShowCommandForm"), QStringLiteral("Script reply"));
    auto *pages = window->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->tabText(1), QStringLiteral("Script Editor"));
    EXPECT_EQ(Differences(WithChinese(ShownTexts(*window)), {}), "") << "texts left untranslated";
    EXPECT_TRUE(MonitorText().contains(QStringLiteral("* Please read the help first *"))) << MonitorText().toStdString();
    for (const QString &line : MonitorText().split(u'\n'))
        if (line.contains(u'*')) EXPECT_EQ(line.trimmed().size(), 30) << "the banner's borders line up: " << line.toStdString();
    EXPECT_EQ(Differences(WithChinese({MonitorText()}), {}), "") << "the welcome banner";
    EXPECT_EQ(Remembered_Language(dir.filePath("ComPort.ini")), QStringLiteral("en"));

    Choose(QStringLiteral("中文"));
    EXPECT_EQ(Current_Language(), TUiLanguage::Chinese);
    EXPECT_EQ(Differences(ShownTexts(*window), chinese), "") << "every text is back exactly as written";
    EXPECT_TRUE(MonitorText().contains(QStringLiteral("编程请仔细阅读帮助说明"))) << MonitorText().toStdString();
    EXPECT_EQ(Remembered_Language(dir.filePath("ComPort.ini")), QStringLiteral("zh"));

    // Traffic shown before a switch stays as it was, banner included.
    auto *pane = window->findChild<TMonitorPane *>(QStringLiteral("RichEdit"));
    ASSERT_NE(pane, nullptr);
    // A line already on the monitor, and the banner, must survive a switch unchanged: only new
    // text is written in the new language.
    pane->appendLine(QStringLiteral("hello"), clYellow);
    const QString shown = MonitorText();
    Choose(QStringLiteral("English"));
    EXPECT_EQ(MonitorText(), shown);
}

// Start_Language(window, option, environment) uses the remembered English when neither is given.
// An option of "zh" overrides it, and an environment of "en" applies when the option is empty.
TEST_F(LanguageWindow, StartsInTheRememberedLanguageUnlessTold) {
    Remember_Language(dir.filePath("ComPort.ini"), TUiLanguage::English);
    Start_Language(*window, QString(), QString());
    EXPECT_EQ(Text("Button6"), QStringLiteral("About"));
    Start_Language(*window, QStringLiteral("zh"), QString());
    EXPECT_EQ(Text("Button6"), QStringLiteral("关于"));
    Start_Language(*window, QString(), QStringLiteral("en"));
    EXPECT_EQ(Text("Button6"), QStringLiteral("About"));
}

} // namespace
} // namespace tarn
