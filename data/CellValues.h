#pragma once
// Reading cell text as numbers, dates and times of day: the conversions of the
// number fields and the typed comparison of sort columns. All functions take
// the cell's UTF-8 bytes and never allocate.
#include <QByteArrayView>
#include <QtGlobal>

namespace CellValues {

// A decimal number: optional blanks, an optional sign, digits with an optional
// decimal point (".5", "12.", "1e3" too), an optional exponent, optional blanks.
// No thousands separators, no hex, no inf/nan.
bool parseDecimal(QByteArrayView text, double &value);

// True when the cell holds nothing but blanks (spaces, tabs).
bool isBlank(QByteArrayView text);

// A number rounded to a 32-bit whole number, halves to the even neighbour
// (12.5 -> 12, 13.5 -> 14); false outside the 32-bit range.
bool toWhole(double value, qint32 &whole);

// A date, optionally followed by a time of day. Forms: YYYY-MM-DD (or with '/'),
// M/D/Y and D/M/Y with a year of two or four digits, D-Mon-Y (English month
// names, abbreviated or full). Two-digit years 00..29 are 2000..2029, 30..99 are
// 1930..1999.
struct DateParts {
    enum Form : quint8 { None, Fixed, Slash } form = None;
    // Fixed: year, month, day as read. Slash: first, second, year.
    int a = 0, b = 0, year = 0;
    qint32 seconds = 0;  // time of day after the date, 0 when there is none
    bool fitsMonthDay = false;  // slash form read as M/D/Y is a real date
    bool fitsDayMonth = false;  // slash form read as D/M/Y is a real date
};
DateParts parseDate(QByteArrayView text);
// Seconds since 1970-01-01 of a parsed date; for a slash date, dayFirst picks
// D/M/Y. The parts must fit the chosen reading.
qint64 dateKey(const DateParts &d, bool dayFirst);

// A time of day: H:MM or H:MM:SS, hours 0..23, or 1..12 followed by AM or PM
// (any case, blank before it optional). Seconds since midnight, -1 when the
// text is not a time.
qint32 parseTime(QByteArrayView text);

} // namespace CellValues
