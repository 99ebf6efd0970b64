#include "scripting/script_bridge.h"
#include "i18n/ui_text.h"

#include "engine/host/scripter.h"
#include "monitor/message_seam.h"

#include <QCoreApplication>

namespace tarn {

namespace {

QString qs(const UString &s) { return QString::fromStdU16String(s); }

} // namespace

// ---- dialogs through the message seam --------------------------------------------------------

void TSeamMachineDialogs::showMessage(const UString &message)
{
    Show_Message(nullptr, qs(message), QCoreApplication::applicationName(), TMsgDlgType::mtInformation);
}

bool TSeamMachineDialogs::inputQuery(const UString &caption, const UString &prompt, UString &value)
{
    QString answer = qs(value);
    const bool ok = Message_Seam().inputQuery(nullptr, qs(caption), qs(prompt), answer);
    if (ok)
        value = answer.toStdU16String();
    return ok;
}

int TSeamMachineDialogs::messageBox(const UString &text, int flags, const UString &caption)
{
    if (flags < 0)
        flags = 0;
    TMsgDlgType type = TMsgDlgType::mtInformation;
    switch (flags & 0xF0) {
    case 0x10: type = TMsgDlgType::mtError; break;
    case 0x20: type = TMsgDlgType::mtConfirmation; break;
    case 0x30: type = TMsgDlgType::mtWarning; break;
    default: break;
    }
    const QString title = caption.empty() ? QCoreApplication::applicationName() : qs(caption);
    return MessageBoxResult(Show_Message(nullptr, qs(text), title, type, MessageBoxButtons(flags)));
}

// ---- coalesced reports --------------------------------------------------------------------------

QString TReportCoalescer::summaryText(int count, const QString &lastMessage)
{
    return TUi::tr("上一个错误提示打开期间，又有 %1 个数据块的脚本运行出错，最后一个错误：\r\n").arg(count) +
           lastMessage;
}

void TReportCoalescer::report(const QString &message)
{
    if (FOpen) {
        ++FPending;
        FLastPending = message;
        return;
    }
    FOpen = true;
    struct Close {
        TReportCoalescer &c;
        ~Close() { c.FOpen = false; }
    } close{*this};
    FShow(message);
    // Failures counted while the summary itself is open get a summary of their own.
    while (FPending > 0) {
        const int n = FPending;
        const QString last = FLastPending;
        FPending = 0;
        FLastPending.clear();
        FShow(summaryText(n, last));
    }
}

// ---- the bridge ------------------------------------------------------------------------------------

TScriptBridge::TScriptBridge(TMachineDialogs *dialogs)
{
    // The machine class stays installed after this bridge is gone, so its dialogs must live
    // as long as the process; the seam's are stateless and shared.
    static TSeamMachineDialogs seamDialogs;
    if (!dialogs)
        dialogs = &seamDialogs;
    // A scripter takes its machine class when it is constructed, so it is in place first.
    TatCustomScripter::SetDefaultMachineClass(TScripterMachine::Factory(dialogs));
    FProgram = std::make_unique<TProgramScripter>();
}

TScriptBridge::~TScriptBridge() = default;

} // namespace tarn
