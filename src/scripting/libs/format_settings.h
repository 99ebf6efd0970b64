#pragma once
// The regional settings that the system library's number and date texts follow: decimal
// and thousand separators, date and time patterns, month and day names. They come from the
// process locale (LC_NUMERIC and LC_TIME through QLocale); a process running in the "C" or
// "POSIX" locale, or one whose locale Qt cannot read, gets the fixed classic settings.
//
// Date and time patterns use the library's own letters (as FormatDateTime reads them):
// d dd ddd dddd, m mm mmm mmmm (month; minute right after an hour), yy yyyy, h hh, n nn,
// s ss, z zzz, am/pm, "/" for DateSeparator and ":" for TimeSeparator.
#include "codec/ustring.h"

#include <array>

namespace tarn {

struct FormatSettings {
    char16_t DecimalSeparator = u'.';
    char16_t ThousandSeparator = u',';
    char16_t DateSeparator = u'/';
    char16_t TimeSeparator = u':';
    UString ShortDateFormat = u"yyyy/m/d";
    UString LongDateFormat = u"dddd, mmmm d, yyyy";
    UString ShortTimeFormat = u"h:nn";
    UString LongTimeFormat = u"h:nn:ss";
    UString TimeAMString = u"AM";
    UString TimePMString = u"PM";
    UString CurrencyString = u"$";
    int CurrencyDecimals = 2;
    // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    int CurrencyFormat = 0;
    // 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-", 8 "-1 $",
    // 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $", 14 "($ 1)", 15 "(1 $)"
    int NegCurrFormat = 1;
    // Two-digit years are placed in the hundred years that ends this many years after now.
    int TwoDigitYearCenturyWindow = 50;
    std::array<UString, 12> ShortMonthNames{u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                            u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    std::array<UString, 12> LongMonthNames{u"January", u"February", u"March",     u"April",
                                           u"May",     u"June",     u"July",      u"August",
                                           u"September", u"October", u"November", u"December"};
    // Index 0 is Sunday.
    std::array<UString, 7> ShortDayNames{u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
    std::array<UString, 7> LongDayNames{u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                        u"Thursday", u"Friday", u"Saturday"};
    // The locale used for case mapping and collation of the Ansi* routines ("C" = ordinal).
    UString LocaleName = u"C";

    // The fixed settings used when the locale gives none.
    static FormatSettings Classic() { return FormatSettings(); }
    // The settings of the named locale ("de_DE", "zh_CN"); "C" and "POSIX" give Classic().
    static FormatSettings FromLocaleName(const UString &name);
    // The settings of the process locale.
    static FormatSettings FromSystem();
};

// The settings the library's routines use: the system's, read on first use, until a host
// or a test sets others.
const FormatSettings &CurrentFormatSettings();
void SetCurrentFormatSettings(FormatSettings settings);

// Turns a Qt date/time pattern ("dd.MM.yyyy HH:mm:ss AP") into the library's letters.
UString PatternFromQtFormat(const UString &qtFormat);

} // namespace tarn
