/*
 * Defines the script-callable routines of the "uHEXFunction" and "qrvmTBytes" libraries and adds
 * every program library to the process-wide list. Each routine is a plain function taking the VM:
 * it reads its arguments with GetInputArg*, does the work with the codec helpers, and hands back a
 * result with ReturnOutputArg, or writes the changed array back through SetInputArg for SetLength.
 * Byte streams pass in and out through Variant's byte-array conversions. The log and the port are
 * reached only through the global program host pointer, which the program sets with SetProgramHost
 * before scripts run.
 */
#include "scripting/libs/program_libraries.h"

#include "codec/ansi.h"
#include "codec/hex_codec.h"
#include "codec/unicode_encoding.h"
#include "engine/host/classes.h"
#include "engine/host/dll_call.h"
#include "engine/host/scripter_registry.h"
#include "engine/runtime/value_limits.h"
#include "engine/runtime/virtual_machine.h"
#include "scripting/libs/plot_library.h"
#include "scripting/libs/program_host.h"
#include "scripting/libs/sys_strings.h"
#include "scripting/libs/system_library.h"

#include <cstdint>

namespace tarn {

namespace {

using VM = TatVirtualMachine;

// Null until SetProgramHost is called; every routine that uses it checks for null first.
TProgramHost *gProgramHost = nullptr;

// A byte stream argument: a one-dimensional array of values 0..255; anything else (a number,
// a text, an unassigned value) is the variant library's "Invalid argument".
TBytes bytesArg(VM &m, int i) { return m.GetInputArg(i).toBytes(); }
Variant bytesResult(const TBytes &b) { return Variant::fromBytes(b); }

// Fixes the arguments that all of these routines share and passes the library as the proc's data
// pointer; optional is how many trailing arguments may be left out.
void defineMethod(TatClass *cls, TatScripterLibrary *lib, const char16_t *name, int argCount, const char16_t *hint,
                  int optional, TatTypeKind result, void (*fn)(void *, VM &))
{
    cls->DefineMethod(name, argCount, result, nullptr, TMachineProc{fn, lib}, false, optional, hint);
}

// ---- uHEXFunction --------------------------------------------------------------------------

void toHexByte(void *, VM &m)
{
    // The array is converted before the optional arguments are read, so a bad Bytes argument fails
    // first.
    const TBytes bytes = bytesArg(m, 0);
    // InputArgCount tells how many of the two optional arguments the script passed, so absent ones
    // take the defaults below.
    const int n = m.InputArgCount();
    // BCount is read (and so converted) like the original, though the column count is
    // always G_BCount.
    const std::uint8_t bcount = n >= 2 ? std::uint8_t(m.GetInputArgAsInteger(1)) : 16;
    const UString delia = n >= 3 ? m.GetInputArgAsString(2) : UString(u" ");
    // Two digits, the delimiter and at most a line break per byte: a long delimiter must
    // not make a text past the limit.
    CheckTextLength(std::uint64_t(bytes.size()) * (4 + delia.size()));
    // bcount and the delimiter go straight to ToHex_BYTE.
    m.ReturnOutputArg(Variant(ToHex_BYTE(bytes, bcount, delia)));
}

// Hex text of a text's bytes in an encoding: three characters per byte, checked before
// the text is made.
void toHexStr(VM &m, TBytes (*encode)(UStringView))
{
    // The caller picks the encoding by passing one of the ToHexByte_* functions; the hex text
    // always uses a single space between bytes.
    const TBytes bytes = encode(m.GetInputArgAsString(0));
    CheckTextLength(std::uint64_t(bytes.size()) * 3);
    m.ReturnOutputArg(Variant(Bytes_To_HEXStr(bytes, u" ")));
}

// Always returns a Boolean: false when there is no host, when the host reports failure, or when
// the argument conversion or the host throws a std::exception.
void sendToPort(void *, VM &m)
{
    bool ok = false;
    try {
        const TBytes bytes = bytesArg(m, 0);
        if (TProgramHost *h = ProgramHost())
            ok = h->SendData_TO_COMport(bytes);
    } catch (const std::exception &) {
        // The script learns of a failed write from the result only.
        ok = false;
    }
    m.ReturnOutputArg(Variant(ok));
}

// The argument is converted even when no host is set; the line is then dropped.
void toLog(void *, VM &m)
{
    const UString line = m.GetInputArgAsString(0);
    if (TProgramHost *h = ProgramHost())
        h->To_Log(line);
}

// G_BCount is a 16-bit global and is widened to a 32-bit integer for the script.
void getBCount(void *, VM &m) { m.ReturnOutputArg(Variant(std::int32_t(G_BCount))); }
// Keeps the low 16 bits, so 65537 stores 1 and -1 stores 65535.
void setBCount(void *, VM &m) { G_BCount = std::uint16_t(m.GetInputArgAsInteger(0) & 0xFFFF); }

// ---- qrvmTBytes ----------------------------------------------------------------------------

void setLength(void *, VM &m)
{
    // Null or an unassigned variable counts as an empty array; any other value must convert to
    // bytes.
    const Variant current = m.GetInputArg(0);
    TBytes bytes = current.isNull() || current.isEmpty() ? TBytes() : current.toBytes();
    const std::int32_t size = m.GetInputArgAsInteger(1);
    // A negative size is reported as a range check error.
    if (size < 0)
        m.RuntimeError(u"Range check error");
    // The size limit is checked before resize allocates anything, with an element size of 1.
    CheckArraySize(std::uint64_t(size), 1);
    // Growing pads with zero bytes and shrinking cuts from the end, e.g. [1,2,3] with size 5 gives
    // [1,2,3,0,0].
    bytes.resize(std::size_t(size), 0);
    // The result goes back into argument 0, which the SetVarArgs({0}) registration below marks as
    // writable.
    m.SetInputArg(0, bytesResult(bytes));
}

} // namespace

void SetProgramHost(TProgramHost *host) { gProgramHost = host; }
TProgramHost *ProgramHost() { return gProgramHost; }

// ToHex_BYTE takes three arguments, and its last two (BCount and Delia) may be left out.
void TatuHEXFunctionLibrary::Init()
{
    TatClass *c = Scripter().DefineClass(ClassType());
    defineMethod(c, this, u"ToHex_BYTE", 3, u"Bytes: TBytes; BCount: Byte = 16; Delia: string = ' '", 2, tkVariant,
                 toHexByte);
    defineMethod(c, this, u"ToHexStr_ANSI", 1, u"Str: string", 0, tkVariant,
                 [](void *, VM &m) { toHexStr(m, ToHexByte_ANSI); });
    defineMethod(c, this, u"ToHexStr_Unicode", 1, u"Str: string", 0, tkVariant,
                 [](void *, VM &m) { toHexStr(m, ToHexByte_Unicode); });
    defineMethod(c, this, u"ToHexStr_UTF8", 1, u"Str: string", 0, tkVariant,
                 [](void *, VM &m) { toHexStr(m, ToHexByte_UTF8); });
    defineMethod(c, this, u"ToHexByte_ANSI", 1, u"Str: string", 0, tkVariant,
                 [](void *, VM &m) { m.ReturnOutputArg(bytesResult(ToHexByte_ANSI(m.GetInputArgAsString(0)))); });
    defineMethod(c, this, u"ToHexByte_Unicode", 1, u"Str: string", 0, tkVariant,
                 [](void *, VM &m) { m.ReturnOutputArg(bytesResult(ToHexByte_Unicode(m.GetInputArgAsString(0)))); });
    defineMethod(c, this, u"ToHexByte_UTF8", 1, u"Str: string", 0, tkVariant,
                 [](void *, VM &m) { m.ReturnOutputArg(bytesResult(ToHexByte_UTF8(m.GetInputArgAsString(0)))); });
    defineMethod(c, this, u"strToHEXByte", 1, u"HEXStr: string", 0, tkVariant,
                 [](void *, VM &m) { m.ReturnOutputArg(bytesResult(strToHEXByte(m.GetInputArgAsString(0)))); });
    defineMethod(c, this, u"HEXStr_To_ANSIStr", 1, u"HEXStr: string", 0, tkVariant,
                 [](void *, VM &m) { m.ReturnOutputArg(Variant(HEXStr_To_ANSIStr(m.GetInputArgAsString(0)))); });
    defineMethod(c, this, u"HEXStr_To_UnicodeStr", 1, u"HEXStr: string", 0, tkVariant,
                 [](void *, VM &m) { m.ReturnOutputArg(Variant(HEXStr_To_UnicodeStr(m.GetInputArgAsString(0)))); });
    defineMethod(c, this, u"HEXStr_To_UTF8Str", 1, u"HEXStr: string", 0, tkVariant,
                 [](void *, VM &m) { m.ReturnOutputArg(Variant(HEXStr_To_UTF8Str(m.GetInputArgAsString(0)))); });
    defineMethod(c, this, u"SendData_TO_COMport_byScript", 1, u"B : TBytes", 0, tkVariant, sendToPort);
    // Exposes the global column count as a read/write integer property, backed by getBCount and
    // setBCount.
    c->DefineProp(u"G_BCount", tkInteger, TMachineProc{getBCount, this}, TMachineProc{setBCount, this});
    defineMethod(c, this, u"To_Log", 1, u"Str: string", 0, tkVariant, toLog);
}

void TatqrvmTBytesLibrary::Init()
{
    TatClass *c = Scripter().DefineClass(ClassType());
    // The hints of the first four name the opposite types; they are kept as they are.
    defineMethod(c, this, u"BytesOf", 1, u"s: TBytes", 0, tkVariant,
                 [](void *, VM &m) { m.ReturnOutputArg(bytesResult(ansiEncode(m.GetInputArgAsString(0)))); });
    defineMethod(c, this, u"widebytesof", 1, u"s: TBytes", 0, tkVariant,
                 [](void *, VM &m) { m.ReturnOutputArg(bytesResult(unicodeEncode(m.GetInputArgAsString(0)))); });
    defineMethod(c, this, u"StringOf", 1, u"s: String", 0, tkVariant,
                 [](void *, VM &m) { m.ReturnOutputArg(Variant(ansiDecode(bytesArg(m, 0)))); });
    defineMethod(c, this, u"WideStringof", 1, u"s: String", 0, tkVariant,
                 [](void *, VM &m) { m.ReturnOutputArg(Variant(unicodeDecode(bytesArg(m, 0)))); });
    // Registered directly rather than through defineMethod, so that SetVarArgs({0}) can be called
    // on the result and SetLength can write back through its first argument.
    c->DefineMethod(u"SetLength", 2, tkNone, nullptr, TMachineProc{setLength, this}, false, 0,
                    u"ABytes: TBytes; Size: Integer")
        ->SetVarArgs({0});
    // The length comes back through syslib::CountValue rather than as a raw size_t.
    defineMethod(c, this, u"BytesLength", 1, u"ABytes: TBytes", 0, tkInteger, [](void *, VM &m) {
        m.ReturnOutputArg(syslib::CountValue(bytesArg(m, 0).size()));
    });
}

// Can run more than once: each step skips a library that is already listed.
void RegisterScriptingLibraries()
{
    // A class is matched by its Class identity, so registering the same library class again does
    // nothing.
    auto add = [](const TatScripterLibraryClass *cls, bool explicitLoad) {
        for (const TatLibraryListItem &item : LibraryList())
            if (item.LibraryClass->Class == cls->Class)
                return;
        RegisterLibraryClass(cls, explicitLoad);
    };
    add(LibraryClassOf<TatSystemLibrary>(), false);
    // "_DLL_" is looked up by library name because it is registered by RegisterDLLLibrary rather
    // than through a library class.
    if (!LibraryList().FindByLibraryName(u"_DLL_"))
        RegisterDLLLibrary();
    add(LibraryClassOf<TatqrvmTBytesLibrary>(), true);
    add(LibraryClassOf<TatuHEXFunctionLibrary>(), true);
    add(LibraryClassOf<TatuPlotFunctionLibrary>(), true);
}

} // namespace tarn
