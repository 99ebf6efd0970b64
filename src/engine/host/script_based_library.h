#pragma once
// Scripts used as libraries: the public routines and global variables of a script become
// methods and properties of a registry class, so other scripts call them like host members.
// A call runs the routine in the library script's own machine (nested when it is running).
#include "engine/host/libraries.h"

#include <vector>

namespace tarn {

class TatClass;
class TatMethod;
class TatProperty;
class TatScript;
class TatVirtualMachine;

class TatScriptBasedLibrary : public TatScripterLibrary {
    TARN_HOST_CLASS(TatScriptBasedLibrary, TatScripterLibrary)
public:
    // regClass/regClassName: the registry class that receives the members (defaults: this
    // library's class and its name).
    TatScriptBasedLibrary(TatScripterRegistry &scripter, TatScript *script, const UString &name,
                          TClass regClass = nullptr, const UString &regClassName = {});
    void Init() override;
    // Frees the methods and properties this library defined.
    void Finalize() override;
    UString GetLibraryName() const override { return FName; }

    TatScript *InternalScript() const { return FInternalScript; }
    TatClass *NewClass() const { return FNewClass; }
    const std::vector<TatMethod *> &MethodList() const { return FMethodList; }
    const std::vector<TatProperty *> &PropList() const { return FPropList; }

    // The procedure of every method: runs the routine named like the called member.
    void CallScriptRoutine(TatVirtualMachine &machine);
    // The accessors of every property: the global variable named like the property.
    void GetGlobalVariable(TatVirtualMachine &machine);
    void SetGlobalVariable(TatVirtualMachine &machine);

private:
    // The script a call runs in, chosen by the object the member was called on.
    TatScript *TargetScript(TatVirtualMachine &machine);

    TatScript *FInternalScript;
    UString FName;
    std::vector<TatMethod *> FMethodList;
    std::vector<TatProperty *> FPropList;
    TClass FRegClass;
    UString FRegClassName;
    TatClass *FNewClass = nullptr;
};

// Registers a compiled script as the library `name` of the scripter (the registration part
// of TatScript::SelfRegisterAsLibrary): by what the script declares, a plain script becomes
// a default library with an accessor method; class and form scripts become registry classes.
TatScriptBasedLibrary *RegisterScriptAsLibrary(TatScripterRegistry &scripter, TatScript &script, const UString &name);

// A host class reference named after a script class, derived from `base` (made once per name
// and base, kept for the program's life). Class and form scripts register under it and their
// objects report it, so late-bound calls on them find the script's members.
TClass ScriptClassRef(const UString &className, TClass base);

} // namespace tarn
