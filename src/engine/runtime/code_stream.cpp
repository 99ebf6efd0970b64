// Writing and reading the compiled-code stream of a script.
//
// Layout, little-endian; strings are UTF-16 code units without terminator, their lengths
// counted in code units:
//
//   header (92 bytes)   0 signature (25 units: "atPascal Executable File" U+001A)
//                      50 version (4)   51 padding
//                      52 implicit class records   56 used-unit records
//                      60 size of the script information block   64 reserved (28 zero bytes)
//   class records       28 bytes each: registry position, element index, element is method
//                       (1 byte + 3 padding), lengths of class name and element name,
//                       element class index, length of element class name; then the 3 strings
//   used-unit records   12 bytes each: name length, is default, is script, 2 padding,
//                       declaration position; then the name
//   script information  the block described below (absent when its size is 0)
//   instructions        to the end, 32 bytes each: lengths of vString and vString2, OpCode,
//                       vByte, vSmallInt, vDebugInfo (packed line/column), vInteger, vInteger1,
//                       overlay low half (vInteger2), high half (vInteger3); then the 2 strings
//
// The script information block is our own format; it restores every published property:
//
//   u32 marker "TSI1"
//   str MainRoutineName, ScriptClassName, FormResource, UnitName   u8 Behavior
//   i32 global count, then the globals as variables (below)
//   i32 routine count, then per routine:
//       str Name   u8 IsFunction   i32 ArgCount   i32 ByRefArgMask   i32 ResultIndex
//       u8 CallingConvention   str ExternalDll, ExternalName, ResultTypeDecl, ResultClassName
//       u8 Visibility   i32 index of the declaration instruction (-1 none)
//       i32 variable count, then the variables
//   variable: str VarName   i32 DeclarationSourcePos   i32 ArgIndex   u8 Modifier   u8 Global
//             str TypeDecl, DeclaredClassName   i32 SystemType   u8 Visibility
//   (str = i32 length in code units, then the units)
#include "engine/runtime/code_stream.h"

#include "engine/runtime/code_verifier.h"
#include "engine/runtime/errors.h"
#include "engine/runtime/script.h"
#include "engine/runtime/script_info.h"
#include "engine/runtime/scripter_link.h"
#include "engine/runtime/virtual_machine.h"

#include <fstream>
#include <istream>
#include <ostream>
#include <unordered_map>

namespace tarn {

// The array holds one more unit than is written, for the literal's terminator; only the first
// kCodeStreamSignatureUnits units go into the header and are compared on load.
const char16_t kCodeStreamSignature[kCodeStreamSignatureUnits + 1] = u"atPascal Executable File\x1A";

namespace {

constexpr std::uint32_t kInfoMarker = 0x31495354; // "TSI1"
constexpr std::size_t kClassRecordBytes = 28;
constexpr std::size_t kUnitRecordBytes = 12;
constexpr std::size_t kInstructionBytes = 32;
// Smallest encodings of a variable and a routine (all strings empty).
constexpr std::size_t kVariableBytes = 4 + 4 + 4 + 1 + 1 + 4 + 4 + 4 + 1;
// Counts the fixed fields of a routine with all four strings and its name empty:
// 4+1+4+4+4+1+16+1+4+4 = 43 bytes; a variable likewise comes to 27 bytes. Count() uses these
// minimums to bound record counts against the bytes left.
constexpr std::size_t kRoutineBytes = 4 + 1 + 4 + 4 + 4 + 1 + 4 * 4 + 1 + 4 + 4;
// Compiled code larger than this is not code this engine wrote.
constexpr std::size_t kMaxStreamBytes = 256u << 20;

// Uses the engine exception's own message when it is one, otherwise converts the standard what()
// text from UTF-8, so both kinds can be wrapped into one report.
UString messageOf(const std::exception &e)
{
    if (auto *te = dynamic_cast<const Exception *>(&e))
        return te->message();
    return fromUtf8(e.what());
}

// Throws a plain Exception, which LoadCodeFromStream catches and wraps into "Unable to read stream
// (...)" after clearing the script.
[[noreturn]] void corrupt(const char16_t *what)
{
    throw Exception(what);
}

// Accepts byte values 0 through last and rejects anything higher, so a value outside the enum's
// declared range never reaches the cast.
template <class E>
E enumFrom(std::uint8_t v, int last, const char16_t *what)
{
    if (v > last)
        corrupt(what);
    return E(v);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Byte reader and writer

void TatByteReader::Need(std::size_t n) const
{
    // Written as a subtraction so that a huge n cannot wrap pos_ + n around; it relies on pos_
    // never passing size_, which every advance keeps because each one is preceded by Need.
    if (n > size_ - pos_)
        throw Exception(u"Stream read error");
}

void TatByteReader::Skip(std::size_t n)
{
    Need(n);
    pos_ += n;
}

std::uint8_t TatByteReader::U8()
{
    Need(1);
    return data_[pos_++];
}

std::uint16_t TatByteReader::U16()
{
    Need(2);
    // Bytes are combined low first (little-endian); the byte values are promoted to int before the
    // shift, so the high byte is not lost.
    const std::uint16_t v = std::uint16_t(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

std::uint32_t TatByteReader::U32()
{
    Need(4);
    const std::uint32_t v = std::uint32_t(data_[pos_]) | (std::uint32_t(data_[pos_ + 1]) << 8) |
                            (std::uint32_t(data_[pos_ + 2]) << 16) | (std::uint32_t(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
}

// A negative length is rejected before any size arithmetic; the byte check uses units * 2 because
// each UTF-16 unit takes two bytes, low byte first.
UString TatByteReader::Str(std::int32_t units)
{
    if (units < 0)
        corrupt(u"Invalid string length");
    Need(std::size_t(units) * 2);
    UString s(std::size_t(units), u'\0');
    for (std::int32_t i = 0; i < units; ++i)
        s[std::size_t(i)] = char16_t(data_[pos_ + 2 * std::size_t(i)] | (data_[pos_ + 2 * std::size_t(i) + 1] << 8));
    pos_ += std::size_t(units) * 2;
    return s;
}

// Bounds a count by the bytes left: with 100 bytes remaining and a 27-byte minimum record, at most
// 3 records are accepted, so a forged count cannot trigger a huge allocation or a long loop.
std::int32_t TatByteReader::Count(std::size_t minRecordBytes)
{
    const std::int32_t n = I32();
    if (n < 0 || std::size_t(n) > Remaining() / minRecordBytes)
        corrupt(u"Invalid record count");
    return n;
}

void TatByteWriter::U16(std::uint16_t v)
{
    out_.push_back(std::uint8_t(v));
    out_.push_back(std::uint8_t(v >> 8));
}

void TatByteWriter::U32(std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out_.push_back(std::uint8_t(v >> (8 * i)));
}

// Writes only the code units, with no length; the record layouts put the lengths earlier, while
// Str writes a length prefix itself.
void TatByteWriter::Units(UStringView s)
{
    for (char16_t c : s)
        U16(std::uint16_t(c));
}

void TatByteWriter::Str(UStringView s)
{
    I32(std::int32_t(s.size()));
    Units(s);
}

// ---------------------------------------------------------------------------------------
// Writing

namespace {

// Field order must match ReadVariable exactly; the stream carries no tags, so a mismatch shifts
// every later field.
void writeVariable(TatByteWriter &w, const TatVariableInfo &v)
{
    w.Str(v.VarName());
    w.I32(v.DeclarationSourcePos());
    w.I32(v.ArgIndex());
    w.U8(std::uint8_t(v.Modifier()));
    w.U8(v.Global() ? 1 : 0);
    w.Str(v.TypeDecl());
    w.Str(v.DeclaredClassName());
    w.I32(v.SystemType());
    w.U8(std::uint8_t(v.Visibility()));
}

// Same order as ReadScriptInfo, which also requires the block to be consumed exactly.
void writeScriptInfo(TatByteWriter &w, const TatScriptInfo &info,
                     const std::unordered_map<const TSimplifiedCode *, int> &indexOf)
{
    w.U32(kInfoMarker);
    w.Str(info.MainRoutineName());
    w.Str(info.ScriptClassName());
    w.Str(info.FormResource());
    w.Str(info.UnitName());
    w.U8(std::uint8_t(info.Behavior()));
    w.I32(info.Globals().Count());
    for (const auto &g : info.Globals())
        writeVariable(w, *g);
    w.I32(info.Routines().Count());
    for (const auto &r : info.Routines()) {
        w.Str(r->Name());
        w.U8(r->IsFunction() ? 1 : 0);
        w.I32(r->ArgCount());
        w.I32(r->ByRefArgMask());
        w.I32(r->ResultIndex());
        w.U8(std::uint8_t(r->CallingConvention()));
        w.Str(r->ExternalDll());
        w.Str(r->ExternalName());
        w.Str(r->ResultTypeDecl());
        w.Str(r->ResultClassName());
        w.U8(std::uint8_t(r->Visibility()));
        // A routine whose declaration instruction is not in the current instruction list is
        // written as -1, which the reader turns back into no declaration.
        auto it = indexOf.find(r->DeclarationInstruction());
        w.I32(it == indexOf.end() ? -1 : it->second);
        w.I32(r->Variables().Count());
        for (const auto &v : r->Variables())
            writeVariable(w, *v);
    }
}

} // namespace

void TatScript::WriteCodeStream()
{
    try {
        // Runs before the instruction list is walked, so both the index map and the records
        // written come from the list as it stands after this call.
        ExpandDebugInfo(false);
        // Maps each instruction to its position in the list so routine declarations can be stored
        // as indexes instead of pointers.
        std::unordered_map<const TSimplifiedCode *, int> indexOf;
        int n = 0;
        for (const TSimplifiedCode *c = FFirstInstruction; c; c = c->Next)
            indexOf.emplace(c, n++);

        // The information block is built in its own buffer first because the header needs its byte
        // size before the block is written.
        TBytes info;
        TatByteWriter iw(info);
        writeScriptInfo(iw, FScriptInfo, indexOf);

        std::vector<TatImplicitClassRecord> classes;
        // Without a scripter no class records are written and the header count is 0.
        if (FScripter)
            FScripter->GetImplicitClassRecords(classes);

        TBytes out;
        // Only a capacity estimate (header, info block and about 48 bytes per instruction); the
        // buffer grows past it if needed.
        out.reserve(kCodeStreamHeaderSize + info.size() + std::size_t(n) * 48);
        TatByteWriter w(out);
        // Header bytes: 25 units take bytes 0-49, version at 50, padding at 51, the three counts
        // at 52, 56 and 60, then 28 zero bytes, ending at 92.
        w.Units(UStringView(kCodeStreamSignature, kCodeStreamSignatureUnits));
        w.U8(kCodeStreamVersion);
        w.U8(0);
        w.I32(std::int32_t(classes.size()));
        w.I32(FUsedUnits.Count());
        w.I32(std::int32_t(info.size()));
        w.Zero(28);
        // Each class record's fixed part is 4+4+1+3+4+4+4+4 = 28 bytes, with the three strings'
        // units following it.
        for (const auto &c : classes) {
            w.I32(c.ClassIndex);
            w.I32(c.ElementIndex);
            w.U8(c.ElementIsMethod ? 1 : 0);
            w.Zero(3);
            w.I32(std::int32_t(c.ClassName.size()));
            w.I32(std::int32_t(c.ElementName.size()));
            w.I32(c.ElementClassIndex);
            w.I32(std::int32_t(c.ElementClassName.size()));
            w.Units(c.ClassName);
            w.Units(c.ElementName);
            w.Units(c.ElementClassName);
        }
        // Each unit record's fixed part is 4+1+1+2+4 = 12 bytes, followed by the unit name's
        // units.
        for (const auto &u : FUsedUnits) {
            w.I32(std::int32_t(u.UnitName.size()));
            w.U8(u.IsDefault ? 1 : 0);
            w.U8(u.IsScript ? 1 : 0);
            w.Zero(2);
            w.I32(u.DeclSourcePos);
            w.Units(u.UnitName);
        }
        w.Bytes(info);
        // Each instruction's fixed part is 4+4+1+1+2+4+4+4+4+4 = 32 bytes, followed by the units
        // of both strings.
        for (const TSimplifiedCode *c = FFirstInstruction; c; c = c->Next) {
            w.I32(std::int32_t(c->vString.size()));
            w.I32(std::int32_t(c->vString2.size()));
            w.U8(std::uint8_t(c->OpCode));
            w.U8(c->vByte);
            w.U16(std::uint16_t(c->vSmallInt));
            w.U32(c->vDebugInfo);
            w.I32(c->vInteger);
            w.I32(c->vInteger1);
            // The overlay as two halves, low first, whatever view wrote it.
            const std::uint64_t overlay = std::uint64_t(c->vInt64);
            w.U32(std::uint32_t(overlay));
            w.U32(std::uint32_t(overlay >> 32));
            w.Units(c->vString);
            w.Units(c->vString2);
        }
        // FCodeStream is replaced only once every part was written; when anything throws, the old
        // stream stays as it was.
        FCodeStream.swap(out);
    } catch (const std::exception &e) {
        throw EatInternalError(FormatMessage(u"Unable to write stream (%s)", {messageOf(e)}));
    }
}

void TatScript::SaveCodeToStream(TBytes &out)
{
    // Compiles on demand, then hands out a copy of the cached stream rather than writing a new
    // one.
    if (!FCompiled)
        Compile();
    out = FCodeStream;
}

void TatScript::SaveCodeToStream(std::ostream &out)
{
    TBytes bytes;
    SaveCodeToStream(bytes);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    // Covers any failed write, since the stream state is tested after the single write call.
    if (!out)
        throw EatInternalError(u"Unable to write stream (Stream write error)");
}

void TatScript::SaveCodeToFile(const UString &fileName)
{
    // Compile errors keep their own report; only the file part becomes "Unable to save".
    TBytes bytes;
    SaveCodeToStream(bytes);
    // Each later step runs only while the stream is still good, so a failure to open, to write or
    // to close all end at the single check below.
    std::ofstream file(toUtf8(fileName), std::ios::binary | std::ios::trunc);
    if (file)
        file.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    if (file)
        file.close();
    if (!file)
        throw EatInternalError(FormatMessage(u"Unable to save file %s", {fileName}));
}

// ---------------------------------------------------------------------------------------
// Reading

class TatCodeStreamReader {
public:
    // data_ is kept beside the reader so the information block can get a second reader bounded to
    // exactly its own bytes.
    TatCodeStreamReader(TatScript &script, const std::uint8_t *data, std::size_t size)
        : s_(script), r_(data, size), data_(data)
    {
    }

    // The order follows the layout; FinishScriptInfo must come after the instructions because it
    // turns the declaration indexes collected by ReadScriptInfo into pointers into that table.
    void Read()
    {
        ReadHeader();
        // The class references are collected here and checked only after the unit records and the
        // information block have been read.
        TatClassRefs classRefs(&s_);
        for (std::int32_t i = 0; i < classCount_; ++i) {
            const std::int32_t classIndex = r_.I32();
            const std::int32_t elementIndex = r_.I32();
            const bool isMethod = r_.U8() != 0;
            r_.Skip(3);
            const std::int32_t classLen = r_.I32();
            const std::int32_t elementLen = r_.I32();
            const std::int32_t elementClassIndex = r_.I32();
            const std::int32_t elementClassLen = r_.I32();
            UString className = r_.Str(classLen);
            UString elementName = r_.Str(elementLen);
            UString elementClassName = r_.Str(elementClassLen);
            classRefs.Add(classIndex, elementIndex, elementClassIndex, isMethod, className, elementName,
                          elementClassName);
        }
        for (std::int32_t i = 0; i < unitCount_; ++i) {
            const std::int32_t len = r_.I32();
            TatUsedUnitItem &u = s_.FUsedUnits.Add();
            u.IsDefault = r_.U8() != 0;
            u.IsScript = r_.U8() != 0;
            r_.Skip(2);
            u.DeclSourcePos = r_.I32();
            u.UnitName = r_.Str(len);
        }
        if (infoSize_ > 0) {
            // The header's check saw the whole rest; the records above have used part of it.
            r_.Need(std::size_t(infoSize_));
            // The sub-reader ends at the block's end, so the information parser cannot run into
            // the instructions, and ReadScriptInfo demands it consume every byte.
            TatByteReader info(data_ + r_.Position(), std::size_t(infoSize_));
            ReadScriptInfo(info);
            r_.Skip(std::size_t(infoSize_));
        }
        for (const auto &ref : classRefs)
            ref->CheckLoaded();

        // A single trailing byte is tolerated (position < size - 1), as the format allows.
        std::vector<TSimplifiedCode *> table;
        // The bytes left divided by 32 is an upper bound on the number of records.
        table.reserve(r_.Remaining() / kInstructionBytes);
        // With 1 byte left the loop ends and that byte is ignored; with 2 to 31 bytes left,
        // Need(32) throws instead.
        while (r_.Position() + 1 < r_.Size()) {
            r_.Need(kInstructionBytes);
            const std::int32_t len1 = r_.I32();
            const std::int32_t len2 = r_.I32();
            const std::uint8_t op = r_.U8();
            // The opcode is checked before a record is allocated or the byte is cast to
            // TInstruction.
            if (!IsValidInstruction(op))
                throw Exception(FormatMessage(u"Invalid instruction code %d", {int(op)}));
            TSimplifiedCode *c = s_.AppendInstruction(TInstruction(op));
            c->vByte = r_.U8();
            c->vSmallInt = std::int16_t(r_.U16());
            c->vDebugInfo = r_.U32();
            c->vInteger = r_.I32();
            c->vInteger1 = r_.I32();
            const std::uint64_t low = r_.U32();
            const std::uint64_t high = r_.U32();
            // Rebuilds the 64-bit overlay from its two halves, low first, as WriteCodeStream split
            // it.
            c->vInt64 = std::int64_t(low | (high << 32));
            c->vString = r_.Str(len1);
            c->vString2 = r_.Str(len2);
            table.push_back(c);
        }

        // Libraries are loaded only once every record has been read, in the stream's unit order.
        for (const auto &u : s_.FUsedUnits)
            s_.LoadLibrary(u.UnitName, u.IsDefault);

        // Marks the script as compiled so it is not recompiled, while addressing is left unsolved.
        s_.FSolvedAddressing = false;
        s_.FCompiled = s_.FSilentCompiled = s_.FExpandedDebugInfo = true;
        FinishScriptInfo(table);
        // Runs inside LoadCodeFromStream's try, so a verification failure also clears the
        // half-loaded script.
        VerifyCompiledCode(table, s_.FScriptInfo);
    }

private:
    void ReadHeader()
    {
        // Checks all 92 header bytes up front, so none of the header reads below can fail partway.
        r_.Need(kCodeStreamHeaderSize);
        for (std::size_t i = 0; i < kCodeStreamSignatureUnits; ++i)
            if (r_.U16() != std::uint16_t(kCodeStreamSignature[i]))
                throw EatInternalError(u"Invalid executable file signature");
        const int version = r_.U8();
        if (version != kCodeStreamVersion)
            throw EatInternalError(FormatMessage(u"%d not is a valid executable file version, expected %d",
                                                 {version, int(kCodeStreamVersion)}));
        r_.Skip(1);
        classCount_ = r_.I32();
        unitCount_ = r_.I32();
        infoSize_ = r_.I32();
        r_.Skip(28);
        // Each count is bounded separately by all bytes after the header: with 100 bytes left, at
        // most 3 class records and 8 unit records pass.
        const std::size_t rest = r_.Remaining();
        if (classCount_ < 0 || std::size_t(classCount_) > rest / kClassRecordBytes)
            corrupt(u"Invalid class record count");
        if (unitCount_ < 0 || std::size_t(unitCount_) > rest / kUnitRecordBytes)
            corrupt(u"Invalid unit record count");
        if (infoSize_ < 0 || std::size_t(infoSize_) > rest)
            corrupt(u"Invalid script information size");
    }

    void ReadVariable(TatByteReader &r, TatVariableInfo &v)
    {
        // The length is read first, then that many units, mirroring Str in writeVariable.
        v.SetVarName(r.Str(r.I32()));
        v.SetDeclarationSourcePos(r.I32());
        v.SetArgIndex(r.I32());
        v.SetModifier(enumFrom<TatArgumentModifier>(r.U8(), moVar, u"Invalid variable modifier"));
        v.SetGlobal(r.U8() != 0);
        const UString typeDecl = r.Str(r.I32());
        const UString className = r.Str(r.I32());
        // The declared class is looked up again by name: indexes differ between scripters.
        v.SetTypeFromString(typeDecl);
        if (!className.empty() && s_.Scripter())
            v.SetDeclaredClass(s_.Scripter()->FindClass(className));
        v.SetSystemType(r.I32());
        v.SetVisibility(enumFrom<TatVariableVisibility>(r.U8(), vvPrivate, u"Invalid variable visibility"));
    }

    void ReadScriptInfo(TatByteReader &r)
    {
        if (r.U32() != kInfoMarker)
            corrupt(u"Invalid script information");
        TatScriptInfo &info = s_.FScriptInfo;
        // Held in a member and applied in FinishScriptInfo, after the routine table is complete.
        mainRoutineName_ = r.Str(r.I32());
        info.SetScriptClassName(r.Str(r.I32()));
        info.SetFormResource(r.Str(r.I32()));
        info.SetUnitName(r.Str(r.I32()));
        info.SetBehavior(enumFrom<TatScriptBehavior>(r.U8(), sbForm, u"Invalid script behavior"));
        // Counts are checked against the block's remaining bytes using the 27- and 43-byte
        // minimums.
        const std::int32_t globals = r.Count(kVariableBytes);
        for (std::int32_t i = 0; i < globals; ++i)
            ReadVariable(r, *info.Globals().Add());
        const std::int32_t routines = r.Count(kRoutineBytes);
        for (std::int32_t i = 0; i < routines; ++i) {
            TatRoutineInfo *routine = info.Routines().Add();
            routine->SetName(r.Str(r.I32()));
            routine->SetIsFunction(r.U8() != 0);
            routine->SetArgCount(r.I32());
            routine->SetByRefArgMask(r.I32());
            routine->SetResultIndex(r.I32());
            routine->SetCallingConvention(
                enumFrom<TatCallingConvention>(r.U8(), ccSafeCall, u"Invalid calling convention"));
            routine->SetExternalDll(r.Str(r.I32()));
            routine->SetExternalName(r.Str(r.I32()));
            routine->SetResultTypeDecl(r.Str(r.I32()));
            routine->SetResultClassName(r.Str(r.I32()));
            routine->SetVisibility(enumFrom<TatRoutineVisibility>(r.U8(), rvPrivate, u"Invalid routine visibility"));
            // Indexes are kept in routine order; FinishScriptInfo reads them back by the same
            // position once the instruction table exists.
            declarations_.push_back(r.I32());
            const std::int32_t vars = r.Count(kVariableBytes);
            for (std::int32_t k = 0; k < vars; ++k)
                ReadVariable(r, *routine->Variables().Add());
            // The argument count must lie between 0 and the number of variables read for the
            // routine.
            if (routine->ArgCount() < 0 || routine->ArgCount() > vars)
                corrupt(u"Invalid routine argument count");
        }
        if (r.Remaining() != 0)
            corrupt(u"Invalid script information");
    }

    void FinishScriptInfo(const std::vector<TSimplifiedCode *> &table)
    {
        TatScriptInfo &info = s_.FScriptInfo;
        for (int i = 0; i < info.Routines().Count(); ++i) {
            const std::int32_t at = declarations_[size_t(i)];
            // -1 means no declaration instruction; any other value must be a valid index into the
            // table, e.g. 0 to 9 for ten instructions.
            if (at < -1 || at >= std::int32_t(table.size()))
                corrupt(u"Invalid routine declaration");
            info.Routines()[i]->SetDeclarationInstruction(at < 0 ? nullptr : table[size_t(at)]);
        }
        info.SetMainRoutineName(mainRoutineName_);
        // The code size is the number of instruction records read.
        info.SetCodeSize(int(table.size()));
        // Only routines naming an external library are prepared.
        for (const auto &routine : info.Routines())
            if (!routine->ExternalDll().empty())
                routine->PrepareExternalClass();
    }

    TatScript &s_;
    TatByteReader r_;
    const std::uint8_t *data_;
    std::int32_t classCount_ = 0;
    std::int32_t unitCount_ = 0;
    std::int32_t infoSize_ = 0;
    UString mainRoutineName_;
    std::vector<std::int32_t> declarations_;
};

// Loading is refused while the machine runs; the script is cleared and the scripter told before
// any byte is parsed.
void TatScript::LoadCodeFromStream(const std::uint8_t *data, std::size_t size)
{
    RequireMachine();
    if (FVirtualMachine->Running())
        throw EatScripterFatal(u"Cannot load code from stream while script is running.");
    Clear();
    if (FScripter)
        FScripter->BeforeLoadCode(*this);
    // Errors from the cleanup are swallowed so the load's own exception is the one that
    // propagates.
    auto clearAfterFailure = [this] {
        // A half-read script must not look runnable.
        try {
            Clear();
        } catch (...) {
        }
    };
    try {
        TatCodeStreamReader(*this, data, size).Read();
    } catch (const EatInternalError &) {
        clearAfterFailure();
        throw;
    } catch (const std::exception &e) {
        clearAfterFailure();
        throw EatInternalError(FormatMessage(u"Unable to read stream (%s)", {messageOf(e)}));
    }
    // Rebuilds FCodeStream from the loaded state; with FCompiled set, a later SaveCodeToStream
    // returns it without compiling.
    WriteCodeStream();
    // Registry indexes in the stream may not match this scripter: bind members by name.
    FVirtualMachine->SetFastSolving(false);
}

void TatScript::LoadCodeFromStream(std::istream &in)
{
    TBytes bytes;
    // Reads in 64 KiB chunks; gcount gives the size of the last, partial chunk before end of file.
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        const std::size_t got = std::size_t(in.gcount());
        // The 256 MiB limit is checked before each chunk is appended, so the buffer never grows
        // past it.
        if (bytes.size() + got > kMaxStreamBytes)
            throw EatInternalError(u"Unable to read stream (Stream too large)");
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    // Reaching end of file ends the loop too; only bad() marks a real read failure.
    if (in.bad())
        throw EatInternalError(u"Unable to read stream (Stream read error)");
    LoadCodeFromStream(bytes);
}

void TatScript::LoadCodeFromFile(const UString &fileName)
{
    // The file name is converted to UTF-8 for the standard file stream.
    std::ifstream file(toUtf8(fileName), std::ios::binary);
    if (!file)
        throw EatInternalError(FormatMessage(u"Unable to read stream (Cannot open file \"%s\")", {fileName}));
    LoadCodeFromStream(file);
}

} // namespace tarn
