/*
 * Checks the date and time routines directly from C++. A date-time is a double counting days from
 * 1899-12-30, with the time of day as its fraction. The tests cover encoding and decoding,
 * calendar arithmetic, agreement with the system clock, FormatDateTime patterns, text forms under
 * the current FormatSettings, parsing with explicit settings, and settings built from a locale
 * name. ymd and hms give the raw doubles that the expectations compare against. PinnedSettings
 * holds the current settings for its scope, and routines such as DateToStr and StrToDate read
 * those settings, so each test that uses them pins first.
 */
#include "scripting/libs/sys_datetime.h"
#include "syslib_test_support.h"

#include <cmath>
#include <ctime>

namespace tarn::test {
namespace {

using namespace tarn::syslib;

// Raw day number of a calendar date; for example, 2000-01-01 is 36526.
double ymd(int y, int m, int d) { return EncodeDate(i32(y), i32(m), i32(d)).rawDouble(); }
// Fraction of a day; for example, 12:00 is 0.5 and 6:00 is 0.25.
double hms(int h, int n, int s, int ms = 0) { return EncodeTime(i32(h), i32(n), i32(s), i32(ms)).rawDouble(); }

// Day-first settings with their own separator, as many locales have.
FormatSettings dotted() {
    // The '/' in ShortDateFormat is written as DateSeparator, so these settings print 2024-03-05
    // as "05.03.2024".
    FormatSettings fs = FormatSettings::Classic();
    fs.DateSeparator = u'.';
    fs.ShortDateFormat = u"dd/mm/yyyy";
    fs.LongTimeFormat = u"hh:nn:ss";
    return fs;
}

TEST(SysDateTime, EncodeAndDecode) {
    EXPECT_EQ(ymd(1899, 12, 30), 0.0);
    EXPECT_EQ(ymd(2000, 1, 1), 36526.0);
    EXPECT_EQ(ymd(1, 1, 1), -693593.0);
    EXPECT_EQ(ymd(2000, 2, 29), 36585.0);
    EXPECT_EQ(hms(12, 0, 0), 0.5);
    EXPECT_EQ(hms(6, 0, 0), 0.25);

    struct Case {
        double value;
        int y, m, d, h, n, s, ms;
    };
    // The last case is the top of the range, 9999-12-31 23:59:59.999. It checks that decoding
    // keeps the milliseconds exact at the largest day count.
    for (const Case &c : std::vector<Case>{
             {36526.75, 2000, 1, 1, 18, 0, 0, 0},
             {ymd(2024, 3, 5) + hms(7, 8, 9, 10), 2024, 3, 5, 7, 8, 9, 10},
             {-1.25, 1899, 12, 29, 6, 0, 0, 0}, // before day 0 the time still counts forwards
             {ymd(9999, 12, 31) + hms(23, 59, 59, 999), 9999, 12, 31, 23, 59, 59, 999},
         }) {
        SCOPED_TRACE(c.value);
        Variant y, m, d, h, n, s, ms;
        DecodeDate(Variant(c.value), y, m, d);
        DecodeTime(Variant(c.value), h, n, s, ms);
        expectSame(y, i32(c.y));
        expectSame(m, i32(c.m));
        expectSame(d, i32(c.d));
        expectSame(h, i32(c.h));
        expectSame(n, i32(c.n));
        expectSame(s, i32(c.s));
        expectSame(ms, i32(c.ms));
    }

    // The invalid cases are: 29 February in a non-leap year, month 13, years 0 and 10000, 31
    // April, hour 24, minute 60, 1000 ms, and a negative hour. All of them raise the fixed encode
    // messages.
    const UString badDate = u"Invalid argument to date encode";
    const UString badTime = u"Invalid argument to time encode";
    expectError([] { EncodeDate(i32(2001), i32(2), i32(29)); }, badDate);
    expectError([] { EncodeDate(i32(2000), i32(13), i32(1)); }, badDate);
    expectError([] { EncodeDate(i32(0), i32(1), i32(1)); }, badDate);
    expectError([] { EncodeDate(i32(10000), i32(1), i32(1)); }, badDate);
    expectError([] { EncodeDate(i32(2000), i32(4), i32(31)); }, badDate);
    expectError([] { EncodeTime(i32(24), i32(0), i32(0), i32(0)); }, badTime);
    expectError([] { EncodeTime(i32(0), i32(60), i32(0), i32(0)); }, badTime);
    expectError([] { EncodeTime(i32(0), i32(0), i32(0), i32(1000)); }, badTime);
    expectError([] { EncodeTime(i32(-1), i32(0), i32(0), i32(0)); }, badTime);
}

TEST(SysDateTime, CalendarRoutines) {
    // Days run from 1 for Sunday to 7 for Saturday, and the fraction is ignored. Day 0 is a
    // Saturday (7), 1.5 is a Sunday (1), -1.0 is a Friday (6), and 2024-03-05 is a Tuesday (3).
    expectSame(DayOfWeek(Variant(ymd(2000, 1, 1))), i32(7)); // a Saturday
    expectSame(DayOfWeek(Variant(0.0)), i32(7));
    expectSame(DayOfWeek(Variant(1.5)), i32(1));
    expectSame(DayOfWeek(Variant(-1.0)), i32(6));
    expectSame(DayOfWeek(Variant(ymd(2024, 3, 5) + 0.9)), i32(3));

    struct Case {
        double from;
        int months;
        double to;
    };
    // IncMonth clamps the day to the end of the target month: 31 January plus one month is 29
    // February in 2000 and 28 February in 2001. -13 crosses a year boundary, and the time fraction
    // is kept.
    for (const Case &c : std::vector<Case>{
             {ymd(2000, 1, 31), 1, ymd(2000, 2, 29)},
             {ymd(2001, 1, 31), 1, ymd(2001, 2, 28)},
             {ymd(2000, 3, 31), -1, ymd(2000, 2, 29)},
             {ymd(2000, 1, 15), -13, ymd(1998, 12, 15)},
             {ymd(2000, 1, 15) + 0.5, 12, ymd(2001, 1, 15) + 0.5},
         }) {
        SCOPED_TRACE(c.months);
        expectSame(IncMonth(Variant(c.from), i32(c.months)), Variant(c.to));
    }
    // A result past year 9999 fails with the date encode error.
    expectError([] { IncMonth(Variant(ymd(9999, 12, 1)), i32(1)); }, u"Invalid argument to date encode");

    // 1900 is divisible by 100 but not by 400, so it is not a leap year; 2000 is divisible by 400
    // and is.
    expectSame(IsLeapYear(i32(2000)), Variant(true));
    expectSame(IsLeapYear(i32(1900)), Variant(false));
    expectSame(IsLeapYear(i32(2024)), Variant(true));
    expectSame(IsLeapYear(i32(2023)), Variant(false));
}

TEST(SysDateTime, ClockRoutinesAgreeWithTheSystemClock) {
    // Now, Date and Time are separate reads, so every comparison allows for a clock tick between
    // them.
    const double now = Now().rawDouble();
    const double date = Date().rawDouble();
    const double time = Time().rawDouble();
    EXPECT_EQ(date, std::trunc(date));
    EXPECT_GE(time, 0.0);
    EXPECT_LT(time, 1.0);
    // Local calendar date from the C library, in case the day just turned.
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // Today's date from the C library, allowing one day in case midnight passes between the reads.
    const double today = ymd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    EXPECT_LE(std::fabs(date - today), 1.0);
    const double secondsNow = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    EXPECT_NEAR(std::fmod(time * 86400.0 - secondsNow + 86400.0, 86400.0), 0.0, 5.0);
    // The tolerance grows by a whole day when Date and Now fall on different days.
    EXPECT_NEAR(now, date + time, 5.0 / 86400.0 + (date != std::trunc(now) ? 1.0 : 0.0));
}

TEST(SysDateTime, FormatDateTimePatterns) {
    PinnedSettings pin(FormatSettings::Classic());
    // 2024-03-05 07:08:09.010, a Tuesday, used by most of the patterns.
    const double v = ymd(2024, 3, 5) + hms(7, 8, 9, 10);
    const double afternoon = ymd(2024, 3, 5) + hms(13, 5, 0);
    struct Case {
        const char16_t *format;
        double value;
        const char16_t *expected;
    };
    // "c" and the empty format both give the short date and long time, and omit the time at
    // midnight. A single z gives unpadded milliseconds ("10"), while zzz pads to "010". Double-
    // and single-quoted text is copied literally.
    for (const Case &c : std::vector<Case>{
             {u"yyyy-mm-dd hh:nn:ss.zzz", v, u"2024-03-05 07:08:09.010"},
             {u"d/m/yy", v, u"5/3/24"},
             {u"hh:mm", v, u"07:08"}, // m right after an hour is the minute
             {u"HH:MM:SS", v, u"07:08:09"},
             {u"dddd, mmmm d", v, u"Tuesday, March 5"},
             {u"ddd mmm", v, u"Tue Mar"},
             {u"h:nn am/pm", afternoon, u"1:05 pm"},
             {u"h:nn AM/PM", ymd(2024, 3, 5) + hms(0, 30, 0), u"12:30 AM"},
             {u"h a/p", afternoon, u"1 p"},
             {u"h ampm", ymd(2024, 3, 5) + hms(11, 0, 0), u"11 AM"},
             {u"c", v, u"2024/3/5 7:08:09"},
             {u"c", ymd(2024, 3, 5), u"2024/3/5"},
             {u"ddddd|t|tt", v, u"2024/3/5|7:08|7:08:09"},
             {u"\"yyyy\" 'mm' yyyy", v, u"yyyy mm 2024"},
             {u"z", v, u"10"},
             {u"", v, u"2024/3/5 7:08:09"},
         }) {
        SCOPED_TRACE(toUtf8(c.format));
        expectSame(FormatDateTime(str(c.format), Variant(c.value)), str(c.expected));
    }
    // A date given as text goes through the variant conversion first.
    expectSame(FormatDateTime(str(u"yyyymmdd"), str(u"2024/3/5")), str(u"20240305"));
    expectError([] { FormatDateTime(Variant::null(), Variant(1.0)); }, kNullToText);
}

TEST(SysDateTime, TextFormsFollowTheSettings) {
    // DateToStr and the other text routines read the pinned day-first settings.
    PinnedSettings pin(dotted());
    const double v = ymd(2024, 3, 5) + hms(7, 8, 9);
    expectSame(DateToStr(Variant(v)), str(u"05.03.2024"));
    expectSame(TimeToStr(Variant(v)), str(u"07:08:09"));
    expectSame(DateTimeToStr(Variant(v)), str(u"05.03.2024 07:08:09"));
    // With a zero fraction, DateTimeToStr writes only the date.
    expectSame(DateTimeToStr(Variant(ymd(2024, 3, 5))), str(u"05.03.2024")); // no time at midnight
    expectSame(StrToDate(str(u"05.03.2024")), Variant(ymd(2024, 3, 5)));
    // Surrounding spaces and unpadded day and month are accepted.
    expectSame(StrToDate(str(u" 5.3.2024 ")), Variant(ymd(2024, 3, 5)));
    expectSame(StrToDateTime(str(u"05.03.2024 07:08:09")), Variant(v));

    // Round trips through the text forms.
    for (double x : {v, ymd(1999, 12, 31) + hms(23, 59, 59), ymd(1, 1, 1), ymd(2000, 2, 29) + hms(12, 0, 1)}) {
        SCOPED_TRACE(x);
        expectSame(StrToDateTime(DateTimeToStr(Variant(x))), Variant(x));
        expectSame(StrToDate(DateToStr(Variant(x))), Variant(std::trunc(x)));
        // x - trunc(x) loses the low bits of the day count: compare to the millisecond.
        EXPECT_NEAR(StrToTime(TimeToStr(Variant(x))).rawDouble(), x - std::trunc(x), 1e-3 / 86400);
    }
}

TEST(SysDateTime, ParsingDatesAndTimes) {
    // TryTextToDate takes its settings and the current year as arguments. With year 2026, text
    // without a year gets 2026, "24" is read as 2024, and "99" as 1999.
    const FormatSettings dmy = dotted();
    FormatSettings mdy = FormatSettings::Classic();
    mdy.ShortDateFormat = u"m/d/yyyy";
    struct Case {
        const char *name;
        const FormatSettings *fs;
        const char16_t *text;
        bool ok;
        double value;
    };
    const FormatSettings classic = FormatSettings::Classic();
    for (const Case &c : std::vector<Case>{
             {"day first", &dmy, u"05.03.2024", true, ymd(2024, 3, 5)},
             {"two-digit year this century", &dmy, u"5.3.24", true, ymd(2024, 3, 5)},
             {"two-digit year last century", &dmy, u"5.3.99", true, ymd(1999, 3, 5)},
             {"no year", &dmy, u"5.3", true, ymd(2026, 3, 5)},
             {"month first", &mdy, u"3/5/2024", true, ymd(2024, 3, 5)},
             {"year first", &classic, u"2024/3/5", true, ymd(2024, 3, 5)},
             {"no such day", &dmy, u"31.02.2024", false, 0},
             {"wrong separator", &dmy, u"05/03/2024", false, 0},
             {"trailing text", &dmy, u"05.03.2024x", false, 0},
             {"letters", &dmy, u"abc", false, 0},
             {"empty", &dmy, u"", false, 0},
         }) {
        SCOPED_TRACE(c.name);
        // out is only compared when parsing succeeds.
        double out = -1;
        EXPECT_EQ(TryTextToDate(c.text, *c.fs, 2026, out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.value);
        }
    }
    struct TimeCase {
        const char16_t *text;
        bool ok;
        double value;
    };
    // "12:00 am" is midnight and "12:30 PM" stays at hour 12. "13:00 PM" and a bare hour without
    // AM/PM are rejected, while "10 AM" is accepted.
    for (const TimeCase &c : std::vector<TimeCase>{
             {u"7:08:09", true, hms(7, 8, 9)},
             {u"7:08", true, hms(7, 8, 0)},
             {u"07:08:09.250", true, hms(7, 8, 9, 250)},
             {u"1:05 PM", true, hms(13, 5, 0)},
             {u"PM 1:05", true, hms(13, 5, 0)},
             {u"12:00 am", true, 0.0},
             {u"12:30 PM", true, hms(12, 30, 0)},
             {u"10 AM", true, hms(10, 0, 0)},
             {u"7", false, 0},
             {u"25:00", false, 0},
             {u"13:00 PM", false, 0},
             {u"7:08 XM", false, 0},
             {u"7:60", false, 0},
         }) {
        SCOPED_TRACE(toUtf8(c.text));
        double out = -1;
        EXPECT_EQ(TryTextToTime(c.text, classic, out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.value);
        }
    }

    // StrToDateTime and the others read the current settings, so Classic is pinned for the rest of
    // the test.
    PinnedSettings pin(classic);
    expectSame(StrToDateTime(str(u"2024/3/5 7:08:09")), Variant(ymd(2024, 3, 5) + hms(7, 8, 9)));
    expectSame(StrToDateTime(str(u"2024/3/5")), Variant(ymd(2024, 3, 5)));
    // Text holding only a time gives that time on day 0.
    expectSame(StrToDateTime(str(u"7:08")), Variant(hms(7, 8, 0)));
    expectError([] { StrToDate(str(u"2024/2/30")); }, u"'2024/2/30' is not a valid date");
    expectError([] { StrToDate(str(u"7:08")); }, u"'7:08' is not a valid date");
    expectError([] { StrToTime(str(u"noon")); }, u"'noon' is not a valid time");
    expectError([] { StrToDateTime(str(u"2024/3/5 x")); }, u"'2024/3/5 x' is not a valid date and time");
    expectError([] { StrToDate(Variant::null()); }, kNullToText);
}

TEST(SysDateTime, SettingsFromALocale) {
    // The arrays are indexed from 0: LongMonthNames[2] is the third month, and LongDayNames[0] is
    // Sunday.
    const FormatSettings de = FormatSettings::FromLocaleName(u"de_DE");
    EXPECT_EQ(de.DecimalSeparator, u',');
    EXPECT_EQ(de.ThousandSeparator, u'.');
    EXPECT_EQ(de.DateSeparator, u'.');
    EXPECT_EQ(de.TimeSeparator, u':');
    EXPECT_EQ(toUtf8(de.LongMonthNames[2]), "März");
    EXPECT_EQ(toUtf8(de.LongDayNames[0]), "Sonntag");
    {
        PinnedSettings pin(de);
        const double v = ymd(2024, 3, 5) + hms(17, 8, 9);
        const UString date = DateToStr(Variant(v)).toUString();
        // The date's text depends on the locale's pattern, so only its round trip is checked; the
        // text is printed if the check fails.
        EXPECT_EQ(StrToDate(Variant(date)).rawDouble(), ymd(2024, 3, 5)) << toUtf8(date);
        // Only the first eight characters are compared, since the locale's time text may go on
        // after the seconds.
        EXPECT_EQ(toUtf8(TimeToStr(Variant(v)).toUString()).substr(0, 8), "17:08:09");
    }
    const FormatSettings en = FormatSettings::FromLocaleName(u"en_US");
    EXPECT_EQ(en.TimeAMString, u"AM");
    {
        PinnedSettings pin(en);
        EXPECT_EQ(StrToDate(str(u"3/5/2024")).rawDouble(), ymd(2024, 3, 5)); // month first
    }
    // The C locale and unknown names give the fixed classic settings.
    EXPECT_EQ(FormatSettings::FromLocaleName(u"C").ShortDateFormat, FormatSettings::Classic().ShortDateFormat);
    EXPECT_EQ(FormatSettings::FromLocaleName(u"POSIX").DecimalSeparator, u'.');

    struct Case {
        const char16_t *qt;
        const char16_t *ours;
    };
    // PatternFromQtFormat maps Qt's MM to months (mm), Qt's mm to minutes (nn), and HH to hh. It
    // maps AP to ampm, drops the time zone t, and turns single-quoted literals into double-quoted
    // ones.
    for (const Case &c : std::vector<Case>{
             {u"dd.MM.yyyy", u"dd.mm.yyyy"},
             {u"M/d/yy", u"m/d/yy"},
             {u"h:mm:ss AP t", u"h:nn:ss ampm"},
             {u"HH:mm:ss", u"hh:nn:ss"},
             {u"t HH:mm:ss", u"hh:nn:ss"},
             {u"dddd, d MMMM yyyy", u"dddd, d mmmm yyyy"},
             {u"yyyy'年'M'月'd'日'", u"yyyy\"年\"m\"月\"d\"日\""},
         }) {
        SCOPED_TRACE(toUtf8(c.qt));
        EXPECT_EQ(toUtf8(PatternFromQtFormat(c.qt)), toUtf8(c.ours));
    }
}

} // namespace
} // namespace tarn::test
