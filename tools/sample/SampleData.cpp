/*
 * Generates sample input for the program: per-month comma-separated data files of chart rows and,
 * optionally, an Images folder of chart scans drawn by ChartArt. generateMonth builds one month's
 * rows deterministically from the seed and month, using a fixed cast of clients and fields and
 * seeded meters from makeMeter. It marks some rows as odd (blank client, "N/A" or "LOST" file
 * names, commas and quotes in cells) and some as special charts, and saveDataFile writes the rows.
 * writeRoot maps every chart's image files onto a small pool of ChartSets and renders each set's
 * contents once on a thread pool. It then fills every other path with a link or copy of a rendered
 * file and writes sample-cases.txt listing the special charts.
 */
#include "SampleData.h"

#include "ChartArt.h"
#include "SampleRandom.h"
#include "data/ChartFields.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageWriter>
#include <QMutex>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace SampleData {

namespace {

// ---------------------------------------------------------------------------
// Columns

// A data file holds every column of the chart table, in the table's order,
// then a few columns the program does not read.
constexpr int kTableColumns = [] {
    // Counts the entries of kChartFields that carry a column name; entries without one take no
    // place in the file.
    int n = 0;
    for (const ChartField &f : kChartFields)
        n += f.column ? 1 : 0;
    return n;
}();

// The place of a table field among the file's columns.
constexpr int columnOf(const ChartField &field)
{
    // Walks the table counting only fields with a column, so the result is the field's index among
    // file columns; a field with no column still gets the count of columns before it, and a field
    // not in the table gives -1.
    int n = 0;
    for (const ChartField &f : kChartFields) {
        if (&f == &field)
            return n;
        n += f.column ? 1 : 0;
    }
    return -1;
}
// Shorthand that maps a typed field enum to its file column through chartField and columnOf,
// evaluated at compile time where possible.
template <typename Field>
constexpr int col(Field field) { return columnOf(chartField(field)); }

// The columns the program ignores, after the table's.
enum IgnoredColumn { ClientName = kTableColumns, Integrator, Comments, ColumnCount };
// Must stay in the same order as the IgnoredColumn enumerators, since columnNames appends these
// names right after the table's columns.
const char *const kIgnoredNames[] = {"Client Name", "Integrator", "Comments"};

using T = TextField;
using N = NumberField;
using W = WholeField;
// Columns used often below are given names once, so the row builder and the odd-row switch can
// index the cells directly.
const int ClientId = col(T::ClientID);
const int MeterId = col(T::MeterID);
const int FileName = col(T::FileName);

// Header names in file order: the table's columns, then the ignored ones, matching the ColumnCount
// cells each row builds.
QStringList columnNames()
{
    QStringList names;
    for (const ChartField &f : kChartFields)
        if (f.column)
            names.append(QString::fromLatin1(f.column));
    for (const char *name : kIgnoredNames)
        names.append(QString::fromLatin1(name));
    return names;
}

// ---------------------------------------------------------------------------
// The people and places of the sample

struct Client {
    const char *id;
    const char *name;
    const char *operatorCode;
    const char *glPrefix;
    // Share of meters given to this client, out of 100; makeMeter walks these weights, so they
    // must keep adding up to 100.
    int weight;
};

// The four weights add to 100, e.g. a pick of 80 passes the first (45) and lands on the second
// client (80 - 45 = 35 <= 30 is false, so 35 - 30 = 5 <= 15 picks the third).
const Client kClients[] = {
    {"0417", "Kestrel Resources Ltd.", "0K47", "6100", 45},
    {"1236", "Brantwood Oil & Gas Inc.", "0B93", "5200", 30},
    {"2090", "Halloway Petroleum Corp.", "A1H2", "6150", 15},
    {"0058", "Ashgrove Energy Ltd.", "0A58", "4810", 10},
};

struct Field {
    const char *name;
    const char *shortName;
    const char *code;
    int township;
    int range;
    int meridian;
};

const Field kFields[] = {
    {"KESTREL CREEK", "KESTREL CK", "0412", 56, 7, 5},  {"ASHMORE", "ASHMORE", "0127", 48, 12, 5},
    {"BRANT LAKE", "BRANT LK", "0630", 62, 23, 4},      {"HOLLOW RIDGE", "HOLLOW RDG", "0855", 71, 4, 6},
    {"WILLOW BEND", "WILLOW BND", "0219", 39, 26, 4},   {"CRANE VALLEY", "CRANE VLY", "0346", 44, 2, 5},
    {"SILVER MEADOW", "SILVER MDW", "0781", 80, 10, 6}, {"NORTH FENWICK", "N FENWICK", "0503", 52, 18, 4},
};
// Number of fields, used to wrap the field picked from a client's index.
constexpr int kFieldCount = int(sizeof(kFields) / sizeof(kFields[0]));

// Indexed by makeMeter with values 0 to 3 (0 or 1 plus field % 3), so the list needs four entries.
const char *const kPoolUnits[] = {"UPPER SAND A", "LOWER SAND B", "DOLOMITE C", "SHALE UNIT D"};
// Ten entries, picked with r.range(0, 9); "Sales gas" appears twice and so is drawn more often.
const char *const kDescriptions[] = {"Sales gas", "Fuel gas", "Test separator", "Group separator", "Inlet",
                                     "Compressor discharge", "Flare", "Gas lift", "Well test", "Sales gas"};
// Cells with commas, which force csvCell to quote them.
const char *const kCommaDescriptions[] = {"Separator outlet, 2nd stage", "Sales, north header",
                                          "Fuel gas, compressor 2"};
const char *const kComments[] = {"Pen skipping", "Clock stopped", "Chart wet", "Ink faint", "Estimated",
                                 "Pens reset"};
const char *const kCommaComments[] = {"Pen skipping, re-inked", "Clock stopped, replaced chart",
                                      "Ink faint, estimated 6 hrs"};
// Cycled in turn by the NameLost odd rows, so the first five such rows each use a different
// spelling.
const char *const kLostNames[] = {"LOST CHART", "Lost in transit", "LOST", "Lost", "LOST - NOT RECEIVED"};
const char *const kInitials[] = {"JK", "MT", "RL", "DP", "SW", "AH"};

// Orifice sizes, indexed by Meter::orifice (0 to 9); the metric and inch tables must keep the same
// length and order.
const double kOrificeMm[] = {12.7, 15.875, 19.05, 22.225, 25.4, 28.575, 31.75, 38.1, 44.45, 50.8};
// Line sizes, indexed by Meter::line (0 to 3), in millimetres and inches respectively.
const double kLineMm[] = {52.5, 77.93, 102.26, 154.05};
const double kOrificeIn[] = {0.5, 0.625, 0.75, 0.875, 1.0, 1.125, 1.25, 1.5, 1.75, 2.0};
const double kLineIn[] = {2.067, 3.068, 4.026, 6.065};

// Typical line temperature of a calendar month, in degrees Celsius.
const double kMonthTemperature[] = {-6, -5, -1, 4, 9, 13, 16, 15, 10, 5, 0, -4};

// The degree sign; in a Windows-1252 file it encodes as a single byte through toLatin1.
const QChar kDegree(0x00B0);

// Everything about one meter that stays the same from month to month; makeMeter rebuilds it from
// the seed and the meter's number, so equal inputs give an equal meter.
struct Meter {
    int client = 0;
    int field = 0;
    QString meterId, wellId, lsd, batteryName, batteryCode, poolName, poolCode, description;
    QString groupNumber, systemCode, glCode;
    bool metric = true;
    int orifice = 0;
    int line = 0;
    QString rotate;
    int period = 7;               // days per chart
    int chartNoBase = 0;
    double staticKpa = 0, diffKpa = 0, rateE3 = 0, tempOffset = 0;
    int timeOnBase = 0;           // minutes after midnight
    int weekday = 0;              // first chart of a month: this many days after the 1st
    bool late = false;            // its last chart of a month is put on in the next month
};

// Zero-pads a number to width digits, e.g. pad(7, 3) gives "007"; a wider number is not cut.
QString pad(qint64 value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Builds meter k from its own random stream, so a meter's identity depends only on seed and k and
// not on how many other meters exist.
Meter makeMeter(quint64 seed, int k)
{
    // The stream is seeded from the overall seed plus k, with a constant that differs from the
    // other mixSeed uses in this file, so meter streams do not repeat the month or set streams.
    Rng r(mixSeed(seed, 0x3E7E000000ull + quint64(k)));
    Meter m;
    int pick = r.range(1, 100);
    // Walks the client weights until the pick falls inside one; with the weights summing to 100
    // and the pick at most 100, the walk stops within the table.
    while (pick > kClients[m.client].weight) {
        pick -= kClients[m.client].weight;
        ++m.client;
    }
    // Each client gets a run of three neighbouring fields, wrapping round eight, e.g. client 2
    // picks from fields 6, 7 and 0.
    m.field = (m.client * 3 + r.range(0, 2)) % kFieldCount;
    const Field &f = kFields[m.field];
    const Client &c = kClients[m.client];
    // 7919 is prime and does not divide 90000, so the first 90000 meters differ.
    m.meterId = pad(qint64(k) * 7919 % 90000 + 10000, 8);
    // About 4% of meters have no well ID.
    m.wellId = r.chance(0.04) ? QString() : pad(r.range(100, 19999), 6);
    m.lsd = QStringLiteral("%1-%2-%3-%4W%5")
                .arg(pad(r.range(1, 16), 2), pad(r.range(1, 36), 2), pad(f.township + r.range(-2, 2), 3),
                     pad(std::max(1, f.range + r.range(-1, 1)), 2))
                .arg(f.meridian);
    const int battery = r.range(1, 3);
    // Battery name from the field's short name and the battery number, e.g. battery 2 in "KESTREL
    // CK" with range 7 gives "KESTREL CK 08-09 BTY".
    m.batteryName = QStringLiteral("%1 %2-%3 BTY").arg(QLatin1String(f.shortName), pad(battery * 4, 2),
                                                        pad(f.range + battery, 2));
    m.batteryCode = QStringLiteral("BT%1%2").arg(QLatin1String(f.code), pad(battery * 37, 3));
    m.groupNumber = r.chance(0.06) ? QString() : pad(m.field * 10 + battery, 3);
    // 0 or 1 plus field % 3 stays within 0..3, the four pool units.
    const int pool = r.range(0, 1) + (m.field % 3);
    m.poolName = QStringLiteral("%1 %2").arg(QLatin1String(f.name), QLatin1String(kPoolUnits[pool]));
    m.poolCode = r.chance(0.08) ? QString() : QStringLiteral("%1%2").arg(QLatin1String(f.code), pad(pool * 101 + 18, 3));
    m.systemCode = QStringLiteral("S%1").arg(pad(m.client * 4 + battery, 2));
    m.description = r.chance(0.1) ? QString() : QString::fromLatin1(kDescriptions[r.range(0, 9)]);
    // Fuel and flare meters get their own GL suffix and a smaller gas rate below.
    const bool fuel = m.description.startsWith(QLatin1String("Fuel"));
    const bool flare = m.description == QLatin1String("Flare");
    m.glCode = QStringLiteral("%1-%2").arg(QLatin1String(c.glPrefix), fuel ? "210" : flare ? "300" : "100");
    m.metric = r.chance(0.8);
    m.line = r.range(0, 3);
    m.orifice = std::min(9, r.range(0, 4) + m.line * 2);
    // 15% of meters are daily charts; of the rest, rot 16 to 25 print "8 DAY" but still rotate
    // every 7 days.
    const int rot = r.range(1, 100);
    if (rot <= 15) {
        m.rotate = QStringLiteral("24 HR");
        m.period = 1;
    } else {
        m.rotate = rot <= 25 ? QStringLiteral("8 DAY") : QStringLiteral("7 DAY");
        m.period = 7;
    }
    m.chartNoBase = r.range(1000, 60000);
    m.staticKpa = r.uniform(350, 6200);
    m.diffKpa = r.uniform(3, 45);
    m.rateE3 = r.uniform(2, 180) * (flare ? 0.05 : fuel ? 0.1 : 1.0);
    m.tempOffset = r.uniform(-3, 8);
    // Daily charts go on at 8:00 or 9:00 (480 or 540 minutes); weekly ones between 7:00 and 16:00
    // in 5-minute steps (84 to 192 times 5).
    m.timeOnBase = m.period == 1 ? r.range(8, 9) * 60 : r.range(7 * 12, 16 * 12) * 5;
    // Offset of the weekly chart's first day within the month, used by chartDates.
    m.weekday = r.range(0, 6);
    m.late = r.chance(0.35);
    return m;
}

// ---------------------------------------------------------------------------
// Odd rows

enum class Oddity {
    // Kinds of irregular row the sample contains on purpose, each applied by a case of the switch
    // in generateMonth.
    None, NoClientEmpty, NoClientBlank, NoClientBlankQuoted, NameNA, NameLost, EmptyOrifice,
    EmptyTemperature, EmptyWell, CommaComment, CommaDescription, DoubledQuote, QuotedPlain
};

struct OddCount {
    Oddity kind;
    int count;
};

// How many rows of each odd kind a month gets; months under 20 rows have none, and so cannot offer
// the "na-name" or "lost-name" special either. For 2000 rows: 2 empty clients, 1 blank, 1 quoted
// blank, 4 "N/A", 5 "LOST", and so on.
QList<OddCount> oddCounts(int rows)
{
    if (rows < 20)
        return {};
    return {{Oddity::NoClientEmpty, std::max(1, rows / 900)},  {Oddity::NoClientBlank, std::max(1, rows / 1500)},
            {Oddity::NoClientBlankQuoted, 1},                  {Oddity::NameNA, std::max(1, rows / 500)},
            {Oddity::NameLost, std::max(2, rows / 400)},       {Oddity::EmptyOrifice, std::max(1, rows / 600)},
            {Oddity::EmptyTemperature, std::max(1, rows / 700)}, {Oddity::EmptyWell, std::max(1, rows / 800)},
            {Oddity::CommaComment, std::max(1, rows / 400)},   {Oddity::CommaDescription, std::max(1, rows / 800)},
            {Oddity::DoubledQuote, 1},                         {Oddity::QuotedPlain, std::max(1, rows / 1000)}};
}

// ---------------------------------------------------------------------------
// Rows of one month

struct ChartRow {
    // Position among the month's kept rows before the rows are sorted by date; odd and special
    // choices are keyed by this index.
    int index = 0;                // generation order
    QString clientId, meterId, dateOn, timeOn, fileName;
    QString frontName;            // the front image's name on disk (empty: no images)
    Oddity oddity = Oddity::None;
    // Empty for an ordinary chart; otherwise one of the names from specialKinds.
    QString special;              // kind of special chart, if any
};

struct MonthRows {
    QList<QByteArray> lines;      // data lines in file order, without line ends
    QList<ChartRow> charts;       // every row, in generation order (only when asked for)
};

// Quotes a cell when asked to or when it holds a comma, quote or line break, doubling inner
// quotes: Bypass 2" line becomes "Bypass 2"" line".
QString csvCell(const QString &value, bool forceQuotes = false)
{
    if (forceQuotes || value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"'))
        || value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n'))) {
        QString quoted = value;
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    return value;
}

// Formats with fixed decimals and drops the sign of a negative zero: -0.04 at one decimal gives
// "-0.0", whose characters are all zeros but the sign and point, so it becomes "0.0".
QString fixed(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (text.startsWith(QLatin1Char('-')) && text.count(QLatin1Char('0')) == text.size() - 2)
        text.remove(0, 1);    // no "-0.0"
    return text;
}

// Wraps the minutes into one day before formatting, so -30 gives 1410 and "23:30", and 1470 gives
// "0:30"; hours are not padded.
QString clockText(int minutes)
{
    minutes = ((minutes % 1440) + 1440) % 1440;
    return QStringLiteral("%1:%2").arg(minutes / 60).arg(pad(minutes % 60, 2));
}

// The days on which the meter's charts of the month are put on: every day or
// every seventh day, the last perhaps in the first days of the next month.
QList<QDate> chartDates(const Meter &m, const QDate &first, const QDate &last)
{
    // Daily meters get each day of the month plus, if late, the 1st of the next month; weekly ones
    // start at first + weekday and step by 7, running up to three days past the month's end when
    // late. Example: weekday 5 in a 30-day month gives days 6, 13, 20 and 27.
    QList<QDate> dates;
    if (m.period == 1) {
        for (QDate d = first; d <= last; d = d.addDays(1))
            dates.append(d);
        if (m.late)
            dates.append(last.addDays(1));
    } else {
        const QDate end = m.late ? last.addDays(3) : last;
        for (QDate d = first.addDays(m.weekday); d <= end; d = d.addDays(7))
            dates.append(d);
    }
    return dates;
}

// Accepts "YYYY-MM" by appending a day and parsing the whole date; anything else leaves *first
// untouched and returns false.
bool parseMonth(const QString &text, QDate *first)
{
    const QDate d = QDate::fromString(text + QLatin1String("-01"), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        return false;
    *first = d;
    return true;
}

// Builds `rows` data rows for the month beginning `first`. With `specials`
// given, that many rows (other than the odd ones) are set aside as special
// charts, in the order of the list.
MonthRows generateMonth(quint64 seed, const QDate &first, int rows, bool keepCharts, bool windows1252,
                        const QStringList &specials)
{
    // With no rows there are no lines and no charts; saveDataFile still writes the header.
    MonthRows out;
    if (rows <= 0)
        return out;
    // The month's stream depends on year and month, so each month of a run draws different rows
    // while repeating exactly for the same seed.
    const quint64 monthSeed = mixSeed(seed, quint64(first.year() * 100 + first.month()));
    Rng pickRng(mixSeed(monthSeed, 0x0DD));

    // Decide up front which rows are odd and which are special.
    std::vector<int> order(static_cast<size_t>(rows));
    // A Fisher-Yates shuffle of the row indices; odd rows take the first places of the shuffled
    // order and specials the next ones, so no row is both.
    for (int i = 0; i < rows; ++i)
        order[size_t(i)] = i;
    for (int i = rows - 1; i > 0; --i)
        std::swap(order[size_t(i)], order[size_t(pickRng.range(0, i))]);
    QHash<int, Oddity> odd;
    QHash<int, QString> special;
    size_t taken = 0;
    for (const OddCount &oc : oddCounts(rows))
        for (int n = 0; n < oc.count && taken < order.size(); ++n)
            odd.insert(order[taken++], oc.kind);
    // Each special kind takes one row, unless the rows have run out; the name kinds are matched
    // later to the first "N/A" and "LOST" rows instead.
    for (const QString &kind : specials) {
        if (kind == QLatin1String("na-name") || kind == QLatin1String("lost-name"))
            continue;     // these take an odd row, below
        if (taken < order.size())
            special.insert(order[taken++], kind);
    }

    // Last day of the month, the bound for chartDates.
    const QDate last = first.addDays(first.daysInMonth() - 1);
    // Days since this fixed date, divided by the period, give chart numbers that climb steadily
    // from one chart to the next.
    const qint64 epoch = QDate(2020, 1, 1).toJulianDay();
    const int monthTemp = int(kMonthTemperature[first.month() - 1]);
    const QString tempUnit = QString(kDegree) + QLatin1Char('C');

    // A data line with its sort key, the approximate minute it was put on.
    struct Keyed {
        qint64 key;
        int index;
        QByteArray line;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(rows));
    // The first "N/A" and "LOST" rows (in generation order) serve as the
    // special charts without images.
    bool naSpecialDone = !specials.contains(QLatin1String("na-name"));
    bool lostSpecialDone = !specials.contains(QLatin1String("lost-name"));
    int lostVariant = 0;
    int commaVariant = 0;

    // Enough meters for the rows; a small file still takes its rows from several
    // meters, dropping the charts left over at random.
    const int wanted = std::max(rows, std::min(rows * 8, 48));
    int candidates = 0;
    int meters = 0;
    // Adds meters until their charts cover the wanted number; makeMeter is called again in the
    // loop below with the same arguments and gives the same meter.
    while (candidates < wanted)
        candidates += int(chartDates(makeMeter(seed, meters++), first, last).size());
    // keep marks which candidate charts become rows; exactly candidates - rows of them are
    // dropped.
    std::vector<char> keep(static_cast<size_t>(candidates), 1);
    {
        std::vector<int> all(static_cast<size_t>(candidates));
        for (int i = 0; i < candidates; ++i)
            all[size_t(i)] = i;
        // A partial shuffle: each step swaps a random not-yet-chosen candidate into place n and
        // drops it, so the dropped ones are a uniform random choice.
        for (int n = 0; n < candidates - rows; ++n) {
            std::swap(all[size_t(n)], all[size_t(pickRng.range(n, candidates - 1))]);
            keep[size_t(all[size_t(n)])] = 0;
        }
    }

    // index counts kept rows; candidate counts every chart date, matching positions in keep.
    int index = 0;
    int candidate = 0;
    for (int k = 0; k < meters; ++k) {
        const Meter m = makeMeter(seed, k);
        const Client &client = kClients[m.client];
        const Field &field = kFields[m.field];
        // Each meter has its own stream for the month, so its rows do not shift when other meters
        // change.
        Rng r(mixSeed(monthSeed, 0xC4A27000000ull + quint64(k)));
        const QList<QDate> dates = chartDates(m, first, last);

        for (const QDate &on : dates) {
            // Time on varies up to 40 minutes round the meter's usual time, clamped into the day.
            const int timeOn = std::clamp(m.timeOnBase + r.range(-40, 40), 0, 1439);
            const double hours = m.period * 24.0;
            double flow = hours;
            // 2% of charts show no flow, 12% lose a part of the period rounded to quarter hours
            // (for a weekly chart, up to 67.2 of 168 hours), and the rest flow the whole period.
            const double state = r.uniform();
            if (state < 0.02)
                flow = 0;
            else if (state < 0.14)
                flow = hours - std::round(r.uniform(0.25, hours * 0.4) * 4) / 4;
            const double orifice = m.metric ? kOrificeMm[m.orifice] : kOrificeIn[m.orifice];
            const double lineSize = m.metric ? kLineMm[m.line] : kLineIn[m.line];
            // Daily volume scaled by hours flowed, with 5% noise; it can come out negative, so the
            // cells below clamp it at zero.
            const double volume = flow <= 0 ? 0.0 : m.rateE3 * flow / 24 * (1 + 0.05 * r.gauss());
            // 85% of charts have one integration; of the rest, 80% two and the others three.
            const int integ = r.chance(0.85) ? 1 : r.chance(0.8) ? 2 : 3;
            const QDate off = on.addDays(m.period);

            QStringList cells(ColumnCount);
            cells[ClientId] = QString::fromLatin1(client.id);
            cells[ClientName] = QString::fromLatin1(client.name);
            cells[MeterId] = m.meterId;
            cells[col(T::WellID)] = m.wellId;
            cells[col(T::LSD)] = m.lsd;
            cells[col(T::FieldName)] = QString::fromLatin1(field.name);
            cells[col(T::FieldCode)] = QString::fromLatin1(field.code);
            cells[col(T::BatteryName)] = m.batteryName;
            cells[col(T::BatteryCode)] = m.batteryCode;
            cells[col(T::PoolName)] = m.poolName;
            cells[col(T::PoolCode)] = m.poolCode;
            cells[col(T::Description)] = m.description;
            cells[col(N::OrificeSize)] = fixed(orifice, 3);
            cells[col(T::OrificeUnit)] = m.metric ? QStringLiteral("mm") : QStringLiteral("in");
            cells[col(N::LineSize)] = fixed(lineSize, m.metric ? 2 : 3);
            cells[col(T::LineUnit)] = cells[col(T::OrificeUnit)];
            // Example: a weekly meter with base 30000 and a chart put on 70 days after 1 Jan 2020
            // gives 30000 + 70 / 7 = 30010.
            cells[col(W::ChartNo)] = QString::number(m.chartNoBase + (on.toJulianDay() - epoch) / m.period);
            cells[col(T::DateOn)] = on.toString(QStringLiteral("MM/dd/yyyy"));
            cells[col(T::TimeOn)] = clockText(timeOn);
            cells[col(T::DateOff)] = off.toString(QStringLiteral("MM/dd/yyyy"));
            // Time off differs from time on by up to 30 minutes, wrapping past midnight through
            // clockText.
            cells[col(T::TimeOff)] = clockText(timeOn + r.range(-30, 30));
            cells[col(N::Temperature)] = fixed(monthTemp + m.tempOffset + 2 * r.gauss(), 1);
            cells[col(T::TempUnit)] = tempUnit;
            cells[col(T::FlowTime)] = fixed(flow, 2);
            cells[col(T::RotateTime)] = m.rotate;
            cells[col(W::IntegCount)] = QString::number(integ);
            cells[col(N::StatPress)] = fixed(m.staticKpa * (1 + 0.03 * r.gauss()), 1);
            cells[col(T::StatUnit)] = QStringLiteral("kPa");
            cells[col(N::DiffPress)] = fixed(flow <= 0 ? 0.0 : std::max(0.5, m.diffKpa * (1 + 0.1 * r.gauss())), 2);
            cells[col(T::DiffUnit)] = QStringLiteral("kPa");
            cells[col(N::Volume)] = fixed(std::max(0.0, volume), 4);
            cells[col(T::VolUnit)] = QStringLiteral("e3m3");
            cells[col(T::Energy)] = fixed(std::max(0.0, volume) * 38.1, 1);
            cells[col(T::EnergyUnit)] = QStringLiteral("GJ");
            // Image base name, meter ID and month-day, e.g. "00017919_0305"; two charts of one
            // meter on the same day would share it.
            const QString base = m.meterId + QLatin1Char('_') + on.toString(QStringLiteral("MMdd"));
            cells[FileName] = base + QLatin1String(".jpg");
            cells[col(T::GroupNumber)] = m.groupNumber;
            cells[col(T::SystemCode)] = m.systemCode;
            cells[col(T::OperatorCode)] = QString::fromLatin1(client.operatorCode);
            cells[col(T::GLCode)] = m.glCode;
            cells[Integrator] = QString::fromLatin1(kInitials[r.range(0, 5)]);
            cells[Comments] = r.chance(0.04) ? QString::fromLatin1(kComments[r.range(0, 5)]) : QString();

            // All of this row's random draws happen before the keep check, so the meter's stream
            // moves on the same way whether or not a chart is dropped.
            if (!keep[size_t(candidate++)])
                continue;
            // Odd and special plans were made by kept-row index, so they are looked up with index,
            // not candidate.
            const Oddity oddity = odd.value(index, Oddity::None);
            bool quoteBlank = false;
            bool quoteMeter = false;
            switch (oddity) {
            case Oddity::None: break;
            case Oddity::NoClientEmpty: cells[ClientId].clear(); break;
            case Oddity::NoClientBlank: cells[ClientId] = QStringLiteral(" "); break;
            case Oddity::NoClientBlankQuoted:
                cells[ClientId] = QStringLiteral(" ");
                quoteBlank = true;
                break;
            // A file name of "N/A" or "LOST" means the row has no images; see usable below.
            case Oddity::NameNA: cells[FileName] = QStringLiteral("N/A"); break;
            case Oddity::NameLost: {
                // Variants cycle through all five spellings across the month's LOST rows.
                const int v = lostVariant++ % 5;
                cells[FileName] = QString::fromLatin1(kLostNames[v]);
                break;
            }
            case Oddity::EmptyOrifice: cells[col(N::OrificeSize)].clear(); break;
            case Oddity::EmptyTemperature: cells[col(N::Temperature)].clear(); break;
            case Oddity::EmptyWell: cells[col(T::WellID)].clear(); break;
            // commaVariant is shared with CommaDescription, so the two kinds step through their
            // lists together.
            case Oddity::CommaComment: cells[Comments] = QString::fromLatin1(kCommaComments[commaVariant++ % 3]); break;
            case Oddity::CommaDescription:
                cells[col(T::Description)] = QString::fromLatin1(kCommaDescriptions[commaVariant++ % 3]);
                break;
            case Oddity::DoubledQuote: cells[col(T::Description)] = QStringLiteral("Bypass 2\" line"); break;
            // The meter ID is quoted even though it has no comma, testing that quotes around a
            // plain value are stripped.
            case Oddity::QuotedPlain: quoteMeter = true; break;
            }

            // A row may already be special from the shuffle; a case-mismatch chart names an
            // upper-case .JPG in the data while its front is written as .jpg on disk.
            QString kind = special.value(index);
            if (kind == QLatin1String("case-mismatch"))
                cells[FileName] = base + QLatin1String(".JPG");
            // The first "N/A" and first "LOST" row in generation order become the name specials,
            // and only if those kinds were asked for.
            if (oddity == Oddity::NameNA && !naSpecialDone) {
                kind = QStringLiteral("na-name");
                naSpecialDone = true;
            } else if (oddity == Oddity::NameLost && !lostSpecialDone) {
                kind = QStringLiteral("lost-name");
                lostSpecialDone = true;
            }

            QString line;
            line.reserve(320);
            for (int c = 0; c < ColumnCount; ++c) {
                if (c > 0)
                    line += QLatin1Char(',');
                // The forced quotes give the quoted-blank client cell as a quoted space and quote
                // the plain meter ID.
                line += csvCell(cells[c], (c == ClientId && quoteBlank) || (c == MeterId && quoteMeter));
            }
            // Rows come roughly in the order the charts were put on, a little shuffled.
            const qint64 key = on.toJulianDay() * 1440 + timeOn + r.range(-720, 720);
            // Windows-1252 output goes through toLatin1; every character the sample uses,
            // including the degree sign, falls in that range.
            keyed.push_back({key, index, windows1252 ? line.toLatin1() : line.toUtf8()});

            if (keepCharts) {
                ChartRow chart;
                chart.index = index;
                chart.clientId = cells[ClientId];
                chart.meterId = m.meterId;
                chart.dateOn = cells[col(T::DateOn)];
                chart.timeOn = cells[col(T::TimeOn)];
                chart.fileName = cells[FileName];
                // "N/A" and "LOST" rows get no front name, so writeRoot makes no images for them.
                const bool usable = oddity != Oddity::NameNA && oddity != Oddity::NameLost;
                if (usable)
                    chart.frontName = base + QLatin1String(".jpg");
                chart.oddity = oddity;
                chart.special = kind;
                out.charts.append(chart);
            }
            ++index;
        }
    }

    // The stable sort keeps generation order among rows with equal keys, so output depends only on
    // the seed.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) { return a.key < b.key; });
    out.lines.reserve(qsizetype(keyed.size()));
    for (Keyed &k : keyed)
        out.lines.append(std::move(k.line));
    return out;
}

// The header is plain ASCII and is encoded as Latin-1 whatever encoding the rows use.
QByteArray headerLine() { return columnNames().join(QLatin1Char(',')).toLatin1(); }

bool saveDataFile(const QString &path, const QList<QByteArray> &lines, QString *error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed run
    // leaves any earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    // Lines end in CRLF; the buffer is written out in pieces of just over 1 MiB to bound memory
    // for large months.
    QByteArray chunk = headerLine() + "\r\n";
    for (const QByteArray &line : lines) {
        chunk += line;
        chunk += "\r\n";
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    if (!file.commit()) {
        *error = QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Images

enum class Content { Front, Trace0, Trace1, Trace2, TraceSmall, TraceLarge, Prepared, BackJpeg, BackTiff };
// Must match the number of Content values; ChartSet::primary is indexed by Content.
constexpr int kContentCount = 9;

enum class TraceFormat { MonoPng, GrayPng, MonoTiff };

struct ChartSet {
    ChartArt::Look look;
    TraceFormat traceFormat = TraceFormat::MonoPng;
    // The first path found for each content; that file is rendered and any later path of the same
    // content and set becomes a link to it.
    QString primary[kContentCount];   // where each content is rendered; empty: not needed
};

// A path that receives a copy or link of set `set`'s primary file for `content`.
struct Target {
    QString path;
    int set;
    Content content;
};

struct FileRecipe {
    Content content;
    const char *suffix;   // appended to the base name; nullptr: the front's own name
};

// Files of each special chart.
QList<FileRecipe> specialRecipe(const QString &kind, int pens)
{
    using C = Content;
    // The special kinds give fixed file lists; "no-back" and "large" fall through to the end,
    // where a third-pen trace is added when the set has three pens.
    QList<FileRecipe> files;
    if (kind == QLatin1String("missing-front"))
        return {{C::Trace0, ".rs"}, {C::Trace1, ".bs"}, {C::BackJpeg, ".jbac"}};
    if (kind == QLatin1String("only-bs"))
        return {{C::Front, nullptr}, {C::Trace1, ".bs"}, {C::BackJpeg, ".jbac"}};
    // This recipe lists the third trace whatever the set, so writeRoot moves these charts onto a
    // set with three pens.
    if (kind == QLatin1String("rs-and-a"))
        return {{C::Front, nullptr}, {C::Trace0, ".rs"}, {C::Trace1, ".bs"}, {C::Trace2, ".gs"},
                {C::Prepared, "a.jpg"}, {C::BackJpeg, ".jbac"}};
    if (kind == QLatin1String("a-only"))
        return {{C::Front, nullptr}, {C::Prepared, "a.jpg"}, {C::BackJpeg, "b.jpg"}};
    if (kind == QLatin1String("no-back"))
        files = {{C::Front, nullptr}, {C::Trace0, ".rs"}, {C::Trace1, ".bs"}};
    else if (kind == QLatin1String("back-b-and-tif"))
        return {{C::Front, nullptr}, {C::Trace0, ".rs"}, {C::Trace1, ".bs"}, {C::BackJpeg, "b.jpg"},
                {C::BackTiff, ".tif"}};
    else if (kind == QLatin1String("back-tif-only"))
        return {{C::Front, nullptr}, {C::Trace0, ".rs"}, {C::BackTiff, ".tif"}};
    else if (kind == QLatin1String("trace-smaller"))
        return {{C::Front, nullptr}, {C::TraceSmall, ".rs"}, {C::Trace1, ".bs"}, {C::BackJpeg, ".jbac"}};
    else if (kind == QLatin1String("trace-larger"))
        return {{C::Front, nullptr}, {C::TraceLarge, ".rs"}, {C::Trace1, ".bs"}, {C::BackJpeg, ".jbac"}};
    else if (kind == QLatin1String("case-mismatch"))
        return {{C::Front, nullptr}, {C::Trace0, ".rs"}, {C::Trace1, ".bs"}, {C::BackJpeg, ".jbac"}};
    else if (kind == QLatin1String("large"))
        files = {{C::Front, nullptr}, {C::Trace0, ".rs"}, {C::Trace1, ".bs"}, {C::BackJpeg, ".jbac"}};
    else if (kind == QLatin1String("huge"))
        return {{C::Front, nullptr}, {C::Trace0, ".rs"}, {C::BackJpeg, ".jbac"}};
    else
        return {};
    // Only the fall-through kinds reach here; the others have already returned their lists.
    if (pens >= 3)
        files.append({C::Trace2, ".gs"});
    return files;
}

// Files of an ordinary chart, drawn at random.
QList<FileRecipe> ordinaryRecipe(Rng &r, int pens)
{
    using C = Content;
    // Every ordinary chart has a front. Traces: 78% all pens, 6% only the prepared "a.jpg", 2% red
    // trace plus "a.jpg", 7% red trace only, 7% none.
    QList<FileRecipe> files{{C::Front, nullptr}};
    const double traces = r.uniform();
    if (traces < 0.78) {
        files.append({C::Trace0, ".rs"});
        files.append({C::Trace1, ".bs"});
        if (pens >= 3)
            files.append({C::Trace2, ".gs"});
    } else if (traces < 0.84) {
        files.append({C::Prepared, "a.jpg"});
    } else if (traces < 0.86) {
        files.append({C::Trace0, ".rs"});
        files.append({C::Prepared, "a.jpg"});
    } else if (traces < 0.93) {
        files.append({C::Trace0, ".rs"});
    }
    // Backs: 72% ".jbac", 12% "b.jpg", 7% ".tif", 2% both "b.jpg" and ".tif", 7% no back.
    const double backs = r.uniform();
    if (backs < 0.72) {
        files.append({C::BackJpeg, ".jbac"});
    } else if (backs < 0.84) {
        files.append({C::BackJpeg, "b.jpg"});
    } else if (backs < 0.91) {
        files.append({C::BackTiff, ".tif"});
    } else if (backs < 0.93) {
        files.append({C::BackJpeg, "b.jpg"});
        files.append({C::BackTiff, ".tif"});
    }
    return files;
}

// Returns an empty string on success or a message naming the path; a null image is taken as a
// failed render.
QString writeImage(const QImage &image, const QString &path, const QByteArray &format, int quality = -1,
                   int compression = -1)
{
    if (image.isNull())
        return QStringLiteral("Cannot render %1 (out of memory?)").arg(QDir::toNativeSeparators(path));
    // Any existing file or link at the path is removed first, so rewriting never writes through an
    // old link into a shared file.
    QFile::remove(path);
    QImageWriter writer(path, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (compression >= 0)
        writer.setCompression(compression);
    if (!writer.write(image))
        return QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), writer.errorString());
    return QString();
}

// Renders the contents of one set that some chart needs. Returns the first error.
QString renderSet(const ChartArt &art, const ChartSet &set, int *files)
{
    // need tells whether some chart asked for this content of the set; path gives the file to
    // render it into.
    auto need = [&set](Content c) { return !set.primary[int(c)].isEmpty(); };
    auto path = [&set](Content c) { return set.primary[int(c)]; };
    QString error;
    // Keeps the first error and counts each file written without one; later failures are still
    // attempted.
    auto put = [&](const QString &e) {
        if (error.isEmpty() && !e.isEmpty())
            error = e;
        if (e.isEmpty())
            ++*files;
    };

    if (need(Content::Front) || need(Content::Prepared)) {
        // The front is rendered once and reused for both the front file and the prepared overlay.
        const QImage front = art.front();
        if (need(Content::Front))
            put(writeImage(front, path(Content::Front), "jpeg", 82));
        if (need(Content::Prepared))
            put(writeImage(art.prepared(front), path(Content::Prepared), "jpeg", 82));
    }
    // The two odd-sized red traces use canvases of 80% and 120% of the front, e.g. 1600 and 2400
    // pixels for a 2000-pixel front.
    const int size = art.look().size;
    const struct {
        Content content;
        int pen;
        int canvas;
    } traces[] = {{Content::Trace0, 0, size},
                  {Content::Trace1, 1, size},
                  {Content::Trace2, 2, size},
                  {Content::TraceSmall, 0, int(std::lround(size * 0.8))},
                  {Content::TraceLarge, 0, int(std::lround(size * 1.2))}};
    for (const auto &t : traces) {
        if (!need(t.content))
            continue;
        const QImage gray = art.trace(t.pen, t.canvas);
        // The set's trace format picks 1-bit PNG, 8-bit gray PNG, or 1-bit TIFF; the 1-bit forms
        // threshold the gray trace without dithering.
        switch (set.traceFormat) {
        case TraceFormat::MonoPng:
            put(writeImage(gray.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither), path(t.content), "png"));
            break;
        case TraceFormat::GrayPng: put(writeImage(gray, path(t.content), "png")); break;
        case TraceFormat::MonoTiff:
            put(writeImage(gray.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither), path(t.content), "tiff",
                           -1, 1));
            break;
        }
    }
    if (need(Content::BackJpeg) || need(Content::BackTiff)) {
        // One back render serves both the JPEG and the grayscale TIFF.
        const QImage back = art.back();
        if (need(Content::BackJpeg))
            put(writeImage(back, path(Content::BackJpeg), "jpeg", 78));
        if (need(Content::BackTiff))
            put(writeImage(back.convertToFormat(QImage::Format_Grayscale8), path(Content::BackTiff), "tiff", -1, 1));
    }
    return error;
}

enum class LinkMode { Hard, Symbolic, Copy };

// Gives `target` the content of `source`: a hard link, else a relative symbolic
// link, else a copy. `mode` remembers what worked, so a file system without
// hard links is not asked again for every file.
bool linkFile(const QString &source, const QString &target, LinkMode *mode, Report *report)
{
    // The target is removed first because link, symlink and QFile::copy do not overwrite an
    // existing file.
    QFile::remove(target);
#ifdef Q_OS_UNIX
    if (*mode == LinkMode::Hard) {
        // On failure the mode drops to symbolic for this and every later call.
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0) {
            ++report->hardLinks;
            return true;
        }
        *mode = LinkMode::Symbolic;
    }
#else
    if (*mode == LinkMode::Hard)
        *mode = LinkMode::Symbolic;
#endif
    if (*mode == LinkMode::Symbolic) {
        // The symbolic link is relative to the target's folder, so the tree still works after
        // being moved as a whole.
        const QString relative = QFileInfo(target).dir().relativeFilePath(source);
        if (QFile::link(relative, target)) {
            ++report->symLinks;
            return true;
        }
        *mode = LinkMode::Copy;
    }
    if (QFile::copy(source, target)) {
        ++report->copies;
        return true;
    }
    // Reached only when copying also fails; the mode stays at Copy.
    report->error = QStringLiteral("Cannot write %1").arg(QDir::toNativeSeparators(target));
    return false;
}

// The special kinds to plant in month `month`: "large" only when a large size is set, and "huge"
// only in the first month and when a huge size is set.
QStringList kindsForMonth(const Options &o, int month)
{
    QStringList kinds;
    for (const QString &kind : specialKinds()) {
        if (kind == QLatin1String("large") && o.largeImageSize <= 0)
            continue;
        if (kind == QLatin1String("huge") && (o.hugeImageSize <= 0 || month != 0))
            continue;
        kinds.append(kind);
    }
    return kinds;
}

} // namespace

// ---------------------------------------------------------------------------

QStringList specialKinds()
{
    // The order here is also the order of the cases in sample-cases.txt within each month.
    return {QStringLiteral("missing-front"), QStringLiteral("only-bs"),       QStringLiteral("rs-and-a"),
            QStringLiteral("a-only"),        QStringLiteral("no-back"),       QStringLiteral("back-b-and-tif"),
            QStringLiteral("back-tif-only"), QStringLiteral("trace-smaller"), QStringLiteral("trace-larger"),
            QStringLiteral("case-mismatch"), QStringLiteral("large"),         QStringLiteral("huge"),
            QStringLiteral("na-name"),       QStringLiteral("lost-name")};
}

// Every column written to a data file, including the ones the program ignores.
QStringList fileColumns() { return columnNames(); }

// Only the table's columns, leaving out the ignored ones at the end.
QStringList readColumns() { return columnNames().mid(0, kTableColumns); }

bool writeDataFile(const QString &path, int rows, quint64 seed, const QString &month, bool windows1252,
                   QString *error)
{
    // Lets callers pass no error pointer; messages then go to a local string.
    QString dummy;
    if (!error)
        error = &dummy;
    QDate first;
    if (!parseMonth(month, &first)) {
        *error = QStringLiteral("Not a production month (YYYY-MM): %1").arg(month);
        return false;
    }
    if (rows < 0) {
        *error = QStringLiteral("The number of rows cannot be negative");
        return false;
    }
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        *error = QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(info.absolutePath()));
        return false;
    }
    // A lone data file keeps no charts and plants no specials, though odd rows are still included.
    const MonthRows data = generateMonth(seed, first, rows, false, windows1252, {});
    return saveDataFile(path, data.lines, error);
}

Report writeRoot(const QString &rootPath, const Options &options)
{
    Report report;
    Options o = options;
    // At least two pool sets, because the trace-smaller and trace-larger specials use sets 0 and 1
    // directly; images are at least 16 pixels.
    o.poolSize = std::max(2, o.poolSize);
    o.imageSize = std::max(16, o.imageSize);
    const QDir root(rootPath);
    if (!QDir().mkpath(root.absolutePath())) {
        report.error = QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(rootPath));
        return report;
    }
    // Several recipes write TIFF, so a run with images stops early when Qt has no TIFF writer.
    if (o.images && !QImageWriter::supportedImageFormats().contains("tiff")) {
        report.error = QStringLiteral("TIFF images cannot be written: the Qt image format plugins are missing "
                                      "(Debian package qt6-image-formats-plugins)");
        return report;
    }

    // Chart sets: the ordinary pool, then one large set per month, then the huge one.
    std::vector<ChartSet> sets;
    // Small size changes so pool sets differ slightly in resolution, cycling every four sets.
    static const double sizeSteps[] = {1.0, 1.008, 1.024, 0.992};
    for (int i = 0; i < o.poolSize; ++i) {
        ChartSet set;
        // Rounded to an even number of pixels: an image size of 2000 gives 2000, 2016, 2048 and
        // 1984 in turn.
        set.look.size = int(std::lround(o.imageSize * sizeSteps[i % 4] / 2)) * 2;
        set.look.backSize = set.look.size;
        // Every third set, starting with set 0, has two pens; so set 1 has three, daily charts
        // fall on sets 1, 5, 9 and so on, and trace formats cycle every five sets.
        set.look.pens = i % 3 == 0 ? 2 : 3;
        set.look.daily = i % 4 == 1;
        set.look.seed = mixSeed(o.seed, 0x5E7000 + quint64(i));
        set.traceFormat = i % 5 == 3 ? TraceFormat::MonoTiff : i % 5 == 4 ? TraceFormat::GrayPng : TraceFormat::MonoPng;
        sets.push_back(set);
    }
    // Large sets follow the pool, one per month, so month mi uses set firstLarge + mi; their backs
    // stay at the ordinary size.
    const int firstLarge = int(sets.size());
    if (o.largeImageSize > 0) {
        for (int m = 0; m < o.months.size(); ++m) {
            ChartSet set;
            set.look.size = o.largeImageSize;
            set.look.backSize = o.imageSize;
            set.look.pens = 3;
            set.look.daily = m % 2 == 1;
            set.look.seed = mixSeed(o.seed, 0x1A46E000 + quint64(m));
            sets.push_back(set);
        }
    }
    // The single huge set, if any, comes last; hugeSet equals sets.size() when there is none.
    const int hugeSet = int(sets.size());
    if (o.hugeImageSize > 0) {
        ChartSet set;
        set.look.size = o.hugeImageSize;
        set.look.backSize = o.imageSize;
        set.look.pens = 3;
        set.look.seed = mixSeed(o.seed, 0x4A6E);
        sets.push_back(set);
    }
    // Sets that the special charts use among the ordinary ones.
    auto setWithPens = [&](int pens, int from) {
        for (int i = 0; i < o.poolSize; ++i)
            if (sets[size_t((from + i) % o.poolSize)].look.pens >= pens)
                return (from + i) % o.poolSize;
        return from % o.poolSize;
    };

    std::vector<Target> links;
    for (int mi = 0; mi < o.months.size(); ++mi) {
        const QString month = o.months.at(mi);
        QDate first;
        if (!parseMonth(month, &first)) {
            report.error = QStringLiteral("Not a production month (YYYY-MM): %1").arg(month);
            return report;
        }
        const QString monthDir = root.absoluteFilePath(month);
        const QString imagesDir = monthDir + QLatin1String("/Images");
        if (!QDir().mkpath(imagesDir)) {
            report.error = QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(imagesDir));
            return report;
        }
        // With varyRows the count cycles through 92%, 100% and 108% over months, e.g. 1000 rows
        // become 920, 1000 and 1080.
        int rows = std::max(0, o.rowsPerMonth);
        if (o.varyRows)
            rows = int(std::lround(rows * (1 + (mi % 3 - 1) * 0.08)));
        const QStringList kinds = o.images ? kindsForMonth(o, mi) : QStringList();
        // Only the month whose index equals legacyEncodingMonth is written in Windows-1252.
        const MonthRows data = generateMonth(o.seed, first, rows, true, mi == o.legacyEncodingMonth, kinds);
        if (!saveDataFile(monthDir + QLatin1Char('/') + o.dataFileName, data.lines, &report.error))
            return report;
        report.months.append(month);
        report.rows.append(int(data.lines.size()));
        if (!o.images)
            continue;

        // One stream per month for picking sets and recipes, apart from the row streams.
        Rng r(mixSeed(o.seed, 0x1A6E5000 + quint64(mi)));
        for (const ChartRow &chart : data.charts) {
            // Specials are recorded even for name specials, which have no images.
            if (!chart.special.isEmpty())
                report.specials.append({chart.special, month, chart.clientId, chart.meterId, chart.dateOn,
                                        chart.timeOn, chart.fileName});
            if (chart.frontName.isEmpty())
                continue;
            // The set is drawn before looking at the kind, so specials consume the stream just as
            // ordinary charts do.
            int set = r.range(0, o.poolSize - 1);
            QList<FileRecipe> files;
            const QString &kind = chart.special;
            if (kind.isEmpty()) {
                files = ordinaryRecipe(r, sets[size_t(set)].look.pens);
            } else {
                // Trace-smaller uses set 0 and trace-larger set 1; both exist because the pool has
                // at least two sets.
                if (kind == QLatin1String("trace-smaller"))
                    set = 0;
                else if (kind == QLatin1String("trace-larger"))
                    set = 1;
                else if (kind == QLatin1String("rs-and-a"))
                    set = setWithPens(3, set);
                else if (kind == QLatin1String("large"))
                    set = firstLarge + mi;
                else if (kind == QLatin1String("huge"))
                    set = hugeSet;
                files = specialRecipe(kind, sets[size_t(set)].look.pens);
            }
            // chopped(4) strips ".jpg" from the front name, so a suffix such as "a.jpg" yields
            // "00017919_0305a.jpg".
            const QString base = imagesDir + QLatin1Char('/') + chart.frontName.chopped(4);
            for (const FileRecipe &f : files) {
                const QString path = f.suffix ? base + QLatin1String(f.suffix)
                                              : imagesDir + QLatin1Char('/') + chart.frontName;
                // The first chart to need a content of a set claims the rendered file; every later
                // chart's file becomes a link to it, so charts sharing a set have identical
                // images.
                QString &primary = sets[size_t(set)].primary[int(f.content)];
                if (primary.isEmpty())
                    primary = path;
                else
                    links.push_back({path, set, f.content});
            }
        }
    }

    if (o.images) {
        // Outlines of the lettering are made here, on the GUI thread; the
        // rendering itself runs on the pool.
        std::vector<std::unique_ptr<ChartArt>> arts;
        std::vector<int> jobs;
        for (size_t i = 0; i < sets.size(); ++i) {
            bool used = false;
            for (const QString &p : sets[i].primary)
                used = used || !p.isEmpty();
            // ChartArt is built here rather than in the jobs, since its constructor turns
            // lettering into outlines and must run on the GUI thread.
            arts.push_back(used ? std::make_unique<ChartArt>(sets[i].look) : nullptr);
            if (used)
                jobs.push_back(int(i));
        }
        // Largest first, so the long ones do not come last.
        std::stable_sort(jobs.begin(), jobs.end(),
                         [&](int a, int b) { return sets[size_t(a)].look.size > sets[size_t(b)].look.size; });
        // Each job reads only its own set and art; sets is not changed while the pool runs, and
        // the mutex guards the shared count and first error.
        QThreadPool pool;
        pool.setMaxThreadCount(o.threads > 0 ? o.threads : std::max(1, QThread::idealThreadCount()));
        QMutex mutex;
        QString firstError;
        int files = 0;
        for (int job : jobs) {
            pool.start([&, job] {
                int written = 0;
                const QString error = renderSet(*arts[size_t(job)], sets[size_t(job)], &written);
                QMutexLocker lock(&mutex);
                files += written;
                if (firstError.isEmpty())
                    firstError = error;
            });
        }
        // Links are made only after every render has finished, because each link needs its source
        // file to exist.
        pool.waitForDone();
        report.setsRendered = int(jobs.size());
        report.filesWritten = files;
        if (!firstError.isEmpty()) {
            report.error = firstError;
            return report;
        }
        // One mode for the whole run, so once hard links fail the rest go straight to symbolic
        // links or copies.
        LinkMode mode = LinkMode::Hard;
        for (const Target &t : links)
            if (!linkFile(sets[size_t(t.set)].primary[int(t.content)], t.path, &mode, &report))
                return report;
    }

    // A list of the special charts, for whoever looks for them in the program.
    const QStringList kindOrder = specialKinds();
    // Cases are grouped by month and, within a month, listed in specialKinds order.
    std::stable_sort(report.specials.begin(), report.specials.end(),
                     [&kindOrder](const SpecialChart &a, const SpecialChart &b) {
                         if (a.month != b.month)
                             return a.month < b.month;
                         return kindOrder.indexOf(a.kind) < kindOrder.indexOf(b.kind);
                     });
    // The list is tab-separated with one line per special chart; if it cannot be opened it is left
    // out and the report is still marked ok.
    QSaveFile list(root.absoluteFilePath(QStringLiteral("sample-cases.txt")));
    if (list.open(QIODevice::WriteOnly)) {
        QByteArray text = "Month\tCase\tClient ID\tMeter ID\tDATE ON\tTIME ON\tFILE NAME\n";
        for (const SpecialChart &s : report.specials)
            text += QStringList{s.month, s.kind, s.clientId, s.meterId, s.dateOn, s.timeOn, s.fileName}
                        .join(QLatin1Char('\t'))
                        .toUtf8()
                    + '\n';
        list.write(text);
        list.commit();
    }
    report.ok = true;
    return report;
}

} // namespace SampleData
