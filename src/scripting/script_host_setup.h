#pragma once
// How the program sets up a scripter, shared by the window and the headless runner: the fixed
// options, the program libraries loaded as defaults, the three program-lifetime strings
// bound by reference so their values outlive every recompilation, and the run of one named
// routine on a byte stream that the programmed reply and the script timer both make.
#include "codec/ustring.h"
#include "scripting/script_application.h"

#include <memory>

namespace tarn {

class TatCustomScripter;
class TatPascalScripter;

// Raised when the script text holds no code to run.
inline constexpr const char16_t *kNoScriptCode = u"没有程序代码可供执行！";

// The strings scripts see as CODE_Recv_Buf, CODE_Send_Buf and CODE_Buffer. The program never
// reads or writes them; it only keeps them alive as long as any scripter bound to them.
struct TProgramStrings {
    UString CODE_Recv_Buf;
    UString CODE_Send_Buf;
    UString CODE_Buffer;
};

// The window's fixed options: initial source "ShowMessage('Hello world!');", compiled code
// not kept, full Boolean evaluation, library search path "$(CURDIR)" and "$(APPDIR)",
// ".psc" / ".pcu", no library loading from script files.
void Configure_Scripter(TatCustomScripter &scripter);

// Registers the program's libraries (once per process) and loads "qrvmTBytes",
// "uHEXFunction" and "uPlotFunction" as default libraries; a missing one raises
// "Library '%s' not found".
void Load_Program_Libraries(TatCustomScripter &scripter);

// Binds the three strings by reference, in the order CODE_Recv_Buf, CODE_Send_Buf,
// CODE_Buffer. `strings` must outlive the scripter.
void Bind_Program_Strings(TatCustomScripter &scripter, TProgramStrings &strings);

// The program's scripter: configured, with the program libraries loaded and the program
// strings and `Application` it binds, running COM_Receive and Timer_Function on byte streams. The window's
// script bridge and `tarnscript --port` both answer through this one, so a block gets the
// same reply, the same strings and the same error text wherever it arrives.
class TProgramScripter {
public:
    // The scripter takes the process-wide machine class installed at this moment.
    TProgramScripter();
    ~TProgramScripter();
    TProgramScripter(const TProgramScripter &) = delete;
    TProgramScripter &operator=(const TProgramScripter &) = delete;

    // Binds CODE_Recv_Buf, CODE_Send_Buf, CODE_Buffer and Application, in that order (once).
    void Register_ScriptObjects();

    // Hands `source` to the scripter (which recompiles at the call), then runs `routine`
    // with `B` as its one argument and returns its result as bytes. Raises kNoScriptCode
    // for a source without code, and whatever the compiler, the run or the conversion of
    // the result raise.
    TBytes Run_Routine(const UString &routine, const UString &source, const TBytes &B);

    TatPascalScripter &scripter() { return *FScripter; }
    TProgramStrings &programStrings() { return FStrings; }
    TScriptApplication &application() { return FApplication; }

private:
    // Declared before the scripter so they outlive it.
    TProgramStrings FStrings;
    TScriptApplication FApplication;
    std::unique_ptr<TatPascalScripter> FScripter;
    bool FRegistered = false;
};

} // namespace tarn
