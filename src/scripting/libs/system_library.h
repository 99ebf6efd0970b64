#pragma once
// The system library "General": every scripter loads it, so its routines are plain names in
// every script. Init walks the registration table (system_library_table.h) and binds each
// routine to its function in the sys_* files; then the five exception-information
// properties; then TObject.Create and TObject.Free.
//
// Hooks for the engine parts that are not the library's own:
//   - Interpret compiles the text against the calling routine and runs it on its frame
//     (the machine's in-process execution); a host may put its own handler in between
//     with SetInterpretHandler.
//   - TObject.Create builds classes whose class reference carries a plain constructor
//     (TARN_HOST_CLASS captures one for default-constructible classes) or that were given
//     one with SetBasicConstructor; any other class is a runtime error.
#include "codec/ustring.h"
#include "engine/host/host_object.h"
#include "engine/host/libraries.h"

#include <functional>

namespace tarn {

class TatVirtualMachine;

class TatSystemLibrary : public TatScripterLibrary {
    TARN_HOST_CLASS(TatSystemLibrary, TatScripterLibrary)
public:
    using TatScripterLibrary::TatScripterLibrary;
    static UString LibraryName() { return u"General"; }
    void Init() override;
};

// Compiles and runs the source text inside the machine (the script's Interpret routine);
// an empty handler restores the machine's own in-process execution.
using TInterpretHandler = std::function<void(TatVirtualMachine &machine, const UString &source)>;
void SetInterpretHandler(TInterpretHandler handler);

// The plain constructor TObject.Create uses for instances of the class (and of no other),
// in place of the one its class reference carries.
void SetBasicConstructor(TClass cls, TObject *(*construct)());

} // namespace tarn
