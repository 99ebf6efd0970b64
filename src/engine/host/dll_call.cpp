/*
 * Turns script routines declared as external into methods of the hidden "_DLL_" library class and
 * carries out their calls into shared libraries through libffi. RegisterExternalRoutine defines
 * one method per routine, bound to CallExternalRoutine with the routine's information as the bound
 * object. UnloadExternalRoutines deletes those methods again by that binding; TatDLL::Finalize
 * deletes them by routine name and library file. At call time each declared type maps to an Ext
 * kind, then to an ffi_type and a NativeArg slot. After the call, the result and every var
 * argument are turned back into script values, and loaded library handles stay cached for the
 * process.
 */
#include "engine/host/dll_call.h"

#include "codec/ansi.h"
#include "engine/host/classes.h"
#include "engine/host/host_call.h"
#include "engine/host/scripter_registry.h"
#include "engine/runtime/errors.h"
#include "engine/runtime/script.h"
#include "engine/runtime/script_info.h"
#include "engine/runtime/virtual_machine.h"

#include <dlfcn.h>
#include <ffi.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarn {

// ---- the library ------------------------------------------------------------------------------

void TatDLL::Init()
{
    // The class defined here is the FatClass that external routines become methods of and are
    // later deleted from.
    FatClass = Scripter().DefineClass(ClassType());
}

void TatDLL::Finalize()
{
    // Nothing is deleted when RegisterExternalRoutine never recorded a script or no class was
    // defined.
    if (!FScript || !FatClass)
        return;
    const TatRoutinesInfo &routines = FScript->ScriptInfo().Routines();
    // Walks the routines from the last to the first; each match removes at most one method.
    for (int i = routines.Count() - 1; i >= 0; --i) {
        const TatRoutineInfo *r = routines[i];
        // Unnamed routines are skipped, as are routines declared in a library file other than the
        // one recorded last.
        if (r->Name().empty() || !SameText(r->ExternalDll(), FFileName))
            continue;
        // The routine's name carries the leading '@' the compiler adds, so the method is looked up
        // without its first character: "@Beep" is found as "Beep".
        if (TatMethod *m = FatClass->MethodByName(UStringView(r->Name()).substr(1)))
            FatClass->DeleteMethod(m);
    }
}

void RegisterDLLLibrary()
{
    RegisterLibraryClass(LibraryClassOf<TatDLL>(), true);
}

void RegisterExternalRoutine(TatScripterRegistry &scripter, TatScript &script, TatRoutineInfo &routine)
{
    // The same instance the name "_DLL_" resolves to, whether or not the list holds the class.
    auto *dll = static_cast<TatDLL *>(scripter.AddLibrary(LibraryClassOf<TatDLL>(), true));
    // Only the last script and file registered are kept, and Finalize works on these, so each new
    // external routine replaces them.
    dll->FScript = &script;
    dll->FFileName = routine.ExternalDll();
    script.SetLoadedDLL(true);
    // Loading the compiled script loads the hidden library again through its used units.
    if (!script.UsedUnitList().FindByName(u"_DLL_")) {
        TatUsedUnitItem &unit = script.UsedUnitList().Add();
        unit.UnitName = u"_DLL_";
        unit.IsDefault = true;
        unit.IsScript = false;
        unit.DeclSourcePos = -1;
    }

    // The method is named without the compiler's '@' so that the script's call resolves to it; a
    // name without '@' is taken as is.
    UString name = routine.Name();
    if (!name.empty() && name[0] == u'@')
        name.erase(0, 1);
    // For a function the last variable holds the result, so a function with 3 variables takes 2
    // arguments. A function with no variables would give -1, which is passed as 0 below.
    const int variables = routine.Variables().Count();
    const bool function = routine.IsFunction();
    const int argCount = function ? variables - 1 : variables;
    TClass resultClass = routine.ResultClass() ? routine.ResultClass()->ClassRef() : nullptr;
    TatMethod *m = dll->FatClass->DefineMethod(name, argCount < 0 ? 0 : argCount, function ? tkVariant : tkNone,
                                               resultClass, TMachineProc{&CallExternalRoutine, &routine});
    // Records the positions of var parameters; after the call, CallExternalRoutine writes these
    // arguments back with SetInputArg.
    std::vector<int> byRef;
    for (int i = 0; i < argCount; ++i)
        if (routine.Variables()[i]->Modifier() == moVar)
            byRef.push_back(i);
    m->SetVarArgs(byRef);
}

void TatScripterRegistry::PrepareExternalRoutine(TatScript &script, TatRoutineInfo &routine)
{
    RegisterExternalRoutine(*this, script, routine);
}

void TatScripterRegistry::UnloadExternalRoutines(TatScript &script)
{
    // No library instance or no class means no external routine was registered with this scripter.
    auto *dll = static_cast<TatDLL *>(FindLibraryByClass(TatDLL::StaticClass()));
    if (!dll || !dll->FatClass)
        return;
    // Forgets the script so that Finalize no longer reads the routine information this script
    // frees.
    if (dll->FScript == &script)
        dll->FScript = nullptr;
    // Each method is bound to its routine's information, which the script frees: every
    // method bound to one of this script's routines goes, whatever library file it names.
    const TatRoutinesInfo &routines = script.ScriptInfo().Routines();
    // Compares addresses: a method's Proc.Object is the TatRoutineInfo it was bound to.
    auto ownRoutine = [&](const void *p) {
        for (int i = 0; i < routines.Count(); ++i)
            if (routines[i] == p)
                return true;
        return false;
    };
    bool removed = false;
    TatMethods &methods = dll->FatClass->Methods();
    // The loop runs backwards so that deleting a method does not shift the indices still to be
    // visited.
    for (int i = methods.Count() - 1; i >= 0; --i) {
        TatMethod *m = methods[i];
        if (m->Proc.Code == &CallExternalRoutine && ownRoutine(m->Proc.Object)) {
            dll->FatClass->DeleteMethod(m);
            removed = true;
        }
    }
    // Other scripts may have been compiled (and solved) against those methods.
    if (removed)
        ScriptLibraryRemoved(dll);
}

// ---- the call ------------------------------------------------------------------------------------

namespace {

// How a declared type crosses to native code (the type codes of the script information).
enum class Ext {
    // Currency travels as a 64-bit integer scaled by 10000; the text, short string, pointer, class
    // and variant kinds pass an address.
    Int32, UInt32, Boolean, Char8, SInt8, Char16, SInt16, Int64, Single, Double, Extended, Currency,
    AnsiText, WideText, ShortString, Pointer, ClassRef, VariantValue, Unsupported
};

// Codes not listed here become Unsupported, which CallExternalRoutine rejects with an error naming
// the argument or the result type.
Ext extOf(int systemType)
{
    switch (systemType) {
    case 0: case 100: return Ext::Int32;                 // integer, longint
    case 200: case 300: return Ext::UInt32;              // cardinal, longword
    case 1: return Ext::Boolean;
    case 2: case 502: return Ext::Char8;                 // char, byte
    case 602: return Ext::SInt8;                         // shortint
    case 9: case 709: return Ext::Char16;                // widechar, word
    case 809: return Ext::SInt16;                        // smallint
    case 16: case 1212: return Ext::Int64;               // int64, comp
    case 400: return Ext::Single;
    case 912: case 1012: case 1112: return Ext::Double;  // double, real, tdatetime
    case 3: return Ext::Extended;
    case 12: return Ext::Currency;
    case 6: case 11: return Ext::AnsiText;               // pansichar, ansistring
    case 10: case 15: case 17: return Ext::WideText;     // pchar/pwidechar, widestring, string
    case 4: return Ext::ShortString;
    case 5: case 7: case 14: return Ext::Pointer;        // pointer, tobject, interface
    case 8: return Ext::ClassRef;
    case 13: return Ext::VariantValue;
    default: return Ext::Unsupported;
    }
}

// Boolean and Char8 pass as one unsigned byte, Currency as a signed 64-bit integer, and Extended
// as the platform's long double. Every kind not listed passes as a pointer.
ffi_type *ffiTypeOf(Ext e)
{
    switch (e) {
    case Ext::Int32: return &ffi_type_sint32;
    case Ext::UInt32: return &ffi_type_uint32;
    case Ext::Boolean: case Ext::Char8: return &ffi_type_uint8;
    case Ext::SInt8: return &ffi_type_sint8;
    case Ext::Char16: return &ffi_type_uint16;
    case Ext::SInt16: return &ffi_type_sint16;
    case Ext::Int64: case Ext::Currency: return &ffi_type_sint64;
    case Ext::Single: return &ffi_type_float;
    case Ext::Double: return &ffi_type_double;
    case Ext::Extended: return &ffi_type_longdouble;
    default: return &ffi_type_pointer;
    }
}

// Storage of one native argument; texts own their buffers here so the pointers stay valid.
struct NativeArg {
    Ext ext = Ext::Unsupported;
    bool byRef = false;
    // Only the member matching ext is written; libffi reads the argument through the union's
    // address.
    union {
        std::int8_t i8;
        std::uint8_t u8;
        std::int16_t i16;
        std::uint16_t u16;
        std::int32_t i32;
        std::uint32_t u32;
        std::int64_t i64;
        float f32;
        double f64;
        long double f80;
        void *ptr;
    } v{};
    void *refAddress = nullptr; // a by-reference argument passes the address of v
    // Holds the bytes of AnsiText and ShortString arguments; v.ptr points into this buffer, so it
    // must not change after conversion.
    std::string ansi;
    UString wide;
    // A VariantValue argument passes the address of this copy.
    Variant variant;
};

// Used only in the error message when a conversion fails; if the value cannot be shown as text,
// its type name is used instead.
UString describeArg(const Variant &v)
{
    try {
        return v.toUString();
    } catch (const std::exception &) {
        return v.typeName();
    }
}

// Fills the member for the declared kind from input argument i. Conversion errors propagate, and
// the caller reports EVariantError with the argument's number.
void convertArgument(TatVirtualMachine &m, int i, NativeArg &a)
{
    switch (a.ext) {
    case Ext::Int32: a.v.i32 = m.GetInputArgAsInteger(i); break;
    // The integer is reinterpreted, not range-checked: -1 passes as 4294967295.
    case Ext::UInt32: a.v.u32 = std::uint32_t(m.GetInputArgAsInteger(i)); break;
    case Ext::Boolean: a.v.u8 = m.GetInputArgAsBoolean(i) ? 1 : 0; break;
    case Ext::Char8: a.v.u8 = m.GetInputArgAsChar(i); break;
    case Ext::SInt8: a.v.i8 = std::int8_t(m.GetInputArgAsChar(i)); break;
    case Ext::Char16: a.v.u16 = m.GetInputArgAsWideChar(i); break;
    case Ext::SInt16: a.v.i16 = std::int16_t(m.GetInputArgAsWideChar(i)); break;
    case Ext::Int64: a.v.i64 = m.GetInputArgAsInt64(i); break;
    case Ext::Single: a.v.f32 = float(m.GetInputArgAsFloat(i)); break;
    case Ext::Double: a.v.f64 = m.GetInputArgAsFloat(i); break;
    case Ext::Extended: a.v.f80 = m.GetInputArgAsFloat(i); break;
    // Currency is fixed-point with four decimals: 12.3456 becomes 123456, rounded to the nearest
    // integer by llround.
    case Ext::Currency: a.v.i64 = std::llround(m.GetInputArgAsFloat(i) * 10000.0); break;
    case Ext::AnsiText: {
        // std::string keeps a NUL after its data, so the callee receives a terminated byte string.
        const TBytes bytes = ansiEncode(m.GetInputArgAsString(i));
        a.ansi.assign(bytes.begin(), bytes.end());
        a.v.ptr = a.ansi.data();
        break;
    }
    case Ext::WideText:
        a.wide = m.GetInputArgAsWideString(i);
        a.v.ptr = a.wide.data();
        break;
    case Ext::ShortString: {
        // A length byte followed by at most 255 ANSI characters.
        const TBytes bytes = ansiEncode(m.GetInputArgAsString(i));
        // Longer texts are cut: 300 bytes pass as length 255 followed by the first 255 bytes, and
        // the buffer is padded with zeros to 256 bytes.
        const size_t n = bytes.size() > 255 ? 255 : bytes.size();
        a.ansi.assign(1, char(n));
        a.ansi.append(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
        a.ansi.resize(256, '\0');
        a.v.ptr = a.ansi.data();
        break;
    }
    case Ext::Pointer:
        // The script's integer becomes the address, the reverse of how toVariant returns pointers
        // as integers.
        a.v.ptr = reinterpret_cast<void *>(static_cast<std::intptr_t>(m.GetInputArgAsInt64(i)));
        break;
    case Ext::ClassRef:
        a.v.ptr = const_cast<TatHostClass *>(GetInputArgAsClass(m, i));
        break;
    case Ext::VariantValue:
        a.variant = m.GetInputArg(i);
        a.v.ptr = &a.variant;
        break;
    case Ext::Unsupported:
        break;
    }
}

// A null pointer reads back as empty text; otherwise the bytes up to the NUL are decoded from
// ANSI.
UString ansiText(const char *p)
{
    return p ? ansiDecode(reinterpret_cast<const std::uint8_t *>(p), std::strlen(p)) : UString();
}

UString wideText(const char16_t *p)
{
    return p ? UString(p) : UString();
}

// A native value of the declared type as a script value.
Variant toVariant(Ext ext, const void *p)
{
    // p points at the native value itself, or, for the text kinds, at the pointer to the
    // characters. Single widens and Extended narrows to double, and ShortString and VariantValue
    // give an empty Variant.
    switch (ext) {
    case Ext::Int32: return Variant(*static_cast<const std::int32_t *>(p));
    case Ext::UInt32: return Variant::fromLongWord(*static_cast<const std::uint32_t *>(p));
    case Ext::Boolean: return Variant(*static_cast<const std::uint8_t *>(p) != 0);
    // One ANSI byte is decoded into a one-character text.
    case Ext::Char8: return Variant(ansiDecode(static_cast<const std::uint8_t *>(p), 1));
    case Ext::SInt8: return Variant(std::int32_t(*static_cast<const std::int8_t *>(p)));
    case Ext::Char16: return Variant(UString(1, *static_cast<const char16_t *>(p)));
    case Ext::SInt16: return Variant(std::int32_t(*static_cast<const std::int16_t *>(p)));
    case Ext::Int64: return Variant(*static_cast<const std::int64_t *>(p));
    case Ext::Single: return Variant(double(*static_cast<const float *>(p)));
    case Ext::Double: return Variant(*static_cast<const double *>(p));
    case Ext::Extended: return Variant(double(*static_cast<const long double *>(p)));
    // The scaled 64-bit integer is handed over as it is, without dividing.
    case Ext::Currency: return Variant::fromCurrencyScaled(*static_cast<const std::int64_t *>(p));
    case Ext::AnsiText: return Variant(ansiText(*static_cast<char *const *>(p)));
    case Ext::WideText: return Variant(wideText(*static_cast<char16_t *const *>(p)));
    case Ext::Pointer:
    case Ext::ClassRef:
        return Variant(std::int64_t(reinterpret_cast<std::intptr_t>(*static_cast<void *const *>(p))));
    default: return Variant();
    }
}

// Shared libraries stay loaded once a script used them, like the modules of the process.
void *moduleHandle(const UString &fileName)
{
    // Keyed by the UTF-8 file name exactly as written, so two spellings of one library give two
    // entries; entries are never removed.
    static std::unordered_map<std::string, void *> modules;
    const std::string name = toUtf8(fileName);
    if (auto it = modules.find(name); it != modules.end())
        return it->second;
    // RTLD_NOLOAD first reuses a library the process already has loaded. Only if that fails is the
    // file loaded, with its symbols kept local.
    void *h = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h)
        h = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h)
        throw Exception(FormatMessage(u"Cannot load library %s", {fileName}));
    modules.emplace(name, h);
    return h;
}

} // namespace

// Checks that the scripter allows the call, converts the machine's input arguments by the declared
// parameter types, and finds and calls the export through libffi. It then returns the result and
// writes the var arguments back.
void CallExternalRoutine(void *routineInfo, TatVirtualMachine &m)
{
    auto &routine = *static_cast<TatRoutineInfo *>(routineInfo);
    TatScripterRegistry *scripter = RegistryOf(m);
    // Without a scripter, or with AllowDLLCalls off, nothing is loaded or called.
    if (!scripter || !scripter->AllowDLLCalls)
        throw EatRuntimeError(FormatMessage(u"Cannot call external function \"%s\". DLL calls not allowed in scripter.",
                                            {routine.Name()}));

    const int variables = routine.Variables().Count();
    const int paramCount = routine.IsFunction() ? variables - 1 : variables;
    const int given = m.InputArgCount();
    // The count must match exactly: a function with 3 variables needs 2 arguments.
    if (given != paramCount)
        throw Exception(FormatMessage(u"%d argument values but %d types", {given, paramCount}));

    // A deque keeps the argument records in place while pointers to them are collected.
    std::deque<NativeArg> args;
    // types[i] and values[i] describe argument i to ffi_prep_cif and ffi_call; values holds
    // addresses into args.
    std::vector<ffi_type *> types;
    std::vector<void *> values;
    for (int i = 0; i < paramCount; ++i) {
        const TatVariableInfo &param = *routine.Variables()[i];
        NativeArg &a = args.emplace_back();
        a.ext = extOf(param.SystemType());
        a.byRef = param.Modifier() == moVar;
        // Both type checks run before the argument is converted, so these messages name the
        // declared type rather than the value.
        if (a.ext == Ext::Unsupported)
            throw Exception(FormatMessage(u"Argument #%d type (%s) not supported", {i + 1, param.TypeDecl()}));
        if (a.ext == Ext::ShortString && a.byRef)
            throw Exception(FormatMessage(u"Argument #%d type (%s) not supported", {i + 1, param.TypeDecl()}));
        // A value the machine cannot convert to the declared kind is reported with its 1-based
        // argument number and its text.
        try {
            convertArgument(m, i, a);
        } catch (const EVariantError &) {
            throw Exception(FormatMessage(u"Argument #%d value (%s) not supported", {i + 1, describeArg(m.GetInputArg(i))}));
        }
        // A var argument passes as a pointer: libffi gets the address of refAddress, which holds
        // the address of v, so the callee writes into v.
        if (a.byRef) {
            a.refAddress = &a.v;
            types.push_back(&ffi_type_pointer);
            values.push_back(&a.refAddress);
        } else {
            types.push_back(ffiTypeOf(a.ext));
            values.push_back(&a.v);
        }
    }

    // A procedure keeps ffi_type_void and has no result kind.
    Ext resultExt = Ext::Unsupported;
    ffi_type *resultType = &ffi_type_void;
    if (routine.IsFunction()) {
        resultExt = extOf(routine.Variables()[variables - 1]->SystemType());
        // Short strings and variants can be passed as arguments but are refused as results.
        if (resultExt == Ext::Unsupported || resultExt == Ext::ShortString || resultExt == Ext::VariantValue)
            throw Exception(FormatMessage(u"Result type (%s) not supported", {routine.ResultTypeDecl()}));
        resultType = ffiTypeOf(resultExt);
    }

    // Without an explicit external name, the export is looked up under the routine's own name
    // minus a leading '@': "@Beep" is looked up as "Beep".
    const UString exportName = routine.ExternalName().empty()
                                   ? (routine.Name().starts_with(u"@") ? routine.Name().substr(1) : routine.Name())
                                   : routine.ExternalName();
    // A library that cannot be loaded throws here, before any symbol lookup.
    void *module = moduleHandle(routine.ExternalDll());
    void *fn = dlsym(module, toUtf8(exportName).c_str());
    if (!fn)
        throw Exception(FormatMessage(u"Function %s not found in library %s", {exportName, routine.ExternalDll()}));

    // Every calling convention of the declaration maps to the platform's one ABI.
    ffi_cif cif;
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, unsigned(types.size()), resultType, types.data()) != FFI_OK)
        throw Exception(FormatMessage(u"%d argument values but %d types", {given, int(types.size())}));
    // 32 zeroed bytes aligned to 16 hold any of the result kinds, long double and a widened
    // ffi_arg included.
    alignas(16) unsigned char result[32] = {};
    ffi_call(&cif, FFI_FN(fn), result, values.data());

    if (routine.IsFunction()) {
        // Integer results narrower than a register come back widened to ffi_arg.
        if (resultType->size < sizeof(ffi_arg) && resultType->type != FFI_TYPE_FLOAT) {
            // For example, a Boolean result fills a whole ffi_arg; its low byte is copied to the
            // start of result, so that toVariant reads it as one byte. Float results are left as
            // they are.
            const ffi_arg wide = *reinterpret_cast<ffi_arg *>(result);
            std::memcpy(result, &wide, resultType->size); // little-endian: the low bytes
        }
        // The result is returned before the var arguments are written back.
        m.ReturnOutputArg(toVariant(resultExt, result));
    }

    // Each var argument goes back into the machine's input argument, converted like a result
    // except for the cases below.
    for (int i = 0; i < paramCount; ++i) {
        NativeArg &a = args[size_t(i)];
        if (!a.byRef)
            continue;
        Variant back;
        switch (a.ext) {
        // Char kinds come back as one-character texts. Text kinds read the pointer in v, which the
        // callee may have changed, as a NUL-terminated string.
        case Ext::Char8: back = Variant(ansiDecode(&a.v.u8, 1)); break;
        case Ext::Char16: back = Variant(UString(1, char16_t(a.v.u16))); break;
        case Ext::AnsiText: back = Variant(ansiText(static_cast<char *>(a.v.ptr))); break;
        case Ext::WideText: back = Variant(wideText(static_cast<char16_t *>(a.v.ptr))); break;
        default: back = toVariant(a.ext, &a.v); break;
        }
        // Currency comes back as a float rather than through toVariant: 123456 becomes 12.3456.
        if (a.ext == Ext::Currency)
            back = Variant(double(a.v.i64) / 10000.0);
        m.SetInputArg(i, back);
    }
}

} // namespace tarn
