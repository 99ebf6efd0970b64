/*
 * Turns a compiled script into a registry class. Init defines a method for each non-private,
 * non-internal routine and a property for each such global, and routes all of them to three member
 * procedures. At call time TargetScript chooses the script to run in: a library object's own
 * script, the run script of the object the member was called on, or this library's script.
 * CallScriptRoutine passes arguments, the result and var arguments through that script's machine.
 * Finalize deletes the members Init added that the class still holds. RegisterScriptAsLibrary
 * picks the registry class by script behavior.
 */
#include "engine/host/script_based_library.h"

#include "engine/host/classes.h"
#include "engine/host/host_call.h"
#include "engine/host/scripter_registry.h"
#include "engine/runtime/errors.h"
#include "engine/runtime/script.h"
#include "engine/runtime/script_info.h"
#include "engine/runtime/virtual_machine.h"

#include <list>
#include <memory>

namespace tarn {

TatScriptBasedLibrary::TatScriptBasedLibrary(TatScripterRegistry &scripter, TatScript *script, const UString &name,
                                             TClass regClass, const UString &regClassName)
    : TatScripterLibrary(scripter), FInternalScript(script), FName(name), FRegClass(regClass),
      FRegClassName(regClassName)
{
}

void TatScriptBasedLibrary::Init()
{
    if (!FRegClass)
        FRegClass = ClassType();
    if (FRegClassName.empty())
        FRegClassName = FRegClass->ClassName();
    FNewClass = Scripter().DefineClass(FRegClass, FRegClassName);
    FNewClass->SetBaseScript(FInternalScript);
    // Without a script, the class is still defined and tied to it, but it gets no methods or
    // properties.
    if (!FInternalScript)
        return;
    TatScriptInfo &info = FInternalScript->ScriptInfo();
    const TMachineProc call = MakeMachineProc<TatScriptBasedLibrary, &TatScriptBasedLibrary::CallScriptRoutine>(this);
    for (const auto &r : info.Routines()) {
        if (SameText(r->Name(), u"___MAIN___") || r->Visibility() == rvPrivate || r->Internal())
            continue;
        TClass resultClass = r->ResultClass() ? r->ResultClass()->ClassRef() : nullptr;
        // A routine with a result class gets a class-typed method; any other routine gets a
        // Variant-typed one.
        TatMethod *m = FNewClass->DefineNewMethod(r->Name(), r->ArgCount(), r->ResultClass() ? tkClass : tkVariant,
                                                  resultClass, call);
        // A null result leaves the routine out of FMethodList, so Finalize never deletes a method
        // this library did not create.
        if (!m)
            continue;
        std::vector<int> byRef;
        // The routine's first ArgCount variables are its parameters, and the loop also stops at
        // the variable count. Example: with (A, var B), ArgDefs get A and B and SetVarArgs
        // receives {1}.
        for (int j = 0; j < r->ArgCount() && j < r->Variables().Count(); ++j) {
            const TatVariableInfo &param = *r->Variables()[j];
            m->ArgDefs()[j].Name = param.VarName();
            m->ArgDefs()[j].DataTypeName = param.TypeDecl();
            if (param.Modifier() == moVar)
                byRef.push_back(j);
        }
        if (!byRef.empty())
            m->SetVarArgs(byRef);
        FMethodList.push_back(m);
    }
    const TMachineProc getter = MakeMachineProc<TatScriptBasedLibrary, &TatScriptBasedLibrary::GetGlobalVariable>(this);
    const TMachineProc setter = MakeMachineProc<TatScriptBasedLibrary, &TatScriptBasedLibrary::SetGlobalVariable>(this);
    for (const auto &v : info.Globals()) {
        if (v->Visibility() == vvPrivate || v->Internal())
            continue;
        TClass cls = v->DeclaredClass() ? v->DeclaredClass()->ClassRef() : nullptr;
        // A property the class refuses (null) is not tracked in FPropList, which mirrors the
        // handling of methods.
        if (TatProperty *p = FNewClass->DefineNewProp(v->VarName(), v->DeclaredClass() ? tkClass : tkVariant, getter,
                                                      setter, cls))
            FPropList.push_back(p);
    }
}

void TatScriptBasedLibrary::Finalize()
{
    // The host may have removed some of them meanwhile (RemoveProperty): only members the
    // class still holds are freed.
    for (TatMethod *m : FMethodList)
        if (FNewClass && FNewClass->Methods().Contains(m))
            FNewClass->DeleteMethod(m);
    for (TatProperty *p : FPropList)
        if (FNewClass && FNewClass->Properties().Contains(p))
            FNewClass->DeleteProperty(p);
    // Clearing the lists makes a second Finalize do nothing.
    FMethodList.clear();
    FPropList.clear();
}

TatScript *TatScriptBasedLibrary::TargetScript(TatVirtualMachine &machine)
{
    TObject *object = CurrentHostObject(machine);
    // The checks run in a fixed order: a library object uses its own script, then any other object
    // uses the run script the scripter finds for it, and only after both does the fallback to this
    // library's script apply.
    if (object && object->InheritsFrom(TatScriptBasedLibrary::StaticClass()))
        return static_cast<TatScriptBasedLibrary *>(object)->FInternalScript;
    if (object)
        if (TatScript *s = Scripter().ScriptOfObject(machine, object))
            return s;
    // A class or form script has no state without an object of it.
    if (FInternalScript && FInternalScript->ScriptInfo().Behavior() != sbNormal)
        throw Exception(u"Access Violation: Object reference in null");
    return FInternalScript;
}

void TatScriptBasedLibrary::CallScriptRoutine(TatVirtualMachine &machine)
{
    const int count = machine.InputArgCount();
    // The routine's by-reference parameters act on these elements, then they are written back.
    std::vector<Variant> args;
    args.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        args.push_back(machine.GetInputArg(i));

    // Properties are routed here as well, so the property name serves when no method name is set.
    UString name = machine.CurrentMethodName();
    if (name.empty())
        name = machine.CurrentPropertyName();
    if (name.empty())
        machine.RuntimeError(u"Could not execute script-based method. Property/method not specified.");

    TatScript *target = TargetScript(machine);
    TatVirtualMachine *vm = target ? target->VirtualMachine() : nullptr;
    if (!vm)
        machine.RuntimeError(FormatMessage(u"Script of library '%s' has no machine", {FName}));

    // var parameters of the routine act on the list elements (the machine writes them back).
    std::vector<TatVarRec> input;
    input.reserve(args.size());
    // args is complete and no longer resized, so the elements these records act on stay in place
    // until the write-back.
    for (Variant &a : args)
        input.push_back(TatVarRec::VariantOf(a));
    const Variant result = vm->ExecuteSubroutine(name, std::span<const TatVarRec>(input));
    machine.ReturnOutputArg(result);
    // A halted machine gets no var-argument write-back.
    if (machine.Halted())
        return;
    // Only the slots the caller passed by reference take the values the routine left in args.
    for (int i = 0; i < count; ++i)
        machine.SetInputArgIfByRef(i, args[size_t(i)]);
}

void TatScriptBasedLibrary::GetGlobalVariable(TatVirtualMachine &machine)
{
    TatScript *target = TargetScript(machine);
    const TatVariableInfo *v = target ? target->ScriptInfo().Globals().FindByName(machine.CurrentPropertyName()) : nullptr;
    // An unknown global or a missing script yields null rather than an error.
    machine.ReturnOutputArg(v ? v->Value().deref() : Variant::null());
}

void TatScriptBasedLibrary::SetGlobalVariable(TatVirtualMachine &machine)
{
    TatScript *target = TargetScript(machine);
    const TatVariableInfo *v = target ? target->ScriptInfo().Globals().FindByName(machine.CurrentPropertyName()) : nullptr;
    // Writing to a global the target script lacks is silently ignored.
    if (v)
        v->SetValue(machine.GetInputArg(0));
}

TatScriptBasedLibrary *RegisterScriptAsLibrary(TatScripterRegistry &scripter, TatScript &script, const UString &name)
{
    TClass regClass = nullptr;
    UString regClassName;
    bool asDefault = false, withMethod = false;
    const TatScriptInfo &info = script.ScriptInfo();
    switch (info.Behavior()) {
    // Example: the name "Utils" gives the class name "TatScriptBasedLibraryUtils", registered as a
    // default library with an accessor method.
    case sbNormal:
        regClass = TatScriptBasedLibrary::StaticClass();
        regClassName = u"TatScriptBasedLibrary" + name;
        asDefault = withMethod = true;
        break;
    case sbClass:
        regClass = scripter.ScriptBaseObjectClass();
        regClassName = info.ScriptClassName();
        if (!regClass)
            throw EatInternalError(u"ScriptBaseObjectClass class not specified");
        // Class and form scripts register under a class named after the script class and derived
        // from the scripter's base class, so each script class has a separate host class.
        regClass = ScriptClassRef(regClassName, regClass);
        break;
    case sbForm:
        regClass = scripter.ScriptFormClass();
        regClassName = info.ScriptClassName();
        if (!regClass)
            throw EatInternalError(u"DefaultScriptFormClass class not specified. Please add unit \"ScripterInit\" to "
                                   u"the uses clause of your application");
        regClass = ScriptClassRef(regClassName, regClass);
        break;
    }
    auto *lib = new TatScriptBasedLibrary(scripter, &script, name, regClass, regClassName);
    scripter.AddLibraryInstance(lib, name, asDefault, withMethod, regClassName);
    return lib;
}

TClass ScriptClassRef(const UString &className, TClass base)
{
    struct Entry {
        UString Name;
        TClass Base;
        std::unique_ptr<TatHostClass> Class;
    };
    // Never freed: class references are identities for the program's life.
    static std::list<Entry> entries;
    // Entries match by base identity and by a SameText comparison of the name. The search is
    // linear over all classes made so far.
    for (const Entry &e : entries)
        if (e.Base == base && SameText(e.Name, className))
            return e.Class.get();
    // The entry is placed in the list before its class is built, because std::list never moves its
    // elements, so the e.Name.c_str() pointer given to TatHostClass stays valid.
    Entry &e = entries.emplace_back(Entry{className, base, nullptr});
    e.Class = std::make_unique<TatHostClass>(e.Name.c_str(), base);
    return e.Class.get();
}

} // namespace tarn
