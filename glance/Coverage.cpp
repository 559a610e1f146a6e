/*
 * Reads chart dates, clock times, rotations and flow times from raw CSV cell text and turns them
 * into spans of absolute minutes: the Julian day times kMinutesPerDay, plus the minute of the day.
 * It also parses month folder names, finds gaps between a meter's spans and classifies charts by
 * missing images. chartSpan and SpanReader::span share spanOf. SpanReader passes readers that
 * cache results in small hashed slots, so repeated cell texts are parsed once. chartReasons and
 * imageReasons build a bit set that reasonText turns into words.
 */
#include "glance/Coverage.h"

#include "data/CellValues.h"
#include "ground/FileNames.h"
#include "images/ImageFiles.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace Coverage {

namespace {

// Trims spaces and tabs only, not line breaks.
QByteArrayView trimmed(QByteArrayView t)
{
    while (!t.isEmpty() && (t.front() == ' ' || t.front() == '\t'))
        t = t.sliced(1);
    while (!t.isEmpty() && (t.back() == ' ' || t.back() == '\t'))
        t.chop(1);
    return t;
}

// Splits digits separated by one separator kind; at most three parts.
int numbers(QByteArrayView t, int (&out)[3], int (&widths)[3], char &separator)
{
    // Returns -1 when a part is empty, separators differ, the text ends with a separator or a
    // fourth part follows. A part stops after nine digits, so value fits in an int. "05.03.2021"
    // gives 5, 3, 2021 with widths 2, 2, 4 and separator '.'.
    int count = 0;
    separator = 0;
    const char *p = t.data();
    const char *end = p + t.size();
    while (p < end && count < 3) {
        const char *start = p;
        int value = 0;
        while (p < end && *p >= '0' && *p <= '9' && p - start < 9)
            value = value * 10 + (*p++ - '0');
        if (p == start)
            return -1;
        out[count] = value;
        widths[count] = int(p - start);
        ++count;
        if (p == end)
            break;
        if (separator == 0)
            separator = *p;
        else if (*p != separator)
            return -1;
        ++p;
        if (p == end)
            return -1;
    }
    return p == end ? count : -1;
}

} // namespace

Minute minuteOf(QDate date)
{
    return date.toJulianDay() * kMinutesPerDay;
}

namespace {

bool isLeapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The Julian day of a date of the proleptic Gregorian calendar (year 1 and
// later), as QDate counts it; none for a day the month does not have.
std::optional<qint64> julianDay(int y, int m, int d)
{
    // The day is checked against the month's length, with February 29 allowed in leap years. The
    // integer formula then counts months from March. For 2000-03-01: a = 0, year = 6800, month =
    // 0, giving 1 + 0 + 2482000 + 1700 - 68 + 17 - 32045 = 2451605.
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] + (m == 2 && isLeapYear(y) ? 1 : 0))
        return std::nullopt;
    const qint64 a = (14 - m) / 12;
    const qint64 year = y + 4800 - a;
    const qint64 month = m + 12 * a - 3;
    return d + (153 * month + 2) / 5 + 365 * year + year / 4 - year / 100 + year / 400 - 32045;
}

// The Julian day of a date cell (the forms of parseDate).
std::optional<qint64> dayOf(QByteArrayView text)
{
    text = trimmed(text);
    // A date may carry a time after a blank ("12/01/2023 00:00:00").
    if (const qsizetype blank = text.indexOf(' '); blank > 0)
        text = text.first(blank);
    int n[3];
    int w[3];
    char sep = 0;
    // Year first with - or / reads as year-month-day. Year last with / reads as month/day/year.
    // Year last with . or - reads as day.month.year. A year must have exactly four digits, so
    // "1/2/23" is rejected.
    if (numbers(text, n, w, sep) != 3)
        return std::nullopt;
    if (w[0] == 4 && (sep == '-' || sep == '/'))
        return julianDay(n[0], n[1], n[2]);
    if (w[2] == 4 && sep == '/')
        return julianDay(n[2], n[0], n[1]);
    if (w[2] == 4 && (sep == '.' || sep == '-'))
        return julianDay(n[2], n[1], n[0]);
    return std::nullopt;
}

} // namespace

std::optional<QDate> parseDate(QByteArrayView text)
{
    const std::optional<qint64> day = dayOf(text);
    if (!day)
        return std::nullopt;
    return QDate::fromJulianDay(*day);
}

std::optional<int> parseClock(QByteArrayView text)
{
    text = trimmed(text);
    int n[3];
    int w[3];
    char sep = 0;
    // Accepts four digits with no separator ("0930" gives 570), or two or three parts joined by
    // colons whose minutes have two digits. Seconds are ignored. Hour 24 is allowed only as 24:00,
    // which gives 1440.
    const int count = numbers(text, n, w, sep);
    int h = -1;
    int m = -1;
    if (count == 1 && w[0] == 4) {
        h = n[0] / 100;
        m = n[0] % 100;
    } else if ((count == 2 || count == 3) && sep == ':' && w[1] == 2) {
        h = n[0];
        m = n[1];
    }
    if (h < 0 || h > 24 || m < 0 || m > 59 || (h == 24 && m != 0))
        return std::nullopt;
    return h * 60 + m;
}

std::optional<double> readNumber(QByteArrayView text)
{
    // Empty after trimming means no number. Anything else goes to CellValues::parseDecimal.
    text = trimmed(text);
    if (text.isEmpty())
        return std::nullopt;
    double v = 0;
    if (!CellValues::parseDecimal(text, v))
        return std::nullopt;
    return v;
}

Minute rotateMinutes(QByteArrayView text)
{
    text = trimmed(text);
    int value = 0;
    const char *p = text.data();
    const char *end = p + text.size();
    // Needs a leading integer from 1 to 1000 and then a unit, matched without regard to case, with
    // blanks allowed between. "24 HRS" gives 1440 and "7d" gives 10080. A missing unit, an unknown
    // unit or an unreadable number gives 0, which spanOf treats as one day.
    const auto r = std::from_chars(p, end, value);
    if (r.ec != std::errc() || value <= 0 || value > 1000)
        return 0;
    QByteArrayView unit = trimmed(QByteArrayView(r.ptr, end - r.ptr));
    const auto is = [&](const char *word) { return unit.compare(QByteArrayView(word), Qt::CaseInsensitive) == 0; };
    if (is("HR") || is("HRS") || is("HOUR") || is("HOURS") || is("H"))
        return Minute(value) * 60;
    if (is("DAY") || is("DAYS") || is("D"))
        return Minute(value) * kMinutesPerDay;
    return 0;
}

namespace {

// TIME ON or TIME OFF: an empty cell reads as midnight.
std::optional<int> clockOrMidnight(QByteArrayView text)
{
    return trimmed(text).isEmpty() ? std::optional<int>(0) : parseClock(text);
}

// chartSpan() with the texts read by day(), clock() and rotation().
template<class Day, class Clock, class Rotation>
std::optional<Span> spanOf(QByteArrayView dateOn, QByteArrayView timeOn, QByteArrayView dateOff,
                           QByteArrayView timeOff, QByteArrayView rotate, Day &&day, Clock &&clock,
                           Rotation &&rotation)
{
    const std::optional<qint64> on = day(dateOn);
    if (!on)
        return std::nullopt;
    // A chart without a readable TIME ON is taken as put on at midnight only
    // when the cell is empty; an unreadable one makes the start unknown.
    const std::optional<int> onClock = clock(timeOn);
    if (!onClock)
        return std::nullopt;
    Span s;
    s.from = *on * kMinutesPerDay + *onClock;
    // The off date and clock are both optional. If either cannot be read, the rotation decides
    // instead.
    if (const std::optional<qint64> off = day(dateOff)) {
        if (const std::optional<int> offClock = clock(timeOff)) {
            const Minute to = *off * kMinutesPerDay + *offClock;
            // An off time before the start, or more than 40 days after it, is
            // not believed; the rotation decides then.
            if (to > s.from && to - s.from <= 40 * kMinutesPerDay) {
                s.to = to;
                return s;
            }
        }
    }
    const Minute rot = rotation(rotate);
    // With no usable off time and no rotation, one day is assumed. For example, on at 08:00 with
    // "24 HRS" and no off date gives to = from + 1440.
    s.to = s.from + (rot > 0 ? rot : kMinutesPerDay);
    return s;
}

} // namespace

std::optional<Span> chartSpan(QByteArrayView dateOn, QByteArrayView timeOn, QByteArrayView dateOff,
                              QByteArrayView timeOff, QByteArrayView rotate)
{
    return spanOf(dateOn, timeOn, dateOff, timeOff, rotate, dayOf, clockOrMidnight, rotateMinutes);
}

bool SpanReader::keyOf(QByteArrayView text, Key &key)
{
    const char *p = text.data();
    const qsizetype n = text.size();
    // Texts over 16 bytes get no key and are read again each time.
    if (n > 16)
        return false;
    // Two loads that together cover every byte; with the size they tell texts apart.
    if (n >= 8) {
        std::memcpy(&key.a, p, 8);
        std::memcpy(&key.b, p + n - 8, 8);
    } else if (n >= 4) {
        quint32 a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        key.a = a;
        key.b = b;
    } else {
        const auto byte = [p](qsizetype i) { return quint64(static_cast<unsigned char>(p[i])); };
        // For up to three bytes, the first, middle and last bytes are all the bytes there are, so
        // with the size they fix the text.
        key.a = n > 0 ? byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16 : 0;
        key.b = 0;
    }
    key.size = qint32(n);
    return true;
}

template<class T, class Read>
T SpanReader::remembered(Memo<T> &memo, QByteArrayView text, Read &&read)
{
    // The top eight bits of the mixed key pick a slot from 0 to 255. A slot holds one key and its
    // value, so a different text hashing there replaces it. A key fixes every byte of its text, so
    // a hit returns the stored result without reading.
    Key key;
    if (!keyOf(text, key))
        return read(text);
    const quint64 mixed = (key.a * 0x9E3779B97F4A7C15ull) ^ (key.b * 0xC2B2AE3D27D4EB4Full) ^ quint64(key.size);
    Entry<T> &e = memo[size_t(mixed >> 56)];
    if (!(e.key == key)) {
        e.key = key;
        e.value = read(text);
    }
    return e.value;
}

std::optional<Span> SpanReader::span(QByteArrayView dateOn, QByteArrayView timeOn, QByteArrayView dateOff,
                                     QByteArrayView timeOff, QByteArrayView rotate)
{
    return spanOf(
        dateOn, timeOn, dateOff, timeOff, rotate, [this](QByteArrayView t) { return remembered(m_days, t, dayOf); },
        [this](QByteArrayView t) { return remembered(m_clocks, t, clockOrMidnight); },
        [this](QByteArrayView t) { return remembered(m_rotations, t, rotateMinutes); });
}

MonthRange monthFromName(const QString &name)
{
    // Accepts year then month ("2023-04", "202304"), month then year with a separator ("4_2023"),
    // or a word whose first three letters match a C-locale short month name, followed by a year
    // ("Sept 2023"). Only years 1900 to 2999 are accepted. Any other name returns the MonthRange
    // as it was constructed.
    const QString t = name.trimmed();
    MonthRange m;
    const auto make = [&](int y, int mo) {
        if (y >= 1900 && y <= 2999 && mo >= 1 && mo <= 12) {
            m.first = QDate(y, mo, 1);
            m.days = m.first.daysInMonth();
        }
    };
    static const QRegularExpression yearFirst(QStringLiteral("^(\\d{4})[-_ ./]?(\\d{1,2})$"));
    static const QRegularExpression monthFirst(QStringLiteral("^(\\d{1,2})[-_ ./](\\d{4})$"));
    static const QRegularExpression named(QStringLiteral("^([A-Za-z]+)[-_ .]*(\\d{4})$"));
    if (auto r = yearFirst.match(t); r.hasMatch()) {
        make(r.captured(1).toInt(), r.captured(2).toInt());
    } else if (auto r2 = monthFirst.match(t); r2.hasMatch()) {
        make(r2.captured(2).toInt(), r2.captured(1).toInt());
    } else if (auto r3 = named.match(t); r3.hasMatch()) {
        const QString word = r3.captured(1).left(3).toLower();
        QLocale c = QLocale::c();
        for (int mo = 1; mo <= 12; ++mo) {
            if (c.monthName(mo, QLocale::ShortFormat).toLower() == word)
                make(r3.captured(2).toInt(), mo);
        }
    }
    return m;
}

std::vector<Span> meterGaps(std::vector<Span> spans, const MonthRange &month, Minute changeover)
{
    std::vector<Span> gaps;
    // Sorts the copied spans by start, then passes them to forEachGap with an identity projection,
    // collecting each gap it reports in order.
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.from < b.from; });
    forEachGap(spans.begin(), spans.end(), [](const Span &s) { return s; }, month, changeover,
               [&](const Span &g) { gaps.push_back(g); });
    return gaps;
}

QString reasonText(int reasons)
{
    // The words appear in a fixed order, joined by commas. A value with none of these bits gives
    // an empty text.
    QStringList words;
    if (reasons & NoImageName)
        words << QStringLiteral("no image (N/A or LOST)");
    if (reasons & FrontMissing)
        words << QStringLiteral("front image missing");
    if (reasons & TraceMissing)
        words << QStringLiteral("trace missing");
    if (reasons & ZeroFlow)
        words << QStringLiteral("flow time 0");
    if (reasons & Undated)
        words << QStringLiteral("date on unreadable");
    return words.join(QStringLiteral(", "));
}

namespace {

bool hasImageName(QByteArrayView name)
{
    // An empty name, exactly "N/A" or anything starting with "LOST", in any case, means no image.
    // So "lost-2" has none and "N/A.jpg" has one.
    return !name.isEmpty() && !(name.size() == 3 && name.compare(QByteArrayView("N/A"), Qt::CaseInsensitive) == 0)
           && !(name.size() >= 4 && name.first(4).compare(QByteArrayView("LOST"), Qt::CaseInsensitive) == 0);
}

bool readsAsZero(QByteArrayView flow)
{
    // A short plain decimal with a digit other than 0 is not 0, read or not:
    // most flow times are told without reading them.
    if (flow.size() <= 15 && !flow.contains('e') && !flow.contains('E')
        && std::any_of(flow.begin(), flow.end(), [](char c) { return c >= '1' && c <= '9'; }))
        return false;
    // Everything else, such as "0.00", "0e5" or plain words, is parsed. Only a readable value
    // equal to 0 counts, so unreadable text is not zero.
    const std::optional<double> v = readNumber(flow);
    return v && *v == 0;
}

// The name without its last four characters (".jpg"), counted in code points.
QByteArrayView withoutExtension(QByteArrayView utf8)
{
    // Steps back four code points, skipping UTF-8 continuation bytes (10xxxxxx), so the cut falls
    // on a character boundary. "a.jpg" gives "a", and a name of four characters or fewer gives an
    // empty view.
    qsizetype end = utf8.size();
    for (int chars = 0; chars < 4 && end > 0; ++chars) {
        --end;
        while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            --end;
    }
    return utf8.first(end);
}

} // namespace

int chartReasons(QByteArrayView fileName, QByteArrayView flowTime, bool dated, const FolderNames &images,
                 bool checkImages)
{
    // Undated and zero flow are checked for every chart. A chart with no image name returns before
    // any lookup, and image lookups run only when checkImages is set.
    int reasons = Complete;
    if (!dated)
        reasons |= Undated;
    if (readsAsZero(flowTime))
        reasons |= ZeroFlow;
    if (!hasImageName(fileName)) {
        reasons |= NoImageName;
        return reasons;
    }
    if (!checkImages)
        return reasons;
    return reasons | imageReasons(fileName, images);
}

int imageReasons(QByteArrayView fileName, const FolderNames &images)
{
    // An empty listing sets only FrontMissing.
    if (images.isEmpty())
        return FrontMissing;  // and no trace at all
    int reasons = Complete;
    // The front image is looked up by its full name, and traces by the base name with .rs, .bs and
    // .gs. For "x.jpg" with x.bs but no x.rs, TraceMissing is set.
    if (!images.contains(fileName))
        reasons |= FrontMissing;
    const QByteArrayView base = withoutExtension(fileName);
    if (!base.isEmpty()) {
        // The red and black traces are drawn over the blue one; without it they
        // show nothing, so a chart with either but no blue trace lacks a trace.
        const bool blue = images.contains(base, ".rs");
        if (!blue && (images.contains(base, ".bs") || images.contains(base, ".gs")))
            reasons |= TraceMissing;
    }
    return reasons;
}

void prefetchImages(QByteArrayView fileName, const FolderNames &images, bool text)
{
    // Prefetches the front image and the .rs trace, the files imageReasons looks up first. Names
    // that mean no image, and empty listings, are skipped.
    if (images.isEmpty() || !hasImageName(fileName))
        return;
    images.prefetch(fileName, {}, text);
    if (const QByteArrayView base = withoutExtension(fileName); !base.isEmpty())
        images.prefetch(base, ".rs", text);
}

} // namespace Coverage
