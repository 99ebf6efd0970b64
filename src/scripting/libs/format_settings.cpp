/*
 * Builds FormatSettings from a Qt locale and keeps the one set the library's routines read.
 * fromQLocale copies the separators, patterns and names from QLocale, turning each Qt pattern into
 * the library's letters with PatternFromQtFormat and then swapping the locale's own separators for
 * the "/" and ":" placeholders. The current settings live in a single heap object behind a mutex:
 * the first read builds it from the system locale, and a later set overwrites its contents instead
 * of replacing it, so references already handed out keep pointing at live data.
 */
#include "scripting/libs/format_settings.h"

#include <QLocale>
#include <QString>

#include <memory>
#include <mutex>

namespace tarn {

namespace {

// Both conversions copy UTF-16 code units one for one, with no re-encoding in either direction.
UString fromQ(const QString &s) { return UString(reinterpret_cast<const char16_t *>(s.utf16()), std::size_t(s.size())); }
QString toQ(const UString &s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }

bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The first character of a pattern that separates its fields (skipping quoted text).
char16_t firstSeparator(const UString &qtFormat, char16_t fallback) {
    // Tracks single-quoted Qt literals so that a quoted dot or dash is not taken as the separator.
    bool quoted = false;
    for (char16_t c : qtFormat) {
        if (c == u'\'') { quoted = !quoted; continue; }
        // Letters, blanks and commas are fields or padding, so the first other character wins:
        // "dd.MM.yyyy" gives '.', "HH:mm:ss" gives ':', and a pattern with none of these gives the
        // fallback.
        if (!quoted && !isAsciiLetter(c) && c != u' ' && c != u',') return c;
    }
    return fallback;
}

// Only the first UTF-16 unit of QLocale's separator text is kept; an empty text gives the
// fallback.
char16_t firstChar(const QString &s, char16_t fallback) { return s.isEmpty() ? fallback : char16_t(s.at(0).unicode()); }

} // namespace

// Walks the Qt pattern one run of equal characters at a time, so "dd.MM.yyyy HH:mm:ss AP" becomes
// "dd.mm.yyyy hh:nn:ss ampm".
UString PatternFromQtFormat(const UString &qt) {
    UString out;
    std::size_t i = 0;
    while (i < qt.size()) {
        const char16_t c = qt[i];
        std::size_t run = 1;
        while (i + run < qt.size() && qt[i + run] == c) ++run;
        if (c == u'\'') {
            // 'text' is literal, '' a single quote
            std::size_t j = i + 1;
            UString lit;
            while (j < qt.size()) {
                if (qt[j] == u'\'') {
                    if (j + 1 < qt.size() && qt[j + 1] == u'\'') { lit.push_back(u'\''); j += 2; continue; }
                    break;
                }
                lit.push_back(qt[j++]);
            }
            // Two quotes in a row outside a literal leave lit empty with j on the second quote, so
            // they become one quoted single quote; an unterminated literal runs to the end and
            // ends the loop.
            if (j == i + 1 && j < qt.size()) lit.assign(1, u'\''); // '' outside quotes
            out.push_back(u'"');
            out += lit;
            out.push_back(u'"');
            // Skips past the closing quote, or past the end when the literal was not closed.
            i = j + 1;
            continue;
        }
        switch (c) {
        // Qt's month letter 'M' becomes the library's 'm'; runs longer than four are cut to four.
        case u'd': out.append(std::min<std::size_t>(run, 4), u'd'); break;
        case u'M': out.append(std::min<std::size_t>(run, 4), u'm'); break;
        // Only a run of exactly two gives a two-digit year; "y", "yyy" and "yyyy" all give "yyyy".
        case u'y': out += run == 2 ? u"yy" : u"yyyy"; break;
        // Both Qt hour letters map to 'h' because the library picks 12- or 24-hour display from an
        // am/pm field in the pattern.
        case u'h': case u'H': out += run >= 2 ? u"hh" : u"h"; break;
        // Qt's minute 'm' becomes 'n', since the library's 'm' means month unless it follows an
        // hour.
        case u'm': out += run >= 2 ? u"nn" : u"n"; break;
        case u's': out += run >= 2 ? u"ss" : u"s"; break;
        // A run of one or two gives "z" and a run of three or more gives "zzz".
        case u'z': out += run >= 3 ? u"zzz" : u"z"; break;
        case u'A': case u'a':
            out += u"ampm";
            // "AP" / "ap": the P is part of the marker
            if (i + run < qt.size() && (qt[i + run] == u'P' || qt[i + run] == u'p')) ++run;
            break;
        case u't':
            // time zone: not part of the library's patterns
            break;
        // Other letters are wrapped in double quotes so FormatDateTime copies them instead of
        // reading them as fields; other characters pass through as they are.
        default:
            if (isAsciiLetter(c)) {
                out.push_back(u'"');
                out.append(run, c);
                out.push_back(u'"');
            } else {
                out.append(run, c);
            }
        }
        i += run;
    }
    // Dropping the zone can leave blanks at either end or two in a row.
    while (!out.empty() && out.back() == u' ') out.pop_back();
    while (!out.empty() && out.front() == u' ') out.erase(out.begin());
    // For example "HH:mm t" becomes "hh:nn " after the zone is dropped, and the trim above then
    // makes it "hh:nn".
    for (std::size_t at; (at = out.find(u"  ")) != UString::npos;) out.erase(at, 1);
    return out;
}

namespace {

// The date separator comes from the short date pattern and the time separator from the long time
// pattern, each read before conversion.
FormatSettings fromQLocale(const QLocale &loc) {
    FormatSettings s;
    s.LocaleName = fromQ(loc.name());
    s.DecimalSeparator = firstChar(loc.decimalPoint(), u'.');
    s.ThousandSeparator = firstChar(loc.groupSeparator(), u',');
    const UString shortDate = fromQ(loc.dateFormat(QLocale::ShortFormat));
    const UString longTime = fromQ(loc.timeFormat(QLocale::LongFormat));
    s.DateSeparator = firstSeparator(shortDate, u'/');
    s.TimeSeparator = firstSeparator(longTime, u':');
    // Separators in the patterns become "/" and ":" so that they follow the settings.
    auto withPlaceholders = [&](UString p) {
        bool quoted = false;
        for (char16_t &c : p) {
            // Quoted text is skipped by toggling on the double quotes that PatternFromQtFormat
            // writes, so a literal dot stays a dot; e.g. with '.' as DateSeparator "dd.mm.yy"
            // becomes "dd/mm/yy".
            if (c == u'"') quoted = !quoted;
            else if (!quoted && c == s.DateSeparator && c != u':') c = u'/';
            else if (!quoted && c == s.TimeSeparator && c != u'/') c = u':';
        }
        return p;
    };
    s.ShortDateFormat = withPlaceholders(PatternFromQtFormat(shortDate));
    // The long date pattern keeps the locale's own punctuation, with no placeholders.
    s.LongDateFormat = PatternFromQtFormat(fromQ(loc.dateFormat(QLocale::LongFormat)));
    s.ShortTimeFormat = withPlaceholders(PatternFromQtFormat(fromQ(loc.timeFormat(QLocale::ShortFormat))));
    s.LongTimeFormat = withPlaceholders(PatternFromQtFormat(longTime));
    // An empty AM, PM or currency text from the locale leaves the default value in place.
    if (!loc.amText().isEmpty()) s.TimeAMString = fromQ(loc.amText());
    if (!loc.pmText().isEmpty()) s.TimePMString = fromQ(loc.pmText());
    if (!loc.currencySymbol().isEmpty()) s.CurrencyString = fromQ(loc.currencySymbol());
    for (int m = 1; m <= 12; ++m) {
        s.ShortMonthNames[m - 1] = fromQ(loc.monthName(m, QLocale::ShortFormat));
        s.LongMonthNames[m - 1] = fromQ(loc.monthName(m, QLocale::LongFormat));
    }
    for (int d = 0; d < 7; ++d) {
        const int qtDay = d == 0 ? 7 : d; // Qt counts Monday as 1, Sunday as 7
        s.ShortDayNames[d] = fromQ(loc.dayName(qtDay, QLocale::ShortFormat));
        s.LongDayNames[d] = fromQ(loc.dayName(qtDay, QLocale::LongFormat));
    }
    return s;
}

} // namespace

// Empty, "C" and "POSIX" short-circuit to Classic(); any other name that QLocale resolves to the C
// language does too.
FormatSettings FormatSettings::FromLocaleName(const UString &name) {
    if (name.empty() || name == u"C" || name == u"POSIX") return Classic();
    const QLocale loc(toQ(name));
    if (loc.language() == QLocale::C) return Classic();
    return fromQLocale(loc);
}

FormatSettings FormatSettings::FromSystem() {
    // The system locale answers per category (LC_NUMERIC for numbers, LC_TIME for dates).
    const QLocale sys = QLocale::system();
    if (sys.language() == QLocale::C) return Classic();
    return fromQLocale(sys);
}

namespace {
// Guards both the lazy creation in CurrentFormatSettings and the overwrite in
// SetCurrentFormatSettings.
std::mutex gSettingsLock;
std::unique_ptr<FormatSettings> gSettings;
} // namespace

// The reference is returned after the lock is released; the object's address stays fixed after its
// first creation because setting assigns into it.
const FormatSettings &CurrentFormatSettings() {
    std::lock_guard<std::mutex> lock(gSettingsLock);
    if (!gSettings) gSettings = std::make_unique<FormatSettings>(FormatSettings::FromSystem());
    return *gSettings;
}

// Whichever runs first, this or a read, creates the object; every later call only assigns into it.
void SetCurrentFormatSettings(FormatSettings settings) {
    std::lock_guard<std::mutex> lock(gSettingsLock);
    // Keep the old object alive for references handed out before: replace its contents.
    if (!gSettings) gSettings = std::make_unique<FormatSettings>(std::move(settings));
    else *gSettings = std::move(settings);
}

} // namespace tarn
