#include "scripting/script_application.h"

#include "engine/host/classes.h"
#include "engine/host/scripter.h"

#include <QCoreApplication>
#include <QVariant>

namespace tarn {

namespace {

using VM = TatVirtualMachine;

QString qs(const UString &s) { return QString::fromStdU16String(s); }

// The window's title text is the display name of the GUI application, reached through its
// property so that this file needs QtCore only; a headless program has none and shows its
// application name.
QString displayName()
{
    const QVariant name = qApp ? qApp->property("applicationDisplayName") : QVariant();
    return name.isValid() ? name.toString() : QCoreApplication::applicationName();
}

void setDisplayName(const QString &name)
{
    if (qApp)
        qApp->setProperty("applicationDisplayName", name);
}

} // namespace

TScriptApplication::TScriptApplication() { SetName(u"Application"); }

void TScriptApplication::DefineClass(TatPascalScripter &scripter)
{
    TatClass *c = scripter.DefineClass(StaticClass());
    c->DefineProp(u"Title", tkUString,
                  TMachineProc{[](void *, VM &m) { m.ReturnOutputArg(Variant(displayName().toStdU16String())); },
                               nullptr},
                  TMachineProc{[](void *, VM &m) { setDisplayName(qs(m.GetInputArgAsString(0))); }, nullptr});
    c->DefineProp(u"ExeName", tkUString,
                  TMachineProc{[](void *, VM &m) {
                                   m.ReturnOutputArg(Variant(QCoreApplication::applicationFilePath().toStdU16String()));
                               },
                               nullptr},
                  TMachineProc{});
    // A long-running script lets the window repaint and take input (headless: the port and
    // the timers are served).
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

} // namespace tarn
