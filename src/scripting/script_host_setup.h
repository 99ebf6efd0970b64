#pragma once
// How the program sets up a scripter, shared by the window and the headless runner: the fixed
// options, the two program libraries loaded as defaults, and the three program-lifetime
// strings bound by reference so their values outlive every recompilation.
#include "codec/ustring.h"

namespace tarn {

class TatCustomScripter;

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

// Registers the program's libraries (once per process) and loads "qrvmTBytes" and
// "uHEXFunction" as default libraries; a missing one raises "Library '%s' not found".
void Load_Program_Libraries(TatCustomScripter &scripter);

// Binds the three strings by reference, in the order CODE_Recv_Buf, CODE_Send_Buf,
// CODE_Buffer. `strings` must outlive the scripter.
void Bind_Program_Strings(TatCustomScripter &scripter, TProgramStrings &strings);

} // namespace tarn
