#pragma once
// The script host bridge: the window's scripter and what it is bound to. It owns the program
// scripter (configured, given the program libraries, the three program strings and the
// `Application` object, running one named routine of the editor's text on a byte stream;
// shared with the headless runner) with the desktop machine. The window keeps the handlers (reply, debug
// run, script timer); this class does the work they share, testable without the window.
#include "codec/ustring.h"
#include "engine/qt/desktop_machine.h"
#include "scripting/script_host_setup.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace tarn {

class TatPascalScripter;

// ShowMessage, InputQuery and MessageBox of scripts through the program's message seam, so
// tests record them as they record the window's own boxes.
class TSeamMachineDialogs : public TMachineDialogs {
public:
    void showMessage(const UString &message) override;
    bool inputQuery(const UString &caption, const UString &prompt, UString &value) override;
    int messageBox(const UString &text, int flags, const UString &caption) override;
};

// Error reports of failed programmed replies. A report box keeps the event loop running, so
// when every block's run fails, the next failure would open a box over the first and so on.
// While one report is open, later failures are only counted; when it closes, one summary
// names how many there were and the last message.
class TReportCoalescer {
public:
    using Show = std::function<void(const QString &message)>;
    explicit TReportCoalescer(Show show) : FShow(std::move(show)) {}
    void report(const QString &message);
    bool open() const { return FOpen; }
    static QString summaryText(int count, const QString &lastMessage);

private:
    Show FShow;
    bool FOpen = false;
    int FPending = 0;
    QString FLastPending;
};

class TScriptBridge {
public:
    // Registers the program libraries and installs the desktop machine (with `dialogs`,
    // nullptr: the message seam's) as the process-wide machine class, then creates the
    // scripter, configures it and loads the two program libraries. `dialogs` must outlive
    // every scripter constructed while that machine class stays installed.
    explicit TScriptBridge(TMachineDialogs *dialogs = nullptr);
    ~TScriptBridge();
    TScriptBridge(const TScriptBridge &) = delete;
    TScriptBridge &operator=(const TScriptBridge &) = delete;

    // Binds CODE_Recv_Buf, CODE_Send_Buf, CODE_Buffer and Application, in that order (once).
    void Register_ScriptObjects() { FProgram->Register_ScriptObjects(); }

    // TProgramScripter::Run_Routine: the editor's text, recompiled, runs `routine` on `B`.
    TBytes Run_Routine(const UString &routine, const UString &source, const TBytes &B)
    {
        return FProgram->Run_Routine(routine, source, B);
    }

    TatPascalScripter &scripter() { return FProgram->scripter(); }
    TProgramStrings &programStrings() { return FProgram->programStrings(); }
    TScriptApplication &application() { return FProgram->application(); }

private:
    std::unique_ptr<TProgramScripter> FProgram;
};

} // namespace tarn
