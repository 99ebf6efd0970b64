/*
 * Holds the constant tables behind the system library's registration: every routine with its hint,
 * argument count, by-reference mask and declared result kind, then the five exception-information
 * properties, then TObject's two methods. Each table is a constexpr array handed out as a span in
 * declaration order, which is the order registration walks. FindSystemRoutine scans the routine
 * table in that same order and returns the first entry whose name matches without regard to ASCII
 * case.
 */
#include "scripting/libs/system_library_table.h"

#include <string_view>

namespace tarn::syslib {

namespace {

// Builds the ByRefMask bit for argument i, counting from zero, so i must stay below 32. For
// example, DecodeDate's ref(1) | ref(2) | ref(3) is 2 | 4 | 8 = 14. That marks Year, Month and Day
// as by reference, while DateTime (bit 0) stays by value.
constexpr std::uint32_t ref(int i) { return 1u << i; }

// The declared kinds are metadata for the compiler and may differ from what the routine
// hands back (AnsiCompareStr is declared string and returns an integer).
constexpr SystemRoutineDef kRoutines[] = {
    // strings
    {u"UpperCase", u"S: string", 1, 0, tkString, nullptr},
    {u"LowerCase", u"S: string", 1, 0, tkString, nullptr},
    {u"CompareStr", u"S1:string;S2:string", 2, 0, tkInteger, nullptr},
    {u"CompareText", u"S1:string;S2:string", 2, 0, tkInteger, nullptr},
    {u"AnsiUpperCase", u"S: string", 1, 0, tkString, nullptr},
    {u"AnsiLowerCase", u"S: string", 1, 0, tkString, nullptr},
    {u"AnsiCompareStr", u"S1:string;S2:string", 2, 0, tkString, nullptr},
    {u"AnsiCompareText", u"S1:string;S2:string", 2, 0, tkString, nullptr},
    {u"Trim", u"S: string", 1, 0, tkString, nullptr},
    {u"TrimLeft", u"S: string", 1, 0, tkString, nullptr},
    {u"TrimRight", u"S: string", 1, 0, tkString, nullptr},
    {u"IsValidIdent", u"Ident: string", 1, 0, tkInteger, nullptr},
    {u"Copy", u"S: string; Index: integer; Count: integer", 3, 0, tkString, nullptr},
    {u"Delete", u"S: string; Index: integer; Count: integer", 3, ref(0), tkString, nullptr},
    {u"Insert", u"SubStr: string; Dest: string; Index: integer", 3, ref(1), tkString, nullptr},
    {u"Pos", u"SubStr: string; Str: string", 2, 0, tkInteger, nullptr},
    {u"Length", u"S: string or array", 1, 0, tkInteger, nullptr},
    {u"Chr", u"X: Byte", 1, 0, tkString, nullptr},
    {u"Ord", u"X: Ordinal", 1, 0, tkInteger, nullptr},
    // number conversion
    {u"IntToStr", u"Value: integer", 1, 0, tkString, nullptr},
    {u"IntToHex", u"Value: integer; Digits: integer", 2, 0, tkString, nullptr},
    {u"StrToInt", u"S: string", 1, 0, tkInteger, nullptr},
    {u"StrToIntDef", u"S: string; Default: integer", 2, 0, tkInteger, nullptr},
    {u"FloatToStr", u"Value: extended", 1, 0, tkString, nullptr},
    {u"FormatFloat", u"Format: string; Value: extended", 2, 0, tkString, nullptr},
    {u"StrToFloat", u"S: string", 1, 0, tkFloat, nullptr},
    {u"Format", u"Format: string; Args: VariantArray", 2, 0, tkString, nullptr},
    {u"VarToStr", u"V: Variant", 1, 0, tkString, nullptr},
    {u"Round", u"X: Real", 1, 0, tkInteger, nullptr},
    {u"Trunc", u"X: Real", 1, 0, tkInteger, nullptr},
    // date and time
    {u"EncodeDate", u"Year: Word; Month: Word; Day: Word", 3, 0, tkFloat, nullptr},
    {u"EncodeTime", u"Hour: Word; Min: Word; Sec: Word; MSec: Word", 4, 0, tkFloat, nullptr},
    {u"DecodeDate", u"DateTime: TDateTime; Year: Word; Month: Word; Day: Word", 4, ref(1) | ref(2) | ref(3), tkInteger, nullptr},
    {u"DecodeTime", u"DateTime: TDateTime; Hour: Word; Min: Word; Sec: Word; MSec: Word", 5,
     ref(1) | ref(2) | ref(3) | ref(4), tkInteger, nullptr},
    {u"DayOfWeek", u"Datetime: TDateTime", 1, 0, tkInteger, nullptr},
    {u"Date", u"", 0, 0, tkFloat, nullptr},
    {u"Time", u"", 0, 0, tkFloat, nullptr},
    {u"Now", u"", 0, 0, tkFloat, nullptr},
    {u"IncMonth", u"DateTime: TDateTime; NumberOfMonths: integer", 2, 0, tkFloat, nullptr},
    {u"IsLeapYear", u"Year: Word", 1, 0, tkInteger, nullptr},
    {u"DateToStr", u"DateTime: TDateTime", 1, 0, tkString, nullptr},
    {u"TimeToStr", u"DateTime: TDateTime", 1, 0, tkString, nullptr},
    {u"DateTimeToStr", u"DateTime: TDateTime", 1, 0, tkString, nullptr},
    {u"StrToDate", u"S: string", 1, 0, tkFloat, nullptr},
    {u"StrToTime", u"S: string", 1, 0, tkFloat, nullptr},
    {u"StrToDateTime", u"S: string", 1, 0, tkFloat, nullptr},
    {u"FormatDateTime", u"Format: string; DateTime: TDateTime", 2, 0, tkFloat, nullptr},
    // maths
    {u"Sin", u"X: extended", 1, 0, tkFloat, nullptr},
    {u"Cos", u"X: extended", 1, 0, tkFloat, nullptr},
    {u"ArcTan", u"X: extended", 1, 0, tkFloat, nullptr},
    {u"Exp", u"X: extended", 1, 0, tkFloat, nullptr},
    {u"Ln", u"X: extended", 1, 0, tkFloat, nullptr},
    {u"Sqrt", u"X: extended", 1, 0, tkFloat, nullptr},
    {u"Sqr", u"X: Real", 1, 0, tkFloat, nullptr},
    {u"Abs", u"X: Real", 1, 0, tkFloat, nullptr},
    {u"Frac", u"X: extended", 1, 0, tkFloat, nullptr},
    {u"Int", u"X: extended", 1, 0, tkInteger, nullptr},
    {u"Odd", u"X: integer", 1, 0, tkEnumeration, nullptr},
    {u"Random", u"", 0, 0, tkFloat, nullptr},
    // ordinals, variants and arrays
    {u"Inc", u"X: Ordinal", 1, ref(0), tkInteger, nullptr},
    {u"Dec", u"X: Ordinal", 1, ref(0), tkInteger, nullptr},
    {u"VarIsNull", u"V: Variant", 1, 0, tkInteger, nullptr},
    {u"High", u"X: VariantArray or Array", 1, 0, tkInteger, nullptr},
    {u"Low", u"X: VariantArray or Array", 1, 0, tkInteger, nullptr},
    {u"VarArrayHighBound", u"A: variant; Dim: integer", 2, 0, tkInteger, nullptr},
    {u"VarArrayLowBound", u"A: variant; Dim: integer", 2, 0, tkInteger, nullptr},
    {u"VarArrayCreate", u"Bounds: VariantArray; AVarType: integer", 2, 0, tkVariant, nullptr},
    {u"SetOf", u"Values: VariantArray", 1, 0, tkSet, nullptr},
    {u"Assigned", u"P: Variant", 1, 0, tkInteger, nullptr},
    // dialogs, errors and engine hooks
    {u"Beep", u"", 0, 0, tkNone, nullptr},
    {u"ShowMessage", u"Msg: string", 1, 0, tkString, nullptr},
    {u"InputQuery", u"ACaption: string; APrompt: string; Value: string", 3, ref(2), tkString, nullptr},
    {u"Raise", u"ExceptionMsg: string", 1, 0, tkNone, nullptr},
    {u"CreateOleObject", u"ClassName: string", 1, 0, tkVariant, nullptr},
    {u"GetActiveOleObject", u"ClassName: string", 1, 0, tkVariant, nullptr},
    {u"Machine", u"", 0, 0, tkClass, nullptr},
    {u"Scripter", u"", 0, 0, tkClass, nullptr},
    {u"Interpret", u"ScriptCode: string", 1, 0, tkNone, nullptr},
    {u"Chdir", u"S: string", 1, 0, tkNone, nullptr},
    // text files
    {u"AssignFile", u"F: File; FileName: string", 2, ref(0), tkClass, u"TFileClass"},
    {u"Reset", u"F: File", 1, 0, tkNone, nullptr},
    {u"Rewrite", u"F: File", 1, 0, tkNone, nullptr},
    {u"Append", u"F: File", 1, 0, tkNone, nullptr},
    {u"CloseFile", u"F: File", 1, 0, tkNone, nullptr},
    {u"Write", u"F: File; Value", 2, 0, tkNone, nullptr},
    {u"WriteLn", u"F: File; Value", 2, 0, tkNone, nullptr},
    {u"ReadLn", u"F: File", 1, 0, tkVariant, nullptr},
    {u"EOF", u"F: File", 1, 0, tkVariant, nullptr},
    {u"FilePos", u"F: File", 1, 0, tkInteger, nullptr},
    {u"FileSize", u"F: File", 1, 0, tkInteger, nullptr},
};

// Each entry carries only a name and a declared kind. The five are registered in this order.
constexpr SystemPropertyDef kProperties[] = {
    {u"LastExceptionMessage", tkString},
    {u"LastExceptionHelpContext", tkInteger},
    {u"LastExceptionClassName", tkString},
    {u"LastExceptionLine", tkInteger},
    {u"LastExceptionCol", tkInteger},
};

// Create is a class method called on the class reference and yields a class-kind value. Free is an
// instance procedure, with tkNone as its result kind.
constexpr RootMethodDef kRootMethods[] = {
    {u"Create", true, tkClass},
    {u"Free", false, tkNone},
};

// Folds only ASCII A to Z, by adding 32 (u'A', 65, becomes u'a', 97). Every other code unit stays
// as it is, so non-ASCII letters that differ only in case do not match.
char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// Case-insensitive equality over UTF-16 code units, one unit at a time, with no normalisation.
bool sameName(std::u16string_view a, std::u16string_view b) {
    // Names of different length can never match. This early exit also keeps the index inside both
    // views in the loop below.
    if (a.size() != b.size()) return false;
    // Each pair is compared after folding. For example, u"uppercase" against u"UpperCase" matches
    // at every position.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    // Reached only when all positions matched; two empty views also compare equal.
    return true;
}

} // namespace

// The spans point at static arrays, so they stay valid for the whole program run.
std::span<const SystemRoutineDef> SystemRoutines() { return kRoutines; }
std::span<const SystemPropertyDef> SystemProperties() { return kProperties; }
std::span<const RootMethodDef> RootClassMethods() { return kRootMethods; }

// Linear scan over the routine table, returning a pointer into the static array. For example,
// u"eof" finds the u"EOF" entry. With two names equal under folding, the earlier entry would win.
const SystemRoutineDef *FindSystemRoutine(const char16_t *name) {
    // A null name is turned away here, before it becomes a string_view; building a string_view
    // from a null pointer is undefined.
    if (!name) return nullptr;
    // Every routine name in the table is non-empty, so an empty name falls through to nullptr.
    for (const SystemRoutineDef &r : kRoutines)
        if (sameName(r.Name, name)) return &r;
    // Reached when no entry matched.
    return nullptr;
}

} // namespace tarn::syslib
