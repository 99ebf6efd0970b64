/*
 * Implements the script date-time routines on a double that counts days from 1899-12-30 (day 0),
 * with the time of day as the fractional part. Calendar dates go to day numbers through
 * daysFromCivil and come back through civilFromDays, shifted by kDay0FromUnix; TryEncodeDate and
 * TryEncodeTime validate the parts, and DecodeDateTime splits a value back into DateParts.
 * Formatting walks a pattern in formatInto, taking names, separators and nested patterns from the
 * FormatSettings passed in. Parsing uses a small Scanner and picks the field order from
 * ShortDateFormat. The script-facing routines at the end convert Variants and use
 * CurrentFormatSettings.
 */
#include "scripting/libs/sys_datetime.h"

#include "scripting/libs/sys_errors.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

namespace tarn::syslib {

namespace {

// Milliseconds in one day, the scale between a time fraction and clock parts.
constexpr long long kMsPerDay = 86400000;
constexpr long long kDay0FromUnix = 25569; // 1899-12-30 lies 25569 days before 1970-01-01
const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Adds the leap day only to February of a leap year.
int monthLength(int year, int month) { return kMonthDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0); }

// Counts years from March so the leap day falls at the end of the year, then works in 400-year
// eras of 146097 days; e.g. 1970-01-01 gives y=1969, doy=306, doe=135080, era=4, and
// 4*146097+135080-719468 = 0.
long long daysFromCivil(long long y, long long m, long long d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Reverses daysFromCivil: it rebases to 0000-03-01, finds the era, the year of the era and the day
// of that year, and then maps the March-based month back to 1..12.
void civilFromDays(long long z, int &y, int &m, int &d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// Day 1 January 0001 and 31 December 9999 in date-time days.
constexpr double kMinDate = -693593.0;
// Values at or past this day decode to an empty DateParts.
constexpr double kMaxDate = 2958466.0; // exclusive

// Pads the magnitude, then adds the sign: number(-5, 2) gives "-05" and number(7, 3) gives "007".
UString number(long long v, int minDigits) {
    UString s = fromLatin1(std::to_string(v < 0 ? -v : v));
    if (int(s.size()) < minDigits) s.insert(0, std::size_t(minDigits) - s.size(), u'0');
    if (v < 0) s.insert(s.begin(), u'-');
    return s;
}

// Upper-cases ASCII letters only, so pattern letters match without regard to case.
char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

bool startsWithNoCase(UStringView s, std::size_t at, UStringView word) {
    if (at + word.size() > s.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (upper(s[at + k]) != upper(word[k])) return false;
    return true;
}

// Checked once for the whole pattern, so an am/pm field anywhere, even after the hour, switches
// every 'h' to 12-hour display; quoted text is skipped.
bool usesTwelveHours(UStringView f) {
    char16_t quote = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (quote) {
            if (f[i] == quote) quote = 0;
            continue;
        }
        if (f[i] == u'"' || f[i] == u'\'') quote = f[i];
        else if (startsWithNoCase(f, i, u"am/pm") || startsWithNoCase(f, i, u"a/p") || startsWithNoCase(f, i, u"ampm"))
            return true;
    }
    return false;
}

// Appends to out instead of returning, so the 'c', 'ddddd' and 't' fields can recurse into
// settings patterns and write into the same text.
void formatInto(UString &out, UStringView f, const DateParts &p, double value, const FormatSettings &fs, int depth) {
    if (depth > 2) return; // a settings pattern that names itself must not recurse forever
    const bool twelve = usesTwelveHours(f);
    // Remembers the last field letter so that 'm' right after an hour reads as minutes.
    char16_t lastToken = 0;
    std::size_t i = 0;
    // Counts same-letter characters from i, case-insensitively, without advancing i.
    auto run = [&](char16_t c) {
        std::size_t n = 0;
        while (i + n < f.size() && upper(f[i + n]) == c) ++n;
        return n;
    };
    while (i < f.size()) {
        const char16_t c = f[i];
        const char16_t u = upper(c);
        // Either quote character starts a literal copied without its quotes; an unclosed literal
        // runs to the end of the pattern.
        if (c == u'"' || c == u'\'') {
            const std::size_t end = f.find(c, i + 1);
            const std::size_t stop = end == UStringView::npos ? f.size() : end;
            out.append(f.substr(i + 1, stop - i - 1));
            i = stop + 1;
            continue;
        }
        // The case of the first 'a' picks the output case for "am/pm" and "a/p"; "ampm" uses the
        // settings' texts; any other 'A' is copied as a literal and, like the other am/pm forms,
        // leaves lastToken unchanged.
        if (u == u'A') {
            const int h = p.hour;
            if (startsWithNoCase(f, i, u"am/pm")) {
                const bool lowerCase = f[i] == u'a';
                out += h < 12 ? (lowerCase ? u"am" : u"AM") : (lowerCase ? u"pm" : u"PM");
                i += 5;
            } else if (startsWithNoCase(f, i, u"a/p")) {
                const bool lowerCase = f[i] == u'a';
                out += h < 12 ? (lowerCase ? u"a" : u"A") : (lowerCase ? u"p" : u"P");
                i += 3;
            } else if (startsWithNoCase(f, i, u"ampm")) {
                out += h < 12 ? fs.TimeAMString : fs.TimePMString;
                i += 4;
            } else {
                out.push_back(c);
                ++i;
            }
            continue;
        }
        switch (u) {
        case u'C': {
            ++i;
            formatInto(out, fs.ShortDateFormat, p, value, fs, depth + 1);
            // The time is added only when the value has a non-zero time of day, so a pure date
            // prints as the short date alone.
            if (p.hour || p.minute || p.second || p.msec) {
                out.push_back(u' ');
                formatInto(out, fs.LongTimeFormat, p, value, fs, depth + 1);
            }
            break;
        }
        case u'D': {
            const std::size_t n = run(u'D');
            i += n;
            if (n == 1) out += number(p.day, 1);
            else if (n == 2) out += number(p.day, 2);
            else if (n == 3) out += p.dayOfWeek ? fs.ShortDayNames[std::size_t(p.dayOfWeek - 1)] : UString();
            else if (n == 4) out += p.dayOfWeek ? fs.LongDayNames[std::size_t(p.dayOfWeek - 1)] : UString();
            else if (n == 5) formatInto(out, fs.ShortDateFormat, p, value, fs, depth + 1);
            else formatInto(out, fs.LongDateFormat, p, value, fs, depth + 1);
            break;
        }
        case u'Y': {
            const std::size_t n = run(u'Y');
            i += n;
            // One or two y's give the year modulo 100 in two digits, so 2024 prints "24"; three or
            // more give four digits.
            out += n <= 2 ? number(p.year % 100, 2) : number(p.year, 4);
            break;
        }
        case u'M': {
            const std::size_t n = run(u'M');
            i += n;
            // "hh:mm" therefore prints minutes, because ':' does not update lastToken; "mmm" and
            // longer always mean the month name, even after an hour.
            if (lastToken == u'H' && n <= 2) {
                out += number(p.minute, int(n));
            } else if (n <= 2) {
                out += number(p.month, int(n));
            } else if (p.month) {
                out += n == 3 ? fs.ShortMonthNames[std::size_t(p.month - 1)] : fs.LongMonthNames[std::size_t(p.month - 1)];
            }
            break;
        }
        case u'H': {
            const std::size_t n = run(u'H');
            i += n;
            int h = p.hour;
            if (twelve) {
                h %= 12;
                // In 12-hour display, 0 shows as 12 and 13 as 1.
                if (h == 0) h = 12;
            }
            out += number(h, n >= 2 ? 2 : 1);
            break;
        }
        case u'N': {
            const std::size_t n = run(u'N');
            i += n;
            out += number(p.minute, n >= 2 ? 2 : 1);
            break;
        }
        case u'S': {
            const std::size_t n = run(u'S');
            i += n;
            out += number(p.second, n >= 2 ? 2 : 1);
            break;
        }
        case u'Z': {
            const std::size_t n = run(u'Z');
            i += n;
            out += number(p.msec, n >= 3 ? 3 : 1);
            break;
        }
        case u'T': {
            const std::size_t n = run(u'T');
            i += n;
            // One t gives the short time pattern; two or more give the long one.
            formatInto(out, n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, value, fs, depth + 1);
            break;
        }
        case u'/':
            // The '/' and ':' placeholders print the settings' separators.
            out.push_back(fs.DateSeparator);
            ++i;
            continue;
        case u':':
            out.push_back(fs.TimeSeparator);
            ++i;
            continue; // "hh:mm": the minute still follows the hour
        default:
            out.push_back(c);
            ++i;
            continue; // literals do not change what "m" means
        }
        lastToken = u;
    }
}

// ---- parsing ----------------------------------------------------------------------------------

struct Scanner {
    UStringView s;
    std::size_t i = 0;
    // Only plain spaces count as blanks; every read below skips them first.
    void blanks() { while (i < s.size() && s[i] == u' ') ++i; }
    bool atEnd() { blanks(); return i >= s.size(); }
    // Up to 4 digits (years); digits counts what was read.
    bool number(int &v, int &digits) {
        blanks();
        v = 0;
        digits = 0;
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
            if (++digits > 4) return false;
            v = v * 10 + (s[i++] - u'0');
        }
        return digits > 0;
    }
    bool ch(char16_t c) {
        blanks();
        if (i < s.size() && s[i] == c) { ++i; return true; }
        return false;
    }
    // An empty word never matches, so an empty AM or PM setting cannot match at every position.
    bool word(UStringView w) {
        blanks();
        if (w.empty() || !startsWithNoCase(s, i, w)) return false;
        i += w.size();
        return true;
    }
};

enum class DateOrder { MDY, DMY, YMD };

// The first of y, m or d found in the short date pattern decides the order: "dd/mm/yyyy" gives
// DMY, "yyyy/m/d" gives YMD, and a pattern with none of them gives MDY.
DateOrder orderOf(UStringView shortDate) {
    for (char16_t c : shortDate) {
        switch (upper(c)) {
        case u'Y': return DateOrder::YMD;
        case u'M': return DateOrder::MDY;
        case u'D': return DateOrder::DMY;
        default: break;
        }
    }
    return DateOrder::MDY;
}

// With current year 2024 and window 50: "99" makes 2099, which is past 2074, so 1999; "30" stays
// 2030; three or more digits are taken as written.
int fullYear(int year, int digits, int currentYear, int window) {
    if (digits > 2) return year;
    // The hundred years ending `window` years after now.
    int y = currentYear - currentYear % 100 + year;
    if (window > 0 && y > currentYear + window) y -= 100;
    else if (window > 0 && y <= currentYear + window - 100) y += 100;
    return y;
}

bool scanDate(Scanner &sc, const FormatSettings &fs, int currentYear, double &out) {
    // n holds each number and d how many digits it had; the year digit count decides whether
    // fullYear widens it.
    int n1, d1, n2, d2, n3 = 0, d3 = 0;
    if (!sc.number(n1, d1) || !sc.ch(fs.DateSeparator) || !sc.number(n2, d2)) return false;
    bool three = false;
    const std::size_t save = sc.i;
    if (sc.ch(fs.DateSeparator)) {
        if (!sc.number(n3, d3)) return false;
        three = true;
    } else {
        // With no second separator the scanner goes back, and the text has two fields.
        sc.i = save;
    }
    int y, m, d;
    const DateOrder order = orderOf(fs.ShortDateFormat);
    // Two fields mean the current year; DMY reads day then month, while MDY and YMD both read
    // month then day.
    if (!three) {
        y = currentYear;
        if (order == DateOrder::DMY) { d = n1; m = n2; }
        else { m = n1; d = n2; }
    } else {
        switch (order) {
        case DateOrder::MDY: m = n1; d = n2; y = fullYear(n3, d3, currentYear, fs.TwoDigitYearCenturyWindow); break;
        case DateOrder::DMY: d = n1; m = n2; y = fullYear(n3, d3, currentYear, fs.TwoDigitYearCenturyWindow); break;
        default: y = fullYear(n1, d1, currentYear, fs.TwoDigitYearCenturyWindow); m = n2; d = n3; break;
        }
    }
    // A trailing separator after the year ("2000/1/2/") is tolerated as some formats end with one.
    return TryEncodeDate(y, m, d, out);
}

bool scanTime(Scanner &sc, const FormatSettings &fs, double &out) {
    // The AM/PM marker may come before or after the numbers, and both the settings' texts and
    // plain "AM"/"PM" are accepted.
    enum { None, Am, Pm } marker = None;
    auto scanMarker = [&]() {
        if (sc.word(fs.TimeAMString) || sc.word(u"AM")) marker = Am;
        else if (sc.word(fs.TimePMString) || sc.word(u"PM")) marker = Pm;
    };
    scanMarker();
    int h, m = 0, s = 0, ms = 0, digits;
    if (!sc.number(h, digits)) return false;
    bool minutes = false;
    if (sc.ch(fs.TimeSeparator)) {
        if (!sc.number(m, digits)) return false;
        minutes = true;
        if (sc.ch(fs.TimeSeparator)) {
            if (!sc.number(s, digits)) return false;
            if (sc.ch(fs.DecimalSeparator)) {
                // The digits after the decimal separator go into ms as a whole number.
                if (!sc.number(ms, digits)) return false;
            }
        }
    }
    if (marker == None) scanMarker();
    // A bare hour needs a marker: "3 PM" is accepted, "3" alone is not.
    if (!minutes && marker == None) return false;
    if (marker != None) {
        // With a marker the hour must be 1..12; "12 AM" becomes 0 and "1 PM" becomes 13.
        if (h > 12 || h == 0) return false;
        if (marker == Am && h == 12) h = 0;
        else if (marker == Pm && h < 12) h += 12;
    }
    return TryEncodeTime(h, m, s, ms, out);
}

int currentYearNow() { return DecodeDateTime(NowValue()).year; }

} // namespace

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool TryEncodeDate(int year, int month, int day, double &out) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > monthLength(year, month)) return false;
    // The day count from 1970 is shifted so that 1899-12-30 is 0; 1970-01-01 gives 25569.
    out = double(daysFromCivil(year, month, day) + kDay0FromUnix);
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, double &out) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) return false;
    // The time becomes a fraction of a day; e.g. 12:00:00.000 is 43200000 / 86400000 = 0.5.
    out = double(((hour * 60LL + min) * 60 + sec) * 1000 + msec) / double(kMsPerDay);
    return true;
}

DateParts DecodeDateTime(double value) {
    DateParts p;
    // The negated test also sends NaN to the empty result.
    if (!(value >= kMinDate && value < kMaxDate)) return p;
    const double dayPart = std::trunc(value);
    // For negative values the time of day is the absolute fraction, so -1.25 is day -1 at 06:00.
    long long ms = std::llround(std::fabs(value - dayPart) * double(kMsPerDay));
    if (ms >= kMsPerDay) ms = kMsPerDay - 1; // never roll a time of day into the next day
    const long long days = (long long)dayPart;
    civilFromDays(days - kDay0FromUnix, p.year, p.month, p.day);
    p.hour = int(ms / 3600000);
    p.minute = int(ms / 60000 % 60);
    p.second = int(ms / 1000 % 60);
    p.msec = int(ms % 1000);
    // Day 0 was a Saturday.
    p.dayOfWeek = int(((days % 7) + 7 + 6) % 7) + 1;
    return p;
}

double EncodeDateTime(const DateParts &p) {
    double d = 0, t = 0;
    TryEncodeDate(p.year, p.month, p.day, d);
    TryEncodeTime(p.hour, p.minute, p.second, p.msec, t);
    // The time is added away from zero, so a date before day 0 gets its time as a larger
    // magnitude, as DecodeDateTime reads it back.
    return d < 0 ? d - t : d + t;
}

double NowValue() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    // Whole seconds come from time_t and the milliseconds separately, from the same clock reading.
    const long long ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    // Local time, not UTC, as Now and Date return it.
    localtime_r(&secs, &local);
    double d = 0, t = 0;
    TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, d);
    // A leap second (tm_sec 60) reads as the last second of its minute.
    TryEncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), int(ms < 0 ? 0 : ms), t);
    return d + t;
}

UString FormatDateTimeText(UStringView format, double dateTime, const FormatSettings &fs) {
    const DateParts p = DecodeDateTime(dateTime);
    UString out;
    // An empty pattern formats as "c", the short date plus any time.
    formatInto(out, format.empty() ? UStringView(u"c") : format, p, dateTime, fs, 0);
    return out;
}

bool TryTextToDate(UStringView text, const FormatSettings &fs, int currentYear, double &out) {
    Scanner sc{text};
    double d;
    // The whole text must be used up; trailing blanks are fine because atEnd skips them.
    if (!scanDate(sc, fs, currentYear, d) || !sc.atEnd()) return false;
    out = d;
    return true;
}

bool TryTextToTime(UStringView text, const FormatSettings &fs, double &out) {
    Scanner sc{text};
    double t;
    if (!scanTime(sc, fs, t) || !sc.atEnd()) return false;
    out = t;
    return true;
}

bool TryTextToDateTime(UStringView text, const FormatSettings &fs, int currentYear, double &out) {
    Scanner sc{text};
    double d = 0, t = 0;
    // A date may be followed by a time; if no date can be read, the whole text is tried again as a
    // time alone, with a fresh scanner.
    if (scanDate(sc, fs, currentYear, d)) {
        if (!sc.atEnd() && !scanTime(sc, fs, t)) return false;
        if (!sc.atEnd()) return false;
        out = d < 0 ? d - t : d + t;
        return true;
    }
    return TryTextToTime(text, fs, out);
}

// ---- the routines -------------------------------------------------------------------------------

Variant EncodeDate(const Variant &year, const Variant &month, const Variant &day) {
    double d;
    if (!TryEncodeDate(year.toHostInteger(), month.toHostInteger(), day.toHostInteger(), d))
        throw EConvertError(u"Invalid argument to date encode");
    return Variant(d);
}

Variant EncodeTime(const Variant &hour, const Variant &min, const Variant &sec, const Variant &msec) {
    double t;
    if (!TryEncodeTime(hour.toHostInteger(), min.toHostInteger(), sec.toHostInteger(), msec.toHostInteger(), t))
        throw EConvertError(u"Invalid argument to time encode");
    return Variant(t);
}

void DecodeDate(const Variant &dateTime, Variant &year, Variant &month, Variant &day) {
    const DateParts p = DecodeDateTime(dateTime.toDateTime());
    year = Variant(std::int32_t(p.year));
    month = Variant(std::int32_t(p.month));
    day = Variant(std::int32_t(p.day));
}

void DecodeTime(const Variant &dateTime, Variant &hour, Variant &min, Variant &sec, Variant &msec) {
    const DateParts p = DecodeDateTime(dateTime.toDateTime());
    hour = Variant(std::int32_t(p.hour));
    min = Variant(std::int32_t(p.minute));
    sec = Variant(std::int32_t(p.second));
    msec = Variant(std::int32_t(p.msec));
}

Variant DayOfWeek(const Variant &dateTime) {
    const double v = dateTime.toDateTime();
    // Rejects values too large to truncate into a long long before taking the day number.
    if (!std::isfinite(v) || std::fabs(v) > 1e15) throw EInvalidOp();
    const long long days = (long long)std::trunc(v);
    return Variant(std::int32_t(((days % 7) + 7 + 6) % 7 + 1));
}

Variant Date() { return Variant(std::trunc(NowValue())); }
Variant Time() { const double n = NowValue(); return Variant(n - std::trunc(n)); }
Variant Now() { return Variant(NowValue()); }

Variant IncMonth(const Variant &dateTime, const Variant &months) {
    const double v = dateTime.toDateTime();
    DateParts p = DecodeDateTime(v);
    // A value outside 0001..9999 decodes to an empty DateParts and is rejected here.
    if (p.year == 0) throw EConvertError(u"Invalid argument to date encode");
    // Counts in months so that adding crosses years; e.g. 2024-01-31 plus 1 gives total 24289,
    // which is 2024 month 2, and the day is clamped to 29.
    const long long total = (long long)p.year * 12 + (p.month - 1) + months.toHostInteger();
    // Floor division keeps the month in 1..12 when the total is negative.
    const long long y = total >= 0 ? total / 12 : (total - 11) / 12;
    const int m = int(total - y * 12) + 1;
    if (y < 1 || y > 9999) throw EConvertError(u"Invalid argument to date encode");
    p.year = int(y);
    p.month = m;
    p.day = std::min(p.day, monthLength(p.year, m));
    double d;
    TryEncodeDate(p.year, p.month, p.day, d);
    // The time of day goes along unchanged.
    const double timePart = std::fabs(v - std::trunc(v));
    return Variant(d < 0 ? d - timePart : d + timePart);
}

Variant IsLeapYear(const Variant &year) { return Variant(IsLeap(year.toHostInteger())); }

Variant DateToStr(const Variant &dateTime) {
    const FormatSettings &fs = CurrentFormatSettings();
    // "ddddd" prints the short date pattern.
    return Variant(FormatDateTimeText(u"ddddd", dateTime.toDateTime(), fs));
}

Variant TimeToStr(const Variant &dateTime) {
    const FormatSettings &fs = CurrentFormatSettings();
    // "tt" prints the long time pattern.
    return Variant(FormatDateTimeText(u"tt", dateTime.toDateTime(), fs));
}

Variant DateTimeToStr(const Variant &dateTime) {
    const FormatSettings &fs = CurrentFormatSettings();
    return Variant(FormatDateTimeText(u"c", dateTime.toDateTime(), fs));
}

Variant StrToDate(const Variant &s) {
    const UString text = s.toUString();
    double d;
    // The current year fills in a missing year and anchors two-digit years.
    if (!TryTextToDate(text, CurrentFormatSettings(), currentYearNow(), d)) raiseConvertError(u"'%s' is not a valid date", text);
    return Variant(d);
}

Variant StrToTime(const Variant &s) {
    const UString text = s.toUString();
    double t;
    if (!TryTextToTime(text, CurrentFormatSettings(), t)) raiseConvertError(u"'%s' is not a valid time", text);
    return Variant(t);
}

Variant StrToDateTime(const Variant &s) {
    const UString text = s.toUString();
    double v;
    if (!TryTextToDateTime(text, CurrentFormatSettings(), currentYearNow(), v))
        raiseConvertError(u"'%s' is not a valid date and time", text);
    return Variant(v);
}

Variant FormatDateTime(const Variant &format, const Variant &dateTime) {
    return Variant(FormatDateTimeText(format.toUString(), dateTime.toDateTime(), CurrentFormatSettings()));
}

} // namespace tarn::syslib
