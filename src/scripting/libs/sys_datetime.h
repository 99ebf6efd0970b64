#pragma once
// Date and time routines of the system library. A date-time is a Double counting days from
// 30 December 1899 (day 0), the fraction being the time of day; before day 0 the fraction
// still counts forwards from midnight (-1.25 is 29 December 1899, 06:00). Texts follow the
// current format settings.
#include "codec/ustring.h"
#include "engine/runtime/variant.h"
#include "scripting/libs/format_settings.h"

namespace tarn::syslib {

Variant EncodeDate(const Variant &year, const Variant &month, const Variant &day); // "Invalid argument to date encode"
Variant EncodeTime(const Variant &hour, const Variant &min, const Variant &sec, const Variant &msec); // "Invalid argument to time encode"
// The parts are written back into the referenced values as integers.
void DecodeDate(const Variant &dateTime, Variant &year, Variant &month, Variant &day);
void DecodeTime(const Variant &dateTime, Variant &hour, Variant &min, Variant &sec, Variant &msec);
Variant DayOfWeek(const Variant &dateTime); // 1 = Sunday ... 7 = Saturday
Variant Date();
Variant Time();
Variant Now();
Variant IncMonth(const Variant &dateTime, const Variant &months);
Variant IsLeapYear(const Variant &year);
Variant DateToStr(const Variant &dateTime);
Variant TimeToStr(const Variant &dateTime);
Variant DateTimeToStr(const Variant &dateTime);
Variant StrToDate(const Variant &s);     // "'%s' is not a valid date"
Variant StrToTime(const Variant &s);     // "'%s' is not a valid time"
Variant StrToDateTime(const Variant &s); // "'%s' is not a valid date and time"
Variant FormatDateTime(const Variant &format, const Variant &dateTime);

// ---- the same in plain types ---------------------------------------------------------------

struct DateParts {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, msec = 0;
    int dayOfWeek = 0; // 1 = Sunday
};

bool IsLeap(int year);
bool TryEncodeDate(int year, int month, int day, double &out);
bool TryEncodeTime(int hour, int min, int sec, int msec, double &out);
// Years outside 1..9999 (and values that are no number) decode to all zeros.
DateParts DecodeDateTime(double dateTime);
double EncodeDateTime(const DateParts &parts); // parts already valid

// FormatDateTime's pattern language: c d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy
// h hh n nn s ss z zzz t tt am/pm a/p ampm / : "text" 'text' (letters in any case; "m"
// right after an hour is the minute).
UString FormatDateTimeText(UStringView format, double dateTime, const FormatSettings &fs);
// currentYear fills in a missing year and places two-digit years.
bool TryTextToDate(UStringView text, const FormatSettings &fs, int currentYear, double &out);
bool TryTextToTime(UStringView text, const FormatSettings &fs, double &out);
bool TryTextToDateTime(UStringView text, const FormatSettings &fs, int currentYear, double &out);

// The local date and time now, as a date-time.
double NowValue();

} // namespace tarn::syslib
