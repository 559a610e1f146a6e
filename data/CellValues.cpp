/*
 * Converts the raw bytes of a cell into numbers, calendar dates and times of day, with a few
 * private scanners beneath the public functions. parseDecimal has a fast path for short plain
 * decimals and otherwise checks the form before handing the text to std::from_chars. parseDate
 * fills a DateParts. A slash date keeps both of its possible readings until dateKey is told
 * whether the day comes first, and only then becomes seconds since 1970. Every function works on
 * the view it is given and keeps no state between calls.
 */
#include "data/CellValues.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace CellValues {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t'; }
// Lowers ASCII capitals only, so bytes of multi-byte UTF-8 characters pass through unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// Strips only spaces and tabs from both ends; a view of nothing but blanks becomes empty.
QByteArrayView trimmed(QByteArrayView t)
{
    qsizetype b = 0, e = t.size();
    while (b < e && isSpace(t[b]))
        ++b;
    while (e > b && isSpace(t[e - 1]))
        --e;
    return t.sliced(b, e - b);
}

// Reads 1..maxDigits digits at pos; -1 when there is none.
int readNumber(QByteArrayView t, qsizetype &pos, int maxDigits, int *digits = nullptr)
{
    int v = 0, n = 0;
    while (pos < t.size() && n < maxDigits && isDigit(t[pos])) {
        v = v * 10 + (t[pos] - '0');
        ++pos;
        ++n;
    }
    if (digits)
        *digits = n;
    // A digit still waiting after maxDigits means the number is too long, e.g. "12345" with
    // maxDigits 4 gives -1. pos has still moved past the digits read, so callers give up on -1
    // rather than continue.
    if (n == 0 || (pos < t.size() && isDigit(t[pos])))
        return -1;
    return v;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m)
{
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must already be 1..12; validDate checks the month first, and its && stops before this
    // lookup otherwise.
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

bool validDate(int y, int m, int d) { return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m); }

// Days from 1970-01-01 (proleptic Gregorian calendar).
qint64 daysFromCivil(int y, int m, int d)
{
    // Counts years from March so that the leap day is the last day of the year. Trace of
    // 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080, and 4*146097+135080-719468 = 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = int(y - era * 400);
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Only two-digit years are widened, e.g. 29 gives 2029 and 30 gives 1930.
int fullYear(int y, int digits) { return digits <= 2 ? (y < 30 ? 2000 + y : 1900 + y) : y; }

int monthFromName(QByteArrayView t, qsizetype &pos)
{
    static constexpr const char *names[12] = {"january", "february", "march", "april", "may", "june",
                                              "july", "august", "september", "october", "november", "december"};
    qsizetype end = pos;
    // The whole run of letters must match a name, so "Marc" fails even though "mar" would succeed.
    while (end < t.size() && ((t[end] >= 'a' && t[end] <= 'z') || (t[end] >= 'A' && t[end] <= 'Z')))
        ++end;
    const qsizetype len = end - pos;
    if (len < 3)
        return -1;
    for (int m = 0; m < 12; ++m) {
        const qsizetype full = qsizetype(std::strlen(names[m]));
        // Accepts the three-letter prefix, the full name or "sept" for September, compared without
        // regard to case; pos moves only on a match.
        if (len != 3 && len != full && !(m == 8 && len == 4))  // "Sept" too
            continue;
        if (len > full)
            continue;
        bool same = true;
        for (qsizetype i = 0; i < len && same; ++i)
            same = lower(t[pos + i]) == names[m][i];
        if (same) {
            pos = end;
            return m + 1;
        }
    }
    return -1;
}

// Time of day from pos to the end of t; -1 when it is not one.
qint32 timeFrom(QByteArrayView t, qsizetype pos)
{
    int hDigits = 0;
    const int h = readNumber(t, pos, 2, &hDigits);
    // The hour may have one or two digits ("9:05"); minutes and seconds below must have exactly
    // two.
    if (h < 0 || pos >= t.size() || t[pos] != ':')
        return -1;
    ++pos;
    int mDigits = 0;
    const int mi = readNumber(t, pos, 2, &mDigits);
    if (mi < 0 || mDigits != 2 || mi > 59)
        return -1;
    int s = 0;
    if (pos < t.size() && t[pos] == ':') {
        ++pos;
        int sDigits = 0;
        s = readNumber(t, pos, 2, &sDigits);
        if (s < 0 || sDigits != 2 || s > 59)
            return -1;
    }
    while (pos < t.size() && isSpace(t[pos]))
        ++pos;
    int hour = h;
    if (pos < t.size()) {
        // After trailing blanks, nothing but exactly two characters ending in 'm' may remain.
        if (t.size() - pos != 2 || lower(t[pos + 1]) != 'm')
            return -1;
        const char ap = lower(t[pos]);
        if ((ap != 'a' && ap != 'p') || h < 1 || h > 12)
            return -1;
        // 12 AM maps to hour 0 and 12 PM to 12, e.g. 3 PM gives 15.
        hour = h % 12 + (ap == 'p' ? 12 : 0);
    } else if (h > 23) {
        return -1;
    }
    return hour * 3600 + mi * 60 + s;
}

} // namespace

// Empty text counts as blank.
bool isBlank(QByteArrayView text)
{
    for (char c : text)
        if (!isSpace(c))
            return false;
    return true;
}

bool parseDecimal(QByteArrayView text, double &value)
{
    static constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // Trims only when an end is blank, so the usual untrimmed cell avoids the extra scan.
    if (!text.isEmpty() && (isSpace(text.front()) || isSpace(text.back())))
        text = trimmed(text);
    const char *p = text.data();
    const char *const end = p + text.size();
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const char *const start = p;
    // Fast path: up to 15 significant digits and no exponent; a double division
    // by an exact power of ten then rounds exactly as from_chars would.
    quint64 mantissa = 0;  // wraps beyond 19 digits, but those take the slow path
    unsigned d;
    // The unsigned subtraction makes every non-digit byte 10 or more, so one comparison tests for
    // a digit.
    while (p < end && (d = unsigned(*p - '0')) < 10) {
        mantissa = mantissa * 10 + d;
        ++p;
    }
    const int intDigits = int(p - start);
    int fraction = 0;
    if (p < end && *p == '.') {
        const char *const f = ++p;
        while (p < end && (d = unsigned(*p - '0')) < 10) {
            mantissa = mantissa * 10 + d;
            ++p;
        }
        fraction = int(p - f);
    }
    // Up to 15 digits the mantissa stays below 2^53 and is an exact double, as is each power up to
    // 1e22. For "12.5", 125 / 10 gives 12.5. Text that is only ".", only a sign or empty has no
    // digits and fails below.
    if (p == end && intDigits + fraction > 0 && intDigits + fraction <= 15) {
        const double v = double(mantissa) / powers[fraction];
        value = negative ? -v : v;
        return true;
    }

    // Anything longer, or with an exponent: check the form, then from_chars.
    p = start;
    int digits = 0;
    while (p < end && isDigit(*p))
        ++p, ++digits;
    if (p < end && *p == '.') {
        ++p;
        while (p < end && isDigit(*p))
            ++p, ++digits;
    }
    if (digits == 0)
        return false;
    // The exponent needs at least one digit after its optional sign, so "1e" and "1e+" are
    // rejected.
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        if (p == end || !isDigit(*p))
            return false;
        while (p < end && isDigit(*p))
            ++p;
    }
    if (p != end)
        return false;
    // from_chars wants a digit before the point.
    char buffer[64];
    const char *from = start;
    const char *to = end;
    const size_t len = size_t(end - start);
    // A leading point gets a '0' put in front, e.g. ".5" becomes "0.5". This happens only when the
    // copy fits the buffer. The sign was removed earlier, so from_chars never sees '+'.
    if (*start == '.' && len + 2 <= sizeof buffer) {
        buffer[0] = '0';
        std::memcpy(buffer + 1, start, len);
        from = buffer;
        to = buffer + len + 1;
    }
    double v = 0;
    const auto r = std::from_chars(from, to, v, std::chars_format::general);
    // Out of range: tiny values would become 0, huge ones infinity; neither is a
    // sensible reading of a measurement.
    if (r.ec != std::errc() || r.ptr != to)
        return false;
    value = negative ? -v : v;
    return true;
}

bool toWhole(double value, qint32 &whole)
{
    const double r = std::nearbyint(value);  // default rounding: to nearest, ties to even
    // The negated test also rejects NaN. Because halves round to even, 2147483647.5 rounds to
    // 2147483648 and fails.
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        return false;
    whole = qint32(r);
    return true;
}

// A year of two or four digits at pos, as a full year; -1 when there is none.
static int readYear(QByteArrayView t, qsizetype &pos)
{
    int digits = 0;
    const int y = readNumber(t, pos, 4, &digits);
    // Three-digit years are rejected, and readNumber already rejects five or more digits.
    if (y < 0 || (digits != 2 && digits != 4))
        return -1;
    return fullYear(y, digits);
}

DateParts parseDate(QByteArrayView text)
{
    DateParts d;
    const QByteArrayView t = trimmed(text);
    qsizetype pos = 0;
    int n1Digits = 0;
    // The digit count of the first number picks the form: four digits mean the year comes first,
    // fewer mean a day or month.
    const int n1 = readNumber(t, pos, 4, &n1Digits);
    if (n1 < 0 || pos >= t.size())
        return d;
    const char sep = t[pos];
    if (sep != '-' && sep != '/' && sep != '.')
        return d;
    ++pos;
    DateParts out;
    if (n1Digits == 4) {
        // YYYY-MM-DD
        out.year = n1;
        out.a = readNumber(t, pos, 2);
        // The second separator must match the first, so "2024-03/05" fails; every failure returns
        // d, whose form is None.
        if (out.a < 0 || pos >= t.size() || t[pos] != sep)
            return d;
        ++pos;
        out.b = readNumber(t, pos, 2);
        if (out.b < 0 || !validDate(out.year, out.a, out.b))
            return d;
        out.form = DateParts::Fixed;
    } else if (pos < t.size() && !isDigit(t[pos])) {
        // D-Mon-Y
        const int month = monthFromName(t, pos);
        // After the month name comes the same separator or a space, e.g. "5-Mar-24" or "5-Mar
        // 2024".
        if (month < 0 || pos >= t.size() || (t[pos] != sep && t[pos] != ' '))
            return d;
        ++pos;
        out.year = readYear(t, pos);
        if (out.year < 0)
            return d;
        out.a = month;
        out.b = n1;
        if (n1Digits > 2 || !validDate(out.year, out.a, out.b))
            return d;
        out.form = DateParts::Fixed;
    } else {
        // A/B/Y, read later as M/D/Y or D/M/Y
        if (sep != '/' || n1Digits > 2)
            return d;
        out.a = n1;
        out.b = readNumber(t, pos, 2);
        if (out.b < 0 || pos >= t.size() || t[pos] != '/')
            return d;
        ++pos;
        out.year = readYear(t, pos);
        if (out.year < 0)
            return d;
        out.fitsMonthDay = validDate(out.year, out.a, out.b);
        out.fitsDayMonth = validDate(out.year, out.b, out.a);
        if (!out.fitsMonthDay && !out.fitsDayMonth)
            return d;
        out.form = DateParts::Slash;
    }
    if (pos < t.size()) {
        // A time of day may follow after blanks (or ISO's 'T').
        if (!isSpace(t[pos]) && t[pos] != 'T')
            return d;
        while (pos < t.size() && (isSpace(t[pos]) || t[pos] == 'T'))
            ++pos;
        out.seconds = timeFrom(t, pos);
        if (out.seconds < 0)
            return d;
    }
    return out;
}

qint64 dateKey(const DateParts &d, bool dayFirst)
{
    int y = d.year, m = d.a, day = d.b;
    // Fixed dates already hold month and day in a and b; only a slash date swaps them.
    if (d.form == DateParts::Slash && dayFirst)
        std::swap(m, day);
    return daysFromCivil(y, m, day) * 86400 + d.seconds;
}

// The time has to fill the whole trimmed text, so anything after it makes the result -1.
qint32 parseTime(QByteArrayView text) { return timeFrom(trimmed(text), 0); }

} // namespace CellValues
