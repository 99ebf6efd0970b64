#pragma once
// External routines: a script declares a routine as external in a shared library; the
// routine becomes a method of the hidden library "_DLL_" whose procedure converts the
// arguments by their declared types and calls the exported function through libffi.
// Calls are refused unless the scripter allows them (AllowDLLCalls). Library names are
// only ever handed to dlopen.
#include "engine/host/libraries.h"

namespace tarn {

class TatClass;
class TatRoutineInfo;
class TatScript;
class TatVirtualMachine;

class TatDLL : public TatScripterLibrary {
    TARN_HOST_CLASS(TatDLL, TatScripterLibrary)
public:
    using TatScripterLibrary::TatScripterLibrary;
    static UString LibraryName() { return u"_DLL_"; }
    void Init() override;
    // Frees the methods of the script's external routines of the current library file.
    void Finalize() override;

    TatScript *FScript = nullptr;
    UString FFileName;
    TatClass *FatClass = nullptr;
};

// Registers TatDLL in the process-wide library list (loaded on demand). Program start-up
// calls it once, with the other library registrations.
void RegisterDLLLibrary();

// Makes the external routine a method of the scripter's TatDLL class (the compiler then
// renames the script's own routine with a leading '@').
void RegisterExternalRoutine(TatScripterRegistry &scripter, TatScript &script, TatRoutineInfo &routine);

// The procedure of such a method: bound to the routine's information.
void CallExternalRoutine(void *routine, TatVirtualMachine &machine);

} // namespace tarn
