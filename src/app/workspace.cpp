/*
 * Turns the window's remembered state into INI text and back, and moves it between that text and
 * the controls. Format_Workspace writes the [Workspace] section with texts escaped by Quote;
 * Parse_Workspace reads it back, keeping defaults for keys that are missing or out of range.
 * TWorkspace::collect reads the controls into a TWorkspaceState, and apply writes one into them.
 * load() has to run before save() writes anything, so a window that never loaded cannot replace
 * the stored section. The constructor also attaches the composer history button and lets the baud
 * box accept typed rates.
 */
#include "app/workspace.h"
#include "i18n/ui_text.h"

#include "app/main_window.h"
#include "monitor/composer_history.h"
#include "monitor/monitor_tools.h"
#include "monitor/search_bar.h"
#include "scripting/script_editor_page.h"
#include "serial/com_settings_file.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QToolButton>

#include <charconv>
#include <fstream>
#include <sstream>

namespace tarn {

namespace {

// Escapes only backslash, newline, carriage return and double quote; every other byte passes
// through unchanged. Example: the text a"b plus a line end becomes "a\"b\n", with the quotes
// around it.
std::string Quote(const QString &text) {
    std::string out = "\"";
    for (const char c : text.toStdString()) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        default: out += c;
        }
    }
    return out + '"';
}

QString Unquote(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: out += text[i];
        }
    }
    return QString::fromStdString(out);
}

// The value changes only when the key is present, its whole text parses as a T, and the result
// lies in [min, max]. Example: "4" for displaycolumns is below 8, so the default 16 stays; "12x"
// fails because end stops short of the text's end.
template <typename T> void Read_Number(const std::map<std::string, std::string> &keys, const char *key, T min, T max, T &value) {
    const auto it = keys.find(key);
    if (it == keys.end())
        return;
    T parsed{};
    const auto [end, ec] = std::from_chars(it->second.data(), it->second.data() + it->second.size(), parsed);
    if (ec == std::errc() && end == it->second.data() + it->second.size() && parsed >= min && parsed <= max)
        value = parsed;
}

} // namespace

std::string Format_Workspace(const TWorkspaceState &s) {
    std::ostringstream out;
    out << '[' << kWorkspaceSection << "]\n";
    out << "ComposerText=" << Quote(s.composerText) << '\n';
    out << "ScriptText=" << Quote(s.scriptText) << '\n';
    out << "SendPeriod=" << s.sendPeriod << '\n';
    out << "ScriptPeriod=" << s.scriptPeriod << '\n';
    out << "DisplayColumns=" << s.displayColumns << '\n';
    out << "Timestamps=" << (s.timestamps ? 1 : 0) << '\n';
    out << "ScrollLock=" << (s.scrollLock ? 1 : 0) << '\n';
    out << "ShowEncoding=" << s.showEncoding.toStdString() << '\n';
    out << "MonitorLimitMiB=" << s.monitorLimitMiB << '\n';
    // History keys are numbered from 1, so History1 holds the newest entry.
    for (int i = 0; i < s.history.size(); ++i)
        out << "History" << i + 1 << '=' << Quote(s.history[i]) << '\n';
    return out.str();
}

TWorkspaceState Parse_Workspace(std::string_view iniText) {
    const auto keys = Read_Ini_Section(iniText, kWorkspaceSection);
    TWorkspaceState s;
    auto text = [&](const char *key, QString &value) {
        if (const auto it = keys.find(key); it != keys.end())
            value = Unquote(it->second);
    };
    text("composertext", s.composerText);
    text("scripttext", s.scriptText);
    Read_Number(keys, "sendperiod", 1, 1000000, s.sendPeriod);
    Read_Number(keys, "scriptperiod", 1, 1000000, s.scriptPeriod);
    Read_Number(keys, "displaycolumns", 8, 1000, s.displayColumns);
    // A flag that is missing or outside 0..1 leaves flag at 0, so the option reads as off.
    int flag = 0;
    Read_Number(keys, "timestamps", 0, 1, flag);
    s.timestamps = flag == 1;
    flag = 0;
    Read_Number(keys, "scrolllock", 0, 1, flag);
    s.scrollLock = flag == 1;
    text("showencoding", s.showEncoding);
    // The explicit type makes 1 and 1u << 20 both uint64_t; the limit may be from 1 MiB up to
    // 1,048,576 MiB.
    Read_Number<std::uint64_t>(keys, "monitorlimitmib", 1, 1u << 20, s.monitorLimitMiB);
    // Reading stops at the first missing number and after 50 entries. History1 followed by
    // History3 keeps only History1.
    for (int i = 1; i <= 50; ++i) {
        const auto it = keys.find("history" + std::to_string(i));
        if (it == keys.end())
            break;
        s.history << Unquote(it->second);
    }
    return s;
}

TWorkspace::TWorkspace(TFormMain &window) : FWindow(window) {
    FHistory = new TComposerHistory(*window.Memo_Send, window.PanelSendCommand);
    // The button goes right after Button2; when the strip's layout is not a QHBoxLayout, it is not
    // placed.
    if (auto *layout = qobject_cast<QHBoxLayout *>(window.PanelSendCommand->layout()))
        layout->insertWidget(layout->indexOf(window.Button2) + 1, FHistory->button());
    // Every send of the composer's text, once or periodic, goes into the history.
    for (QAction *send : {window.Action_SendHEX, window.Action_SendANSI, window.Action_SendUnicode, window.Action_SendUTF8})
        QObject::connect(send, &QAction::triggered, FHistory, [this] { FHistory->add(FHistory->textToSend()); });
    // Ticking the periodic sender records the text once, at its start, not at every tick.
    QObject::connect(window.CheckBox_Timer_APP, &QCheckBox::toggled, FHistory, [this](bool on) {
        if (on)
            FHistory->add(FHistory->textToSend());
    });
    const std::pair<QAction *, const char *> shows[] = {
        {window.Action_Show_ANSI_Text, "ANSI"}, {window.Action_Show_Unicode_Text, "Unicode"}, {window.Action_Show_UTF8_Text, "UTF8"}};
    for (const auto &[action, name] : shows)
        QObject::connect(action, &QAction::triggered, FHistory, [this, name = QString::fromLatin1(name)] { FShowEncoding = name; });

    // The baud-rate box also takes a typed rate, used (and saved) as the custom rate.
    QComboBox *baud = window.Combo2;
    baud->setEditable(true);
    baud->setInsertPolicy(QComboBox::NoInsert);
    // Accepts "custom" in any case, or 1 to 9 digits; NoInsert keeps typed rates out of the list.
    baud->lineEdit()->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("(?i)custom|[0-9]{1,9}")), baud));
    baud->setToolTip(TUi::tr("可直接输入自定义波特率"));
}

TWorkspace::~TWorkspace() = default;

TWorkspaceState TWorkspace::collect() const {
    TWorkspaceState s;
    s.composerText = FWindow.Memo_Send->toPlainText();
    s.scriptText = QString::fromStdU16String(FWindow.ScriptPage->scriptText());
    s.sendPeriod = FWindow.SpinEdit_APP->value();
    s.scriptPeriod = FWindow.SpinEdit_Timer_Script->value();
    s.displayColumns = FWindow.SpinEdit_DisplayColums->value();
    s.timestamps = FWindow.monitorTools().Action_Timestamps->isChecked();
    s.scrollLock = FWindow.monitorTools().Action_ScrollLock->isChecked();
    s.showEncoding = FShowEncoding;
    s.monitorLimitMiB = FLimitMiB;
    s.history = FHistory->entries();
    return s;
}

void TWorkspace::apply(const TWorkspaceState &s) {
    FWindow.Memo_Send->setPlainText(s.composerText);
    FWindow.ScriptPage->replaceScriptText(s.scriptText.toStdU16String());
    FWindow.SpinEdit_APP->setValue(s.sendPeriod);
    FWindow.SpinEdit_Timer_Script->setValue(s.scriptPeriod);
    FWindow.SpinEdit_DisplayColums->setValue(s.displayColumns);
    FWindow.monitorTools().setTimestamps(s.timestamps);
    FWindow.monitorTools().setScrollLock(s.scrollLock);
    FShowEncoding = s.showEncoding;
    // The search looks for text in the encoding last used to show a selection.
    const QStringList encodings{QStringLiteral("ANSI"), QStringLiteral("Unicode"), QStringLiteral("UTF8")};
    // List positions 0..2 map to search kinds 1..3, so "UTF8" selects kind 3; an empty or unknown
    // name leaves the kind as it is.
    if (const auto i = encodings.indexOf(s.showEncoding); i >= 0)
        FWindow.monitorTools().searchBar()->setKind(static_cast<TSearchKind>(i + 1));
    FLimitMiB = s.monitorLimitMiB;
    // MiB to bytes by a shift of 20: the default 1024 gives 1,073,741,824 bytes.
    FWindow.RichEdit->setStorageLimit(static_cast<std::size_t>(s.monitorLimitMiB) << 20);
    FHistory->setEntries(s.history);
}

void TWorkspace::load() {
    // Set before reading, so save() will write a section even when the file had none.
    FLoaded = true;
    const std::string ini = Read_Ini_File(FWindow.comSettingsStorePath().toStdString());
    // With no section, every control keeps its current value instead of being reset to the
    // defaults.
    if (Read_Ini_Section(ini, kWorkspaceSection).empty())
        return;
    apply(Parse_Workspace(ini));
}

void TWorkspace::save() const {
    // A window that never loaded its state (never shown) must not overwrite it.
    if (!FLoaded)
        return;
    // Failures are ignored, as for the line settings.
    Store_Ini_Section(FWindow.comSettingsStorePath().toStdString(), kWorkspaceSection, Format_Workspace(collect()));
}

} // namespace tarn
