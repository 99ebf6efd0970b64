#include "scripting/script_bridge.h"

#include "engine/host/classes.h"
#include "engine/host/scripter.h"
#include "monitor/message_seam.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace tarn {

namespace {

using VM = TatVirtualMachine;

QString qs(const UString &s) { return QString::fromStdU16String(s); }

} // namespace

// ---- Application ---------------------------------------------------------------------------

TScriptApplication::TScriptApplication() { SetName(u"Application"); }

void TScriptApplication::DefineClass(TatPascalScripter &scripter)
{
    TatClass *c = scripter.DefineClass(StaticClass());
    c->DefineProp(u"Title", tkUString,
                  TMachineProc{[](void *, VM &m) {
                                   m.ReturnOutputArg(Variant(QGuiApplication::applicationDisplayName().toStdU16String()));
                               },
                               nullptr},
                  TMachineProc{[](void *, VM &m) {
                                   QGuiApplication::setApplicationDisplayName(qs(m.GetInputArgAsString(0)));
                               },
                               nullptr});
    c->DefineProp(u"ExeName", tkUString,
                  TMachineProc{[](void *, VM &m) {
                                   m.ReturnOutputArg(Variant(QCoreApplication::applicationFilePath().toStdU16String()));
                               },
                               nullptr},
                  TMachineProc{});
    // A long-running script lets the window repaint and take input.
    c->DefineMethod(u"ProcessMessages", 0, tkNone, nullptr,
                    TMachineProc{[](void *, VM &) { QCoreApplication::processEvents(); }, nullptr});
    // Ends the program once the script run returns to the event loop.
    c->DefineMethod(u"Terminate", 0, tkNone, nullptr,
                    TMachineProc{[](void *, VM &) { QCoreApplication::quit(); }, nullptr});
    c->DefineMethod(u"MessageBox", 3, tkInteger, nullptr,
                    TMachineProc{[](void *, VM &m) {
                                     const int n = m.InputArgCount();
                                     const UString text = m.GetInputArgAsString(0);
                                     const UString caption = n >= 2 ? m.GetInputArgAsString(1) : UString();
                                     const int flags = n >= 3 ? m.GetInputArgAsInteger(2) : 0;
                                     m.ReturnOutputArg(Variant(std::int32_t(m.MachineMessageBox(text, flags, caption))));
                                 },
                                 nullptr},
                    false, 2, u"Text: string; Caption: string = ''; Flags: Integer = 0");
}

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
    return QStringLiteral("上一个错误提示打开期间，又有 %1 个数据块的脚本运行出错，最后一个错误：\r\n").arg(count) +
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

void TScriptBridge::Register_ScriptObjects()
{
    if (FRegistered)
        return;
    FRegistered = true;
    FProgram->Bind_Program_Strings();
    TScriptApplication::DefineClass(scripter());
    scripter().AddObject(u"Application", &FApplication);
}

} // namespace tarn
