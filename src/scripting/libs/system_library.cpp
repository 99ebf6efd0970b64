/*
 * Registers the system library with the scripter. Init walks the routine, property and root-method
 * tables from syslib and gives each entry a handler from the matching local Binding array, found
 * by position and confirmed by name. A handler reads its arguments from the virtual machine, calls
 * the syslib function and returns the result with ReturnOutputArg, writing by-reference arguments
 * back with SetInputArg. Two process-wide statics, the Interpret handler and the constructor map,
 * can be replaced by the host through SetInterpretHandler and SetBasicConstructor. The Interpret
 * binding and objectCreate read them on every call.
 */
#include "scripting/libs/system_library.h"

#include "engine/host/classes.h"
#include "engine/host/engine_objects.h"
#include "engine/host/host_call.h"
#include "engine/host/script_object.h"
#include "engine/host/scripter_registry.h"
#include "engine/runtime/errors.h"
#include "engine/runtime/virtual_machine.h"
#include "scripting/libs/sys_datetime.h"
#include "scripting/libs/sys_files.h"
#include "scripting/libs/sys_format.h"
#include "scripting/libs/sys_hooks.h"
#include "scripting/libs/sys_numbers.h"
#include "scripting/libs/sys_strings.h"
#include "scripting/libs/sys_variants.h"
#include "scripting/libs/system_library_table.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace tarn {

namespace {

using VM = TatVirtualMachine;
using Handler = void (*)(void *library, VM &m);

// A function-local static, built on first use and starting empty. The Interpret binding falls back
// to InProcessExecute until a handler is set.
TInterpretHandler &interpretHandler()
{
    static TInterpretHandler handler;
    return handler;
}

// Seeded with TObject alone. SetBasicConstructor adds or replaces entries, and lookup is by exact
// class, without any walk up to base classes.
std::unordered_map<TClass, TObject *(*)()> &basicConstructors()
{
    static std::unordered_map<TClass, TObject *(*)()> map{
        {TObject::StaticClass(), []() { return new TObject; }},
    };
    return map;
}

Variant arg(VM &m, int i) { return m.GetInputArg(i); }
void ret(VM &m, const Variant &v) { m.ReturnOutputArg(v); }

// A by-reference argument: the function works on a copy of the caller's value, which is
// then written back through the reference.
template <class F>
void withRef(VM &m, int i, F &&f)
{
    // If f throws, the write-back below is never reached and the caller's variable keeps its old
    // value.
    Variant v = m.GetInputArg(i);
    f(v);
    m.SetInputArg(i, v);
}

Variant objectResult(const TObject *o) { return ObjectToVariant(o); }

// The scripter as a host object when it is one (the desktop scripter component is).
TObject *scripterObject(VM &m)
{
    // Gives nullptr both when the machine has no registry and when the registry is not a host
    // object.
    TatScripterRegistry *r = RegistryOf(m);
    return r ? dynamic_cast<TObject *>(r) : nullptr;
}

// TObject.Create: a plain instance of the class the call is made on, by the plain
// constructor its class reference carries (or one the host set).
void objectCreate(void *, VM &m)
{
    // Constructors set by the host win over the class reference's own BasicConstructor. A null
    // class reference skips both lookups and ends in the "(none)" runtime error.
    TatClass *cls = m.CurrentClass();
    TClass hostClass = cls ? cls->ClassRef() : nullptr;
    TObject *(*construct)() = nullptr;
    auto &ctors = basicConstructors();
    if (auto it = hostClass ? ctors.find(hostClass) : ctors.end(); it != ctors.end())
        construct = it->second;
    else if (hostClass)
        construct = hostClass->BasicConstructor();
    if (!construct)
        m.RuntimeError(u"Class " + (cls ? cls->Name() : UString(u"(none)")) +
                       u" has no plain constructor that scripts can call");
    ret(m, objectResult(construct()));
}

// TObject.Free. Objects that the scripter itself holds (libraries, default instances, the
// scripter) would leave it with a dangling pointer, so they are refused.
void objectFree(void *, VM &m)
{
    // The owned test covers the scripter object itself, any library, any engine object and, when a
    // registry exists, each of its default instances.
    TObject *o = CurrentHostObject(m);
    if (!o)
        return; // Free on nil does nothing
    TatScripterRegistry *r = RegistryOf(m);
    bool owned = o == scripterObject(m) || dynamic_cast<TatScripterLibrary *>(o) != nullptr ||
                 dynamic_cast<TatEngineObject *>(o) != nullptr;
    if (r && !owned)
        for (const auto &item : r->DefaultInstances())
            if (item->Instance() == o) {
                owned = true;
                break;
            }
    if (owned)
        m.RuntimeError(u"Cannot free " + o->ClassName() + u": the object belongs to the scripter");
    // A script form freed from its own event handler outlives the handler.
    FreeScriptedObject(o);
}

// The void pointer is the library passed as the second member of TMachineProc; every handler in
// this file ignores it.
struct Binding {
    const char16_t *Name;
    Handler Fn;
};

// Handlers in the order of the registration table. Arguments are read as the script passed
// them; the functions convert them.
const Binding kBindings[] = {
    // strings
    {u"UpperCase", [](void *, VM &m) { ret(m, syslib::UpperCase(arg(m, 0))); }},
    {u"LowerCase", [](void *, VM &m) { ret(m, syslib::LowerCase(arg(m, 0))); }},
    {u"CompareStr", [](void *, VM &m) { ret(m, syslib::CompareStr(arg(m, 0), arg(m, 1))); }},
    {u"CompareText", [](void *, VM &m) { ret(m, syslib::CompareText(arg(m, 0), arg(m, 1))); }},
    {u"AnsiUpperCase", [](void *, VM &m) { ret(m, syslib::AnsiUpperCase(arg(m, 0))); }},
    {u"AnsiLowerCase", [](void *, VM &m) { ret(m, syslib::AnsiLowerCase(arg(m, 0))); }},
    {u"AnsiCompareStr", [](void *, VM &m) { ret(m, syslib::AnsiCompareStr(arg(m, 0), arg(m, 1))); }},
    {u"AnsiCompareText", [](void *, VM &m) { ret(m, syslib::AnsiCompareText(arg(m, 0), arg(m, 1))); }},
    {u"Trim", [](void *, VM &m) { ret(m, syslib::Trim(arg(m, 0))); }},
    {u"TrimLeft", [](void *, VM &m) { ret(m, syslib::TrimLeft(arg(m, 0))); }},
    {u"TrimRight", [](void *, VM &m) { ret(m, syslib::TrimRight(arg(m, 0))); }},
    {u"IsValidIdent", [](void *, VM &m) { ret(m, syslib::IsValidIdent(arg(m, 0))); }},
    {u"Copy", [](void *, VM &m) { ret(m, syslib::Copy(arg(m, 0), arg(m, 1), arg(m, 2))); }},
    {u"Delete",
     [](void *, VM &m) {
         // Index and count are read before withRef so that they are the caller's values. Slot 0 is
         // the text, read and written back.
         const Variant index = arg(m, 1), count = arg(m, 2);
         withRef(m, 0, [&](Variant &s) { syslib::Delete(s, index, count); });
     }},
    {u"Insert",
     [](void *, VM &m) {
         // Here the written-back text is slot 1, while the substring and index are slots 0 and 2.
         const Variant sub = arg(m, 0), index = arg(m, 2);
         withRef(m, 1, [&](Variant &dest) { syslib::Insert(sub, dest, index); });
     }},
    {u"Pos", [](void *, VM &m) { ret(m, syslib::Pos(arg(m, 0), arg(m, 1))); }},
    {u"Length", [](void *, VM &m) { ret(m, syslib::Length(arg(m, 0))); }},
    {u"Chr", [](void *, VM &m) { ret(m, syslib::Chr(arg(m, 0))); }},
    {u"Ord", [](void *, VM &m) { ret(m, syslib::Ord(arg(m, 0))); }},
    // number conversion
    {u"IntToStr", [](void *, VM &m) { ret(m, syslib::IntToStr(arg(m, 0))); }},
    {u"IntToHex", [](void *, VM &m) { ret(m, syslib::IntToHex(arg(m, 0), arg(m, 1))); }},
    {u"StrToInt", [](void *, VM &m) { ret(m, syslib::StrToInt(arg(m, 0))); }},
    {u"StrToIntDef", [](void *, VM &m) { ret(m, syslib::StrToIntDef(arg(m, 0), arg(m, 1))); }},
    {u"FloatToStr", [](void *, VM &m) { ret(m, syslib::FloatToStr(arg(m, 0))); }},
    {u"FormatFloat", [](void *, VM &m) { ret(m, syslib::FormatFloat(arg(m, 0), arg(m, 1))); }},
    {u"StrToFloat", [](void *, VM &m) { ret(m, syslib::StrToFloat(arg(m, 0))); }},
    {u"Format", [](void *, VM &m) { ret(m, syslib::Format(arg(m, 0), arg(m, 1))); }},
    {u"VarToStr", [](void *, VM &m) { ret(m, syslib::VarToStr(arg(m, 0))); }},
    {u"Round", [](void *, VM &m) { ret(m, syslib::Round(arg(m, 0))); }},
    {u"Trunc", [](void *, VM &m) { ret(m, syslib::Trunc(arg(m, 0))); }},
    // date and time
    {u"EncodeDate", [](void *, VM &m) { ret(m, syslib::EncodeDate(arg(m, 0), arg(m, 1), arg(m, 2))); }},
    {u"EncodeTime", [](void *, VM &m) { ret(m, syslib::EncodeTime(arg(m, 0), arg(m, 1), arg(m, 2), arg(m, 3))); }},
    {u"DecodeDate",
     [](void *, VM &m) {
         // The results go out through argument slots 1 to 3 rather than through a return value.
         Variant y, mo, d;
         syslib::DecodeDate(arg(m, 0), y, mo, d);
         m.SetInputArg(1, y);
         m.SetInputArg(2, mo);
         m.SetInputArg(3, d);
     }},
    {u"DecodeTime",
     [](void *, VM &m) {
         // As DecodeDate, with four outputs in slots 1 to 4.
         Variant h, mi, s, ms;
         syslib::DecodeTime(arg(m, 0), h, mi, s, ms);
         m.SetInputArg(1, h);
         m.SetInputArg(2, mi);
         m.SetInputArg(3, s);
         m.SetInputArg(4, ms);
     }},
    {u"DayOfWeek", [](void *, VM &m) { ret(m, syslib::DayOfWeek(arg(m, 0))); }},
    {u"Date", [](void *, VM &m) { ret(m, syslib::Date()); }},
    {u"Time", [](void *, VM &m) { ret(m, syslib::Time()); }},
    {u"Now", [](void *, VM &m) { ret(m, syslib::Now()); }},
    {u"IncMonth", [](void *, VM &m) { ret(m, syslib::IncMonth(arg(m, 0), arg(m, 1))); }},
    {u"IsLeapYear", [](void *, VM &m) { ret(m, syslib::IsLeapYear(arg(m, 0))); }},
    {u"DateToStr", [](void *, VM &m) { ret(m, syslib::DateToStr(arg(m, 0))); }},
    {u"TimeToStr", [](void *, VM &m) { ret(m, syslib::TimeToStr(arg(m, 0))); }},
    {u"DateTimeToStr", [](void *, VM &m) { ret(m, syslib::DateTimeToStr(arg(m, 0))); }},
    {u"StrToDate", [](void *, VM &m) { ret(m, syslib::StrToDate(arg(m, 0))); }},
    {u"StrToTime", [](void *, VM &m) { ret(m, syslib::StrToTime(arg(m, 0))); }},
    {u"StrToDateTime", [](void *, VM &m) { ret(m, syslib::StrToDateTime(arg(m, 0))); }},
    {u"FormatDateTime", [](void *, VM &m) { ret(m, syslib::FormatDateTime(arg(m, 0), arg(m, 1))); }},
    // maths
    {u"Sin", [](void *, VM &m) { ret(m, syslib::Sin(arg(m, 0))); }},
    {u"Cos", [](void *, VM &m) { ret(m, syslib::Cos(arg(m, 0))); }},
    {u"ArcTan", [](void *, VM &m) { ret(m, syslib::ArcTan(arg(m, 0))); }},
    {u"Exp", [](void *, VM &m) { ret(m, syslib::Exp(arg(m, 0))); }},
    {u"Ln", [](void *, VM &m) { ret(m, syslib::Ln(arg(m, 0))); }},
    {u"Sqrt", [](void *, VM &m) { ret(m, syslib::Sqrt(arg(m, 0))); }},
    {u"Sqr", [](void *, VM &m) { ret(m, syslib::Sqr(arg(m, 0))); }},
    {u"Abs", [](void *, VM &m) { ret(m, syslib::Abs(arg(m, 0))); }},
    {u"Frac", [](void *, VM &m) { ret(m, syslib::Frac(arg(m, 0))); }},
    {u"Int", [](void *, VM &m) { ret(m, syslib::Int(arg(m, 0))); }},
    {u"Odd", [](void *, VM &m) { ret(m, syslib::Odd(arg(m, 0))); }},
    {u"Random", [](void *, VM &m) { ret(m, syslib::Random()); }},
    // ordinals, variants and arrays
    {u"Inc", [](void *, VM &m) { withRef(m, 0, [](Variant &x) { syslib::Inc(x); }); }},
    {u"Dec", [](void *, VM &m) { withRef(m, 0, [](Variant &x) { syslib::Dec(x); }); }},
    {u"VarIsNull", [](void *, VM &m) { ret(m, syslib::VarIsNull(arg(m, 0))); }},
    {u"High", [](void *, VM &m) { ret(m, syslib::High(arg(m, 0))); }},
    {u"Low", [](void *, VM &m) { ret(m, syslib::Low(arg(m, 0))); }},
    {u"VarArrayHighBound", [](void *, VM &m) { ret(m, syslib::VarArrayHighBound(arg(m, 0), arg(m, 1))); }},
    {u"VarArrayLowBound", [](void *, VM &m) { ret(m, syslib::VarArrayLowBound(arg(m, 0), arg(m, 1))); }},
    {u"VarArrayCreate", [](void *, VM &m) { ret(m, syslib::VarArrayCreate(arg(m, 0), arg(m, 1))); }},
    {u"SetOf", [](void *, VM &m) { ret(m, syslib::SetOf(arg(m, 0))); }},
    {u"Assigned", [](void *, VM &m) { ret(m, syslib::Assigned(arg(m, 0))); }},
    // dialogs, errors and engine hooks
    {u"Beep", [](void *, VM &) { syslib::Beep(); }},
    {u"ShowMessage", [](void *, VM &m) { syslib::ShowMessage(m, arg(m, 0)); }},
    {u"InputQuery",
     [](void *, VM &m) {
         const Variant caption = arg(m, 0), prompt = arg(m, 1);
         // Slot 2 is both the starting value and the output. It is written back whatever
         // InputQuery returns, before ok is returned.
         Variant value = arg(m, 2);
         const Variant ok = syslib::InputQuery(m, caption, prompt, value);
         m.SetInputArg(2, value);
         ret(m, ok);
     }},
    {u"Raise", [](void *, VM &m) { syslib::Raise(arg(m, 0)); }},
    {u"CreateOleObject", [](void *, VM &m) { syslib::CreateOleObject(arg(m, 0)); }},
    {u"GetActiveOleObject", [](void *, VM &m) { syslib::GetActiveOleObject(arg(m, 0)); }},
    // Objects standing for the machine and the scripter, whose registered properties scripts
    // use. Without a scripter that makes them, the address alone: an identity scripts can
    // test and compare, which no member call can dereference.
    {u"Machine",
     [](void *, VM &m) {
         // With a registry, the registered machine object, whose properties scripts can use.
         // Without one, the raw address of this machine.
         if (TatScripterRegistry *r = RegistryOf(m))
             ret(m, objectResult(r->MachineObject(m)));
         else
             ret(m, TatVirtualMachine::VariantFromObject(&m));
     }},
    {u"Scripter",
     [](void *, VM &m) {
         // Tried in order: the registry's own scripter object, then the registry taken as a host
         // object, then the raw registry address, which is null when there is no registry.
         TatScripterRegistry *r = RegistryOf(m);
         if (TObject *o = r ? r->ScripterObject() : nullptr)
             ret(m, objectResult(o));
         else if (TObject *so = scripterObject(m))
             ret(m, objectResult(so));
         else
             ret(m, TatVirtualMachine::VariantFromObject(r));
     }},
    {u"Interpret",
     [](void *, VM &m) {
         // A host handler takes over completely; the in-process fallback runs only when none is
         // set.
         const UString source = m.GetInputArgAsString(0);
         const TInterpretHandler &h = interpretHandler();
         if (h)
             h(m, source);
         else
             m.InProcessExecute(source); // against the calling routine, on its frame
     }},
    {u"Chdir", [](void *, VM &m) { syslib::Chdir(arg(m, 0)); }},
    // text files
    {u"AssignFile",
     [](void *, VM &m) {
         // The name is read before slot 0 is overwritten. Slot 0 is written back unchanged before
         // the file object is made, and then replaced by the new file variant.
         const Variant name = arg(m, 1);
         // Checked before the file object exists, so a constant argument leaks nothing.
         m.SetInputArg(0, arg(m, 0));
         Variant f;
         syslib::AssignFile(f, name);
         m.SetInputArg(0, f);
     }},
    {u"Reset", [](void *, VM &m) { syslib::Reset(arg(m, 0)); }},
    {u"Rewrite", [](void *, VM &m) { syslib::Rewrite(arg(m, 0)); }},
    {u"Append", [](void *, VM &m) { syslib::Append(arg(m, 0)); }},
    {u"CloseFile", [](void *, VM &m) { syslib::CloseFile(arg(m, 0)); }},
    {u"Write", [](void *, VM &m) { syslib::Write(arg(m, 0), arg(m, 1)); }},
    {u"WriteLn", [](void *, VM &m) { syslib::WriteLn(arg(m, 0), arg(m, 1)); }},
    {u"ReadLn", [](void *, VM &m) { ret(m, syslib::ReadLn(arg(m, 0))); }},
    {u"EOF", [](void *, VM &m) { ret(m, syslib::Eof(arg(m, 0))); }},
    {u"FilePos", [](void *, VM &m) { ret(m, syslib::FilePos(arg(m, 0))); }},
    {u"FileSize", [](void *, VM &m) { ret(m, syslib::FileSize(arg(m, 0))); }},
};

// Each getter reads the machine's last-exception state; help context, line and column are narrowed
// to 32-bit Integers. Init registers them with an empty setter.
const Binding kPropertyGetters[] = {
    {u"LastExceptionMessage", [](void *, VM &m) { ret(m, Variant(m.LastExceptionMessage())); }},
    {u"LastExceptionHelpContext", [](void *, VM &m) { ret(m, Variant(std::int32_t(m.LastExceptionHelpContext()))); }},
    {u"LastExceptionClassName", [](void *, VM &m) { ret(m, Variant(m.LastExceptionClassName())); }},
    {u"LastExceptionLine", [](void *, VM &m) { ret(m, Variant(std::int32_t(m.LastExceptionLine()))); }},
    {u"LastExceptionCol", [](void *, VM &m) { ret(m, Variant(std::int32_t(m.LastExceptionCol()))); }},
};

// Bound to TObject as Create and Free, in the order of RootClassMethods.
const Binding kRootMethods[] = {
    {u"Create", objectCreate},
    {u"Free", objectFree},
};

// The fast path uses the same index. If that fails, a linear search by name still binds a
// reordered table correctly. A table name with no handler throws, which aborts Init.
template <std::size_t N>
Handler handlerFor(const Binding (&bindings)[N], std::size_t position, const char16_t *name)
{
    // The lists run in the same order; the name check keeps a slip from binding wrongly.
    if (position < N && UString(bindings[position].Name) == name)
        return bindings[position].Fn;
    for (const Binding &b : bindings)
        if (UString(b.Name) == name)
            return b.Fn;
    throw EatInternalError(u"INTERNAL ERROR\r\nSystem routine without handler: " + UString(name));
}

} // namespace

// File-returning routines, Machine and Scripter get a result class so that member access on their
// results can be checked at compile time.
void TatSystemLibrary::Init()
{
    TatClass *cls = Scripter().DefineClass(ClassType());
    const auto routines = syslib::SystemRoutines();
    for (std::size_t i = 0; i < routines.size(); ++i) {
        const syslib::SystemRoutineDef &r = routines[i];
        TClass resultClass = nullptr;
        if (r.ResultClass && UString(r.ResultClass) == u"TFileClass")
            resultClass = TFileClass::StaticClass();
        // Their members are known when a script compiles `Machine.Running`.
        else if (UString(r.Name) == u"Machine")
            resultClass = TatMachineObject::StaticClass();
        else if (UString(r.Name) == u"Scripter")
            resultClass = Scripter().ScripterObjectClass();
        // ArgCount, ResultKind and Hint come straight from the routine table; only the handler
        // comes from kBindings.
        TatMethod *method = cls->DefineMethod(r.Name, r.ArgCount, r.ResultKind, resultClass,
                                              TMachineProc{handlerFor(kBindings, i, r.Name), this}, false, 0,
                                              r.Hint);
        // Bit a of ByRefMask marks argument a as by-reference: a mask of 5 (binary 101) gives refs
        // {0, 2}.
        if (r.ByRefMask) {
            std::vector<int> refs;
            for (int a = 0; a < r.ArgCount; ++a)
                if (r.ByRefMask & (1u << a))
                    refs.push_back(a);
            method->SetVarArgs(refs);
        }
    }
    const auto props = syslib::SystemProperties();
    for (std::size_t i = 0; i < props.size(); ++i)
        cls->DefineProp(props[i].Name, props[i].Kind, TMachineProc{handlerFor(kPropertyGetters, i, props[i].Name), this},
                        TMachineProc{});

    TatClass *root = Scripter().DefineClass(TObject::StaticClass());
    const auto rootMethods = syslib::RootClassMethods();
    for (std::size_t i = 0; i < rootMethods.size(); ++i) {
        const syslib::RootMethodDef &d = rootMethods[i];
        // Root methods take no arguments and return TObject only when their result kind is
        // tkClass.
        root->DefineMethod(d.Name, 0, d.ResultKind, d.ResultKind == tkClass ? TObject::StaticClass() : nullptr,
                           TMachineProc{handlerFor(kRootMethods, i, d.Name), this}, d.IsClassMethod);
    }
    // The class of AssignFile's objects, so that late-bound calls on them (F.Free) find it.
    Scripter().DefineClass(TFileClass::StaticClass());
}

// Replaces the handler for every machine in the process; the next Interpret call uses it.
void SetInterpretHandler(TInterpretHandler handler) { interpretHandler() = std::move(handler); }

// A null class is ignored. A null constructor is stored and found first, so objectCreate raises
// its runtime error without trying the class's own BasicConstructor.
void SetBasicConstructor(TClass cls, TObject *(*construct)())
{
    if (cls)
        basicConstructors()[cls] = construct;
}

} // namespace tarn
