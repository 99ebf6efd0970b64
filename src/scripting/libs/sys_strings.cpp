/*
 * Implements the system library's string routines on UString: each function converts its Variant
 * arguments to text or host integers, works on a local copy and hands back a new Variant. Case
 * mapping and comparison come in two families. The plain ones use ASCII-only folding and raw
 * code-unit differences. The Ansi ones use Qt with the LocaleName of the current format settings,
 * where the name "C" selects ordinal handling. Positions are 1-based, and lengths and positions go
 * out through CountValue so that very long texts never show as wrapped negative numbers.
 */
#include "scripting/libs/sys_strings.h"

#include "engine/runtime/value_limits.h"
#include "scripting/libs/format_settings.h"

#include <algorithm>
#include <cstdint>

#include <QCollator>
#include <QLocale>
#include <QString>

namespace tarn::syslib {

namespace {

// Both directions copy UTF-16 code units unchanged, so surrogate pairs and unpaired surrogates
// survive a round trip.
QString toQ(const UString &s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }
UString fromQ(const QString &s) { return UString(reinterpret_cast<const char16_t *>(s.utf16()), std::size_t(s.size())); }

// Only a-z and A-Z move, by 32; accented letters and every other code unit stay as they are.
char16_t asciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }
char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// With foldCase, both sides are folded to upper case, so CompareText("a", "_") compares 'A' (65)
// with '_' (95) and returns -30. CompareStr("ab", "abc") runs out of common units and returns the
// length difference, -1.
std::int32_t compareUnits(const UString &a, const UString &b, bool foldCase) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t x = foldCase ? asciiUpper(a[i]) : a[i];
        const char16_t y = foldCase ? asciiUpper(b[i]) : b[i];
        if (x != y) return std::int32_t(x) - std::int32_t(y);
    }
    // Lengths past the Integer range keep at least the sign of their difference.
    const std::int64_t d = std::int64_t(a.size()) - std::int64_t(b.size());
    // Any difference that fits in 32 bits passes through the clamp unchanged.
    return std::int32_t(std::clamp<std::int64_t>(d, INT32_MIN, INT32_MAX));
}

// ansiCompare then tests the language of the resulting locale, not the name, to decide on ordinal
// comparison.
QLocale collationLocale() {
    const UString &name = CurrentFormatSettings().LocaleName;
    return name == u"C" ? QLocale::c() : QLocale(toQ(name));
}

// Collator and QString results carry arbitrary magnitudes; the Ansi compares promise only -1, 0 or
// 1.
std::int32_t sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

Variant ansiCompare(const Variant &s1, const Variant &s2, Qt::CaseSensitivity cs) {
    const UString a = s1.toUString(), b = s2.toUString();
    const QLocale loc = collationLocale();
    if (loc.language() == QLocale::C) {
        // No collation rules: ordinal order, with simple case folding when case is ignored.
        return Variant(sign(QString::compare(toQ(a), toQ(b), cs)));
    }
    QCollator collator(loc);
    collator.setCaseSensitivity(cs);
    // Case sensitivity is set on the collator before comparing, so one collator type serves both
    // Ansi entry points.
    int r = collator.compare(toQ(a), toQ(b));
    // Texts the rules call equal but that differ still need an order when case counts.
    if (r == 0 && cs == Qt::CaseSensitive && a != b) r = compareUnits(a, b, false);
    // The tie-break's code-unit difference is reduced to its sign here like the collator's result.
    return Variant(sign(r));
}

// Every control code and the space count as blank; the non-breaking space (160) does not.
bool isBlank(char16_t c) { return c <= 32; }

// Identifiers are ASCII only; digits are accepted from the second character on, through
// isIdentChar.
bool isIdentStart(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
bool isIdentChar(char16_t c) { return isIdentStart(c) || (c >= u'0' && c <= u'9'); }

} // namespace

Variant UpperCase(const Variant &s) {
    UString t = s.toUString();
    for (char16_t &c : t) c = asciiUpper(c);
    return Variant(std::move(t));
}

Variant LowerCase(const Variant &s) {
    UString t = s.toUString();
    for (char16_t &c : t) c = asciiLower(c);
    return Variant(std::move(t));
}

Variant CompareStr(const Variant &s1, const Variant &s2) {
    return Variant(compareUnits(s1.toUString(), s2.toUString(), false));
}

Variant CompareText(const Variant &s1, const Variant &s2) {
    return Variant(compareUnits(s1.toUString(), s2.toUString(), true));
}

Variant AnsiUpperCase(const Variant &s) {
    const UString t = s.toUString();
    const UString &name = CurrentFormatSettings().LocaleName;
    // The C locale still maps every alphabet; a named locale adds its own rules (Turkish i).
    const QString r = name == u"C" ? toQ(t).toUpper() : QLocale(toQ(name)).toUpper(toQ(t));
    return Variant(fromQ(r));
}

Variant AnsiLowerCase(const Variant &s) {
    const UString t = s.toUString();
    const UString &name = CurrentFormatSettings().LocaleName;
    const QString r = name == u"C" ? toQ(t).toLower() : QLocale(toQ(name)).toLower(toQ(t));
    return Variant(fromQ(r));
}

Variant AnsiCompareStr(const Variant &s1, const Variant &s2) { return ansiCompare(s1, s2, Qt::CaseSensitive); }
Variant AnsiCompareText(const Variant &s1, const Variant &s2) { return ansiCompare(s1, s2, Qt::CaseInsensitive); }

// b and e bracket the kept range: "  ab\t" gives b=2, e=4 and so "ab". An all-blank text ends with
// b == e and yields an empty string.
Variant Trim(const Variant &s) {
    const UString t = s.toUString();
    std::size_t b = 0, e = t.size();
    while (b < e && isBlank(t[b])) ++b;
    while (e > b && isBlank(t[e - 1])) --e;
    return Variant(t.substr(b, e - b));
}

Variant TrimLeft(const Variant &s) {
    const UString t = s.toUString();
    std::size_t b = 0;
    while (b < t.size() && isBlank(t[b])) ++b;
    return Variant(t.substr(b));
}

Variant TrimRight(const Variant &s) {
    const UString t = s.toUString();
    std::size_t e = t.size();
    while (e > 0 && isBlank(t[e - 1])) --e;
    return Variant(t.substr(0, e));
}

Variant IsValidIdent(const Variant &ident) {
    const UString t = ident.toUString();
    // An empty text fails at once, and the loop stops at the first character that is not allowed.
    bool ok = !t.empty() && isIdentStart(t[0]);
    for (std::size_t i = 1; ok && i < t.size(); ++i) ok = isIdentChar(t[i]);
    return Variant(ok);
}

// Copy("Hello", 0, 3) moves the index to 1 and returns "Hel". Copy("Hello", 4, 10) asks substr for
// 10 units from offset 3, and substr stops at the end, giving "lo".
Variant Copy(const Variant &s, const Variant &index, const Variant &count) {
    const UString t = s.toUString();
    std::int64_t i = index.toHostInteger();
    const std::int64_t n = count.toHostInteger();
    // An index before the start reads from the first character; the count is not shortened.
    if (i < 1) i = 1;
    if (n <= 0 || i > std::int64_t(t.size())) return Variant(UString());
    return Variant(t.substr(std::size_t(i - 1), std::size_t(n)));
}

// An index outside 1..length or a count of 0 or less leaves the text as it is. S is still assigned
// the converted text, so a non-string argument comes back as a string. erase stops at the end:
// Delete of "Hello" at 2 with count 99 leaves "H".
void Delete(Variant &s, const Variant &index, const Variant &count) {
    UString t = s.toUString();
    const std::int64_t i = index.toHostInteger();
    const std::int64_t n = count.toHostInteger();
    if (i >= 1 && i <= std::int64_t(t.size()) && n > 0) t.erase(std::size_t(i - 1), std::size_t(n));
    s = Variant(std::move(t));
}

// The index is clamped to 1..length+1, so inserting "X" into "ab" at 99 appends and gives "abX".
// The combined length goes through CheckTextLength before the text grows.
void Insert(const Variant &subStr, Variant &dest, const Variant &index) {
    const UString sub = subStr.toUString();
    UString t = dest.toUString();
    std::int64_t i = index.toHostInteger();
    if (i < 1) i = 1;
    if (i > std::int64_t(t.size()) + 1) i = std::int64_t(t.size()) + 1;
    CheckTextLength(std::uint64_t(t.size()) + sub.size());
    t.insert(std::size_t(i - 1), sub);
    dest = Variant(std::move(t));
}

// An empty substring gives 0, not 1. find is 0-based, so Pos("lo", "Hello") finds offset 3 and
// returns 4.
Variant Pos(const Variant &subStr, const Variant &str) {
    const UString sub = subStr.toUString();
    const UString t = str.toUString();
    if (sub.empty()) return Variant(std::int32_t(0));
    const auto at = t.find(sub);
    return at == UString::npos ? Variant(std::int32_t(0)) : CountValue(at + 1);
}

Variant Length(const Variant &s) { return CountValue(s.toUString().size()); }

// Up to INT32_MAX the value is an Integer; only larger counts switch to Int64.
Variant CountValue(std::size_t n)
{
    if (n <= std::size_t(INT32_MAX))
        return Variant(std::int32_t(n));
    return Variant(std::int64_t(n));
}

// Only the low 16 bits are kept: 65601 & 0xFFFF = 65, so Chr(65601) gives the same character as
// Chr(65).
Variant Chr(const Variant &x) {
    return Variant(UString(1, char16_t(std::uint64_t(x.toHostChar()) & 0xFFFF)));
}

// References are unwrapped first. An empty string, and any kind not handled here, gives 0 rather
// than an error.
Variant Ord(const Variant &x) {
    const Variant &v = x.deref();
    if (v.isIntegerKind()) return Variant(v.toInt64());
    if (v.isBoolean()) return Variant(std::int64_t(v.rawBoolean() ? 1 : 0));
    if (v.isString()) return Variant(std::int64_t(v.rawString().empty() ? 0 : v.rawString()[0]));
    return Variant(std::int64_t(0));
}

} // namespace tarn::syslib
