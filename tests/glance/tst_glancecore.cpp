// The month at a glance, core: what a chart covers, the gaps of a meter, the
// overview's day cells, the totals by unit and the marks store.
#include "data/DataLoader.h"
#include "glance/ChartMarks.h"
#include "support/PoolHold.h"
#include "support/RecordBuilder.h"
#include "glance/Coverage.h"
#include "glance/GroupTotals.h"
#include "glance/MonthOverview.h"
#include "glance/MonthWork.h"
#include "images/EarlyListing.h"
#include "images/ImageFiles.h"
#include "glance/SameMeter.h"
#include "glance/MeterHistory.h"
#include "glance/RowParts.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Coverage;
using namespace Glance;

namespace {

// Minute of the given hour and minute on a day of March 2024, where day 1 is March 1, day 0 is
// February 29 and day 32 is April 1. So at(4, 8) is minuteOf(March 4) plus 480.
Minute at(int day, int hour, int minute = 0)
{
    return minuteOf(QDate(2024, 3, 1).addDays(day - 1)) + hour * 60 + minute;
}

// Builds one chart of client C1 with the given on and off times, a rotate time that defaults to 24
// HR, and a flow time of 24. Its image name is the meter, an underscore, the last two characters
// of dateOn and .jpg. For 03/01/2024 those characters are the year digits, so meter B gets
// B_24.jpg.
ChartRecord chart(const QString &meter, const QString &dateOn, const QString &timeOn, const QString &dateOff = {},
                  const QString &timeOff = {}, const QString &rotate = QStringLiteral("24 HR"))
{
    return RecordBuilder()
        .client(QStringLiteral("C1"))
        .byMeter(meter)
        .day(dateOn)
        .time(timeOn)
        .off(dateOff, timeOff)
        .set(TextField::RotateTime, rotate)
        .set(TextField::FlowTime, QStringLiteral("24"))
        .file(meter + QLatin1Char('_') + dateOn.right(2) + QStringLiteral(".jpg"));
}

// March 2024 as a month range: its first day and 31 days.
const MonthRange kMarch{QDate(2024, 3, 1), 31};

// Passes over the rows split as given while it lives.
class SplitRows
{
public:
    // Keeps the split in force at construction and restores it on destruction, so a failing check
    // cannot leave this split for later tests.
    SplitRows(int maxParts, int minRows) : m_before(rowSplit()) { rowSplit() = {maxParts, minRows}; }
    ~SplitRows() { rowSplit() = m_before; }

private:
    RowSplit m_before;
};

// Makes an empty file in folder, named by its bytes.
bool touch(const QString &folder, const QByteArray &name)
{
    // Uses open(2) on the raw bytes so names that are not valid UTF-8 can be made. Returns true
    // only when both open and close succeed.
    const int fd = ::open((QFile::encodeName(folder) + '/' + name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    return fd >= 0 && ::close(fd) == 0;
}

// What happens after the early listing of a month's Images folder starts.
enum AfterStart { Nothing, FileAdded, OtherMonthChosen, Forgotten };

} // namespace

// Checks the month-at-a-glance core: chart spans, dates, numbers, meter gaps, image reasons,
// folder listings, the background month work, overview day cells, totals by unit, meter history,
// marks and adjacent-month lookups.
class TestGlanceCore : public QObject
{
    Q_OBJECT
private slots:
    // A span uses the off date and time when they are readable and fall after the on time.
    // Otherwise the rotate time sets the length: 24 HR gives one day, 7 DAY seven, 8 day eight (in
    // any case), and an unreadable rotate time one day. An unreadable on date, or an on time such
    // as 25:00, gives no span.
    void span_data()
    {
        QTest::addColumn<QString>("dateOn");
        QTest::addColumn<QString>("timeOn");
        QTest::addColumn<QString>("dateOff");
        QTest::addColumn<QString>("timeOff");
        QTest::addColumn<QString>("rotate");
        QTest::addColumn<bool>("dated");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::newRow("off time given") << "03/04/2024" << "8:00" << "03/05/2024" << "8:20" << "24 HR" << true << at(4, 8) << at(5, 8, 20);
        QTest::newRow("iso dates") << "2024-03-04" << "08:00" << "2024-03-11" << "07:45" << "" << true << at(4, 8) << at(11, 7, 45);
        QTest::newRow("no off: 24 HR") << "03/04/2024" << "8:00" << "" << "" << "24 HR" << true << at(4, 8) << at(5, 8);
        QTest::newRow("no off: 7 DAY") << "03/04/2024" << "8:00" << "" << "" << "7 DAY" << true << at(4, 8) << at(11, 8);
        QTest::newRow("unreadable off: 8 DAY") << "03/04/2024" << "8:00" << "soon" << "x" << "8 day" << true << at(4, 8) << at(12, 8);
        QTest::newRow("off before on: rotation") << "03/04/2024" << "8:00" << "03/03/2024" << "8:00" << "7 DAY" << true << at(4, 8) << at(11, 8);
        QTest::newRow("nothing readable: one day") << "03/04/2024" << "8:00" << "" << "" << "weekly" << true << at(4, 8) << at(5, 8);
        QTest::newRow("undated") << "yesterday" << "8:00" << "03/05/2024" << "8:00" << "24 HR" << false << qint64(0) << qint64(0);
        QTest::newRow("bad time on") << "03/04/2024" << "25:00" << "" << "" << "24 HR" << false << qint64(0) << qint64(0);
    }
    void span()
    {
        QFETCH(QString, dateOn);
        QFETCH(QString, timeOn);
        QFETCH(QString, dateOff);
        QFETCH(QString, timeOff);
        QFETCH(QString, rotate);
        QFETCH(bool, dated);
        // The five cells go in as UTF-8 bytes. from and to are fetched only for rows expected to
        // be dated.
        const auto s = chartSpan(dateOn.toUtf8(), timeOn.toUtf8(), dateOff.toUtf8(), timeOff.toUtf8(), rotate.toUtf8());
        QCOMPARE(bool(s), dated);
        if (s) {
            QFETCH(qint64, from);
            QFETCH(qint64, to);
            QCOMPARE(s->from, from);
            QCOMPARE(s->to, to);
        }
    }

    // The day of a date cell, against the calendar's own reading.
    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("M/d/yyyy") << "3/4/2024" << QDate(2024, 3, 4);
        QTest::newRow("leap day") << "02/29/2024" << QDate(2024, 2, 29);
        QTest::newRow("no leap day") << "02/29/2023" << QDate();
        QTest::newRow("leap century") << "2000-02-29" << QDate(2000, 2, 29);
        QTest::newRow("no leap century") << "1900/02/29" << QDate();
        QTest::newRow("31st of a short month") << "04/31/2024" << QDate();
        QTest::newRow("day first with dots") << "31.12.1999" << QDate(1999, 12, 31);
        QTest::newRow("time after the date") << "12/01/2023 00:00:00" << QDate(2023, 12, 1);
        QTest::newRow("year 0") << "0000-01-01" << QDate();
        QTest::newRow("first day of year 1") << "0001-01-01" << QDate(1, 1, 1);
        QTest::newRow("month 13") << "13/01/2024" << QDate();
        QTest::newRow("two-digit year") << "03/04/24" << QDate();
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        const std::optional<QDate> d = parseDate(text.toUtf8());
        QCOMPARE(d.value_or(QDate()), date);
        // A parsed day must give the same minute as the calendar's own date.
        if (d)
            QCOMPARE(minuteOf(*d), minuteOf(date));
    }

    // Blanks around the number and a missing leading digit are accepted. A decimal comma, nan,
    // infinity and values beyond the double range are unreadable.
    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<double>("value");
        QTest::newRow("decimal") << "12.5" << true << 12.5;
        QTest::newRow("blanks") << " 0 " << true << 0.0;
        QTest::newRow("signs") << "-2.25" << true << -2.25;
        QTest::newRow("no leading digit") << ".5" << true << 0.5;
        QTest::newRow("exponent") << "1e3" << true << 1000.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("comma") << "12,5" << false << 0.0;
        QTest::newRow("nan") << "nan" << false << 0.0;
        QTest::newRow("inf") << "-inf" << false << 0.0;
        QTest::newRow("too large") << "1e400" << false << 0.0;
    }
    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QFETCH(double, value);
        // Reads the cell's UTF-8 bytes. The value is compared only when the cell is readable.
        const std::optional<double> v = readNumber(text.toUtf8());
        QCOMPARE(bool(v), readable);
        if (v)
            QCOMPARE(*v, value);
    }

    // Each day(d) chart runs from 08:00 on d to 08:00 the next day. A 30-minute change-over is no
    // gap, but two hours is one. Order and overlap do not matter, and time before the first chart
    // or outside the month is no gap. A gap stops at the month's end: a chart ending at 08:00 on
    // the 30th and one starting April 2 give a gap up to April 1, 00:00.
    void gaps_data()
    {
        QTest::addColumn<std::vector<Span>>("spans");
        QTest::addColumn<std::vector<Span>>("gaps");
        const auto day = [](int d) { return Span{at(d, 8), at(d + 1, 8)}; };
        QTest::newRow("back to back") << std::vector<Span>{day(3), day(4), day(5)} << std::vector<Span>{};
        QTest::newRow("one chart missing") << std::vector<Span>{day(3), day(5)} << std::vector<Span>{{at(4, 8), at(5, 8)}};
        QTest::newRow("change-over of 30 minutes") << std::vector<Span>{{at(3, 8), at(4, 7, 30)}, day(4)} << std::vector<Span>{};
        QTest::newRow("change-over of 2 hours") << std::vector<Span>{{at(3, 8), at(4, 6)}, day(4)} << std::vector<Span>{{at(4, 6), at(4, 8)}};
        QTest::newRow("overlap, any order") << std::vector<Span>{day(6), {at(3, 8), at(6, 20)}, day(3)} << std::vector<Span>{};
        QTest::newRow("before first chart is no gap") << std::vector<Span>{day(10)} << std::vector<Span>{};
        QTest::newRow("chart ran into the month") << std::vector<Span>{{at(0, 8), at(2, 8)}, day(3)} << std::vector<Span>{{at(2, 8), at(3, 8)}};
        QTest::newRow("across the month's end") << std::vector<Span>{day(30), {at(31, 8), at(38, 8)}} << std::vector<Span>{};
        QTest::newRow("late chart starts after month end") << std::vector<Span>{day(29), day(33)} << std::vector<Span>{{at(30, 8), at(32, 0)}};
        QTest::newRow("outside the month") << std::vector<Span>{{at(-5, 8), at(-4, 8)}} << std::vector<Span>{};
    }
    void gaps()
    {
        QFETCH(std::vector<Span>, spans);
        QFETCH(std::vector<Span>, gaps);
        // meterGaps takes the spans in any order and returns the gaps within the month range.
        QCOMPARE(meterGaps(spans, kMarch), gaps);
    }

    // In the folder below, m1_04 has a front, a .rs and a .bs and counts as Complete, while m1_05
    // has no front. m1_06 has a front and only a .bs, and the non-ASCII _02 name a front and only
    // a .gs; both give TraceMissing. The non-ASCII _01 name has a front and a .rs and is Complete.
    // Names match in any letter case, non-ASCII ones too. A flow of 0.00 gives ZeroFlow, but an
    // empty flow does not.
    void reasons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("flow");
        QTest::addColumn<int>("reasons");
        QTest::newRow("complete") << "m1_04.jpg" << "24" << int(Complete);
        QTest::newRow("N/A any case") << "n/a" << "24" << int(NoImageName);
        QTest::newRow("LOST any case") << "Lost chart" << "24" << int(NoImageName);
        QTest::newRow("front missing") << "m1_05.jpg" << "24" << int(FrontMissing);
        QTest::newRow("red trace without blue") << "m1_06.jpg" << "24" << int(TraceMissing);
        QTest::newRow("zero flow") << "m1_04.jpg" << "0.00" << int(ZeroFlow);
        QTest::newRow("empty flow is not zero") << "m1_04.jpg" << "" << int(Complete);
        QTest::newRow("non-ASCII name, any case") << QString::fromUtf8("\u00dcBER_01.jpg") << "24" << int(Complete);
        QTest::newRow("non-ASCII trace without blue") << QString::fromUtf8("\u00fcber_02.jpg") << "24" << int(TraceMissing);
    }
    void reasons()
    {
        QFETCH(QString, name);
        QFETCH(QString, flow);
        QFETCH(int, reasons);
        const FolderNames images({"M1_04.JPG", "m1_04.rs", "m1_04.bs", "m1_06.jpg", "m1_06.bs",
                                  QString::fromUtf8("\u00fcber_01.JPG"), QString::fromUtf8("\u00fcBER_01.rs"),
                                  QString::fromUtf8("\u00fcber_02.jpg"), QString::fromUtf8("\u00dcber_02.gs")});
        QCOMPARE(chartReasons(name.toUtf8(), flow.toUtf8(), true, images, true), reasons);
    }

    // The Images folder listed by its bytes finds a name as the image display
    // does: regular files (and links to one inside the folder) only, hidden
    // ones too, any letter case and normalisation, names that are not UTF-8
    // by their Windows-1252 reading.
    void folderListing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("exact") << "M1_01.jpg" << true;
        QTest::newRow("other case") << "m1_01.JPG" << true;
        QTest::newRow("twins in case") << "twin.jpg" << true;
        QTest::newRow("hidden") << ".hidden.jpg" << true;
        QTest::newRow("subfolder") << "sub.jpg" << false;
        QTest::newRow("fifo") << "pipe.jpg" << false;
        QTest::newRow("link inside") << "link-in.jpg" << true;
        QTest::newRow("link outside") << "link-out.jpg" << false;
        QTest::newRow("dangling link") << "dangling.jpg" << false;
        QTest::newRow("non-ASCII, other case") << QString::fromUtf8("\u00fcber.jpg") << true;
        QTest::newRow("NFC finds NFD") << QString::fromUtf8("caf\u00e9.jpg") << true;
        QTest::newRow("Windows-1252 bytes") << QString::fromUtf8("DONN\u00c9ES.jpg") << true;
        QTest::newRow("U+FFFD for one name") << QString::fromUtf8("x\ufffd.jpg") << true;
        QTest::newRow("U+FFFD for two names") << QString::fromUtf8("y\ufffd.jpg") << false;
        QTest::newRow("absent") << "M1_02.jpg" << false;
    }
    void folderListing()
    {
        QFETCH(QString, name);
        QFETCH(bool, found);
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/Images");
        // mkpath makes sub.jpg a folder, so the name is present but is not a regular file.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub.jpg")));
        const QList<QByteArray> notUtf8{"donn\xe9" "es.jpg", "x\xe9.jpg", "y\xe9.jpg", "y\xe8.jpg"};
        // The temporary folder cannot remove names that are not UTF-8.
        const auto removeNotUtf8 = qScopeGuard([&] {
            for (const QByteArray &n : notUtf8)
                ::unlink((QFile::encodeName(folder) + '/' + n).constData());
        });
        // cafe followed by a combining accent is the decomposed form that the composed lookup must
        // find.
        for (const QByteArray &n : QList<QByteArray>{"M1_01.jpg", "Twin.jpg", "TWIN.jpg", ".hidden.jpg",
                                                     "\xc3\x9c" "BER.jpg", "cafe\xcc\x81.jpg"} + notUtf8)
            QVERIFY(touch(folder, n));
        QVERIFY(touch(dir.path(), "outside.jpg"));
        QCOMPARE(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.jpg")).constData(), 0600), 0);
        // link-in points at a regular file in the folder, link-out at one outside it, and dangling
        // at a name that does not exist.
        QVERIFY(QFile::link(folder + QStringLiteral("/M1_01.jpg"), folder + QStringLiteral("/link-in.jpg")));
        QVERIFY(QFile::link(dir.path() + QStringLiteral("/outside.jpg"), folder + QStringLiteral("/link-out.jpg")));
        QVERIFY(QFile::link(folder + QStringLiteral("/gone.jpg"), folder + QStringLiteral("/dangling.jpg")));

        const FolderNames names = FolderNames::list(folder);
        QVERIFY(names.readable());
        QCOMPARE(names.contains(name), found);
        // The stem-and-suffix form of contains must give the same answer as the whole name.
        QCOMPARE(names.contains(name.toUtf8().chopped(4), ".jpg"), found);
        // The image display reads the folder the same way.
        QCOMPARE(ImageFiles::findChartFiles(folder, name).exists(ImageFiles::Front), found);
    }

    // The listing made when the month was chosen serves the month only while
    // it is that month's and the folder has not changed since.
    void earlyListing_data()
    {
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("taken");
        QTest::newRow("unchanged") << int(Nothing) << true;
        QTest::newRow("file added since") << int(FileAdded) << false;
        QTest::newRow("other month chosen meanwhile") << int(OtherMonthChosen) << false;
        QTest::newRow("forgotten") << int(Forgotten) << false;
    }
    void earlyListing()
    {
        QFETCH(int, after);
        QFETCH(bool, taken);
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/2024-03/Images");
        const QString other = dir.path() + QStringLiteral("/2024-04/Images");
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(other));
        QVERIFY(touch(folder, "M1_01.jpg"));
        QTest::qWait(2100);  // past the coarsest clock tick of the last change
        // Clears the early listing on every exit, so no later test sees one left over.
        const auto forget = qScopeGuard([] { ImageFiles::EarlyListing::forget(); });
        // Starts the listing as if March had just been chosen. The data row then adds a file,
        // starts another month, forgets the listing or does nothing before take().
        ImageFiles::EarlyListing::start(folder);
        if (after == FileAdded) {
            // The short wait puts the new file after the listing began.
            QTest::qWait(50);
            QVERIFY(touch(folder, "M1_02.jpg"));
        } else if (after == OtherMonthChosen) {
            ImageFiles::EarlyListing::start(other);
        } else if (after == Forgotten) {
            ImageFiles::EarlyListing::forget();
        }
        // The folder is asked for with a trailing slash and must still match the listed path.
        const auto names = ImageFiles::EarlyListing::take(folder + QLatin1Char('/'));
        QCOMPARE(bool(names), taken);
        if (names)
            QVERIFY(names->contains(QStringLiteral("m1_01.jpg")));
        // The month's work sees the folder as it is now: a front added since
        // the listing is there.
        QList<ChartRecord> rows{chart("M1", "03/01/2024", "8:00"), chart("M1", "03/02/2024", "8:00")};
        rows[0].strFileName = QStringLiteral("M1_01.jpg");
        rows[1].strFileName = QStringLiteral("M1_02.jpg");
        // The rows the month work checks: two M1 charts whose fronts are M1_01.jpg and M1_02.jpg.
        const ChartTree tree = ChartTree::build(ChartTable::fromRecords(rows), 1);
        const std::shared_ptr<MonthWork> work = MonthWork::start(tree, folder, QStringLiteral("2024-03"));
        QVERIFY(work->wait());
        QVERIFY(work->result().imagesChecked);
        // The second chart is Complete only when M1_02.jpg was made after the listing, and
        // FrontMissing otherwise, whether or not the early listing was taken.
        QCOMPARE(work->result().facts.reasons[1], quint8(after == FileAdded ? Complete : FrontMissing));
    }

    // A folder that cannot be read (or is not there) lists as unreadable,
    // holding no names.
    void unreadableFolder()
    {
        QTemporaryDir dir;
        // A folder that does not exist and a path to a regular file both list as unreadable.
        QVERIFY(!FolderNames::list(dir.path() + QStringLiteral("/none")).readable());
        const QString folder = dir.path() + QStringLiteral("/Images");
        QVERIFY(QDir().mkpath(folder) && touch(folder, "a.jpg"));
        QVERIFY(!FolderNames::list(folder + QStringLiteral("/a.jpg")).readable());
        QVERIFY(FolderNames::list(folder).readable());
        if (::geteuid() == 0)
            QSKIP("the superuser reads every folder");
        // Mode 0300 allows writing and entering but not reading, so listing fails.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0300), 0);
        const FolderNames names = FolderNames::list(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        QVERIFY(!names.readable());
        QVERIFY(names.isEmpty());
    }

    // The month's work in the background comes to what the passes give one
    // after the other: the facts with the images looked at, the marks, the
    // totals; without a readable Images folder the images are not looked at.
    void monthWorkAgrees_data()
    {
        QTest::addColumn<bool>("withFolder");
        QTest::newRow("Images folder") << true;
        QTest::newRow("no Images folder") << false;
    }
    void monthWorkAgrees()
    {
        QFETCH(bool, withFolder);
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/Images");
        if (withFolder) {
            QVERIFY(QDir().mkpath(folder));
            // A_01 gets a front and a .rs, A_02 a capitalised front and a .bs, and B_01 a front
            // only. A_04 gets nothing.
            for (const char *n : {"A_01.jpg", "a_01.rs", "A_02.JPG", "A_02.bs", "B_01.jpg"})
                QVERIFY(touch(folder, n));
        }
        QList<ChartRecord> rows{chart("A", "03/01/2024", "8:00"), chart("A", "03/02/2024", "8:00"),
                                chart("A", "03/04/2024", "8:00"), chart("B", "03/01/2024", "9:00")};
        for (int r = 0; r < 4; ++r)
            rows[r].strFileName = QString::fromLatin1(std::array{"A_01.jpg", "A_02.jpg", "A_04.jpg", "B_01.jpg"}[size_t(r)]);
        // B's chart flows 0, which gives ZeroFlow.
        rows[3].strFlowTime = QStringLiteral("0");
        const ChartTree tree = ChartTree::build(ChartTable::fromRecords(rows), 1);
        // The work runs in the background on the tree; wait() blocks until the result is ready.
        const auto work = MonthWork::start(tree, folder, QStringLiteral("2024-03"));
        QVERIFY(work->wait());
        const MonthFacts &m = work->result();
        const FolderNames names = FolderNames::list(folder);
        QCOMPARE(m.imagesChecked, withFolder);
        ChartFacts facts = ChartFacts::build(*tree.table());
        // Image reasons are added only when the folder exists, matching imagesChecked.
        if (withFolder)
            facts.addImageReasons(*tree.table(), names);
        QCOMPARE(m.facts.reasons, facts.reasons);
        QCOMPARE(m.facts.incompleteCount, facts.incompleteCount);
        QCOMPARE(m.facts.span, facts.span);
        QCOMPARE(m.facts.meter, facts.meter);
        QCOMPARE(m.month.first, kMarch.first);
        // Marks rebuilt from the facts made here, to compare node by node with the work's own.
        const std::vector<NodeCompleteness> marks = treeCompleteness(tree, facts, kMarch);
        QCOMPARE(m.completeness.size(), marks.size());
        for (size_t node = 0; node < marks.size(); ++node) {
            QCOMPARE(m.completeness[node].gapDays, marks[node].gapDays);
            QCOMPARE(m.completeness[node].incomplete, marks[node].incomplete);
        }
        // Only the root node's totals are compared.
        QCOMPARE(m.totals.at(0), GroupTotals::compute(tree).at(0));
        if (withFolder)  // A_02 lacks its blue trace, A_04 its front; B_01 flows 0
            QCOMPARE(facts.reasons, (std::vector<quint8>{Complete, TraceMissing, FrontMissing, ZeroFlow}));
    }

    // Work cancelled before it ran, or dropped by whoever started it, ends
    // without results and never calls back after cancel().
    void monthWorkCancelled()
    {
        const ChartTree tree = ChartTree::build(ChartTable::fromRecords({chart("A", "03/01/2024", "8:00")}), 1);
        std::atomic<int> called{0};
        std::shared_ptr<MonthWork> cancelled;
        {
            // While the hold lives the jobs wait, so cancel() lands before either one runs.
            PoolHold hold(MonthWork::pool());
            cancelled = MonthWork::start(tree, {}, QStringLiteral("2024-03"), [&] { ++called; });
            // Started and let go: it still runs, on its own copy of the tree.
            MonthWork::start(tree, {}, QStringLiteral("2024-03"), [&] { called += 10; });
            cancelled->cancel();
            // wait() on cancelled work reports false.
            QVERIFY(!cancelled->wait());
        }
        // A value of 10 means the dropped work's callback ran once and the cancelled one's never
        // did.
        QCOMPARE(called.load(), 10);
        // Cancelled work never counts as finished.
        QVERIFY(!cancelled->finished());
    }

    // yyyy-MM, yyyyMM, MM-yyyy and a short English month name with the year give the first of that
    // month. Any other name gives an invalid date.
    void monthNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDate>("first");
        QTest::newRow("yyyy-MM") << "2023-12" << QDate(2023, 12, 1);
        QTest::newRow("yyyyMM") << "202402" << QDate(2024, 2, 1);
        QTest::newRow("MM-yyyy") << "02-2024" << QDate(2024, 2, 1);
        QTest::newRow("Mon yyyy") << "Dec 2023" << QDate(2023, 12, 1);
        QTest::newRow("not a month") << "delivery" << QDate();
    }
    void monthNames()
    {
        QFETCH(QString, name);
        QFETCH(QDate, first);
        QCOMPARE(monthFromName(name).first, first);
    }

    // One meter with a missing day and an incomplete chart; a second meter
    // whose charts are whole.
    void overviewDays()
    {
        // A's charts start at 08:00 on the 1st, 2nd and 4th. B has one 7 DAY chart from 09:00 on
        // the 1st to 09:00 on the 8th.
        QList<ChartRecord> rows{chart("A", "03/01/2024", "8:00"), chart("A", "03/02/2024", "8:00"),
                                chart("A", "03/04/2024", "8:00"), chart("B", "03/01/2024", "9:00", "", "", "7 DAY")};
        // With no image name, A's chart of the 2nd is incomplete.
        rows[1].strFileName = QStringLiteral("N/A");
        const ChartTree tree = ChartTree::build(ChartTable::fromRecords(rows), 1);
        const ChartFacts facts = ChartFacts::build(*tree.table());
        // Level 1 gives a row for each group, and here each group holds one meter.
        const MonthOverview o = MonthOverview::build(tree, facts, kMarch, 1);
        QCOMPARE(o.rows.size(), size_t(2));
        const OverviewRow &a = o.rows[0];
        QCOMPARE(a.label, QStringLiteral("A"));
        QCOMPARE(a.charts, 3);
        QCOMPARE(a.incomplete, 1);
        QCOMPARE(a.gapDays, 2);  // the gap runs from the 3rd 08:00 to the 4th 08:00
        // day[] counts from 0 for March 1. The 1st is covered, the 2nd holds the incomplete chart
        // and the 3rd and 4th the gap. The 5th is covered by the 4th's chart until 08:00, and the
        // 6th has no chart.
        QCOMPARE(a.day[0], quint8(Covered));
        QCOMPARE(a.day[1], quint8(Incomplete));  // the N/A chart from 08:00
        QCOMPARE(a.day[2], quint8(Gap));  // a gap beats the incomplete chart before it
        QCOMPARE(a.day[3], quint8(Gap));
        QCOMPARE(a.day[4], quint8(Covered));
        QCOMPARE(a.day[5], quint8(NoChart));
        // Both charts fall on the 2nd: the chart of the 1st ends there at 08:00 and the chart of
        // the 2nd starts there.
        QCOMPARE(o.chartsOnDay(tree, facts, 0, 1), (std::vector<int>{0, 1}));
        // On the 3rd, the chart for the day is the incomplete one running until 08:00.
        QCOMPARE(o.chartForDay(tree, facts, 0, 2), 1);
        QCOMPARE(o.chartForDay(tree, facts, 0, 1), 1);  // the chart put on that day, not the one ending
        const OverviewRow &b = o.rows[1];
        QCOMPARE(b.gapDays, 0);
        // B's 7 DAY chart covers the 7th (day[6]) and has ended by the 9th (day[8]).
        QCOMPARE(b.day[6], quint8(Covered));
        QCOMPARE(b.day[8], quint8(NoChart));
        // The client's row joins both meters; the tree marks agree.
        const std::vector<NodeCompleteness> marks = treeCompleteness(tree, facts, kMarch);
        QCOMPARE(marks[0].gapDays, 2);
        QCOMPARE(marks[0].incomplete, 1);
        // Per meter under one group gives a row each.
        rows[3].strField0 = rows[0].strField0;
        const ChartTree one = ChartTree::build(ChartTable::fromRecords(rows), 1);
        QCOMPARE(MonthOverview::build(one, ChartFacts::build(*one.table()), kMarch, 1).rows.size(), size_t(1));
        QCOMPARE(MonthOverview::build(one, ChartFacts::build(*one.table()), kMarch, 2).rows.size(), size_t(2));
    }

    // The tree's marks build each level from the one below where a meter stays
    // under one child; a meter split across two children (days 1-2 under one
    // well, 4-5 under another) still shows its gap on the group above.
    void treeMarksAgreeWithOverview()
    {
        QList<ChartRecord> rows;
        // Adds one 08:00 chart of the meter on the given day, under the given group and well
        // fields.
        const auto add = [&](const char *group, const char *well, const char *meter, const char *day) {
            ChartRecord r = chart(QString::fromLatin1(meter), QStringLiteral("03/%1/2024").arg(QLatin1String(day)),
                                  QStringLiteral("8:00"));
            r.strField0 = QString::fromLatin1(group);
            r.strField1 = QString::fromLatin1(well);
            rows << r;
        };
        for (const char *day : {"01", "02"})
            add("G", "w1", "A", day);
        for (const char *day : {"04", "05"})
            add("G", "w2", "A", day);
        for (const char *day : {"01", "02", "04"})
            add("H", "w3", "B", day);  // one meter, one well: merged from below
        add("H", "w4", "C", "01");
        // Two levels, the group field and then the well field: the root, G and H, and then four
        // wells.
        const ChartTree tree = ChartTree::build(ChartTable::fromRecords(rows), 2);
        const ChartFacts facts = ChartFacts::build(*tree.table());
        const std::vector<NodeCompleteness> marks = treeCompleteness(tree, facts, kMarch);
        int checked = 0;
        for (int level = 0; level <= 2; ++level) {
            for (const OverviewRow &row : MonthOverview::build(tree, facts, kMarch, level).rows) {
                QCOMPARE(marks[size_t(row.node)].gapDays, row.gapDays);
                QCOMPARE(marks[size_t(row.node)].incomplete, row.incomplete);
                ++checked;
            }
        }
        // One row at level 0, two groups at level 1 and four wells at level 2.
        QCOMPARE(checked, 1 + 2 + 4);
        QCOMPARE(marks[0].gapDays, 2);  // A's gap; B's gap falls on the same days
        // G's row shows the two gap days that meter A's charts leave once joined across w1 and w2.
        const OverviewRow g = MonthOverview::build(tree, facts, kMarch, 1).rows.front();
        QCOMPARE(g.label, QStringLiteral("G"));
        QCOMPARE(g.gapDays, 2);
    }

    void totalsByUnit()
    {
        QList<ChartRecord> rows;
        const auto add = [&](const char *group, double volume, const char *unit, const char *energy, const char *energyUnit,
                             const char *flow) {
            ChartRecord r = chart(QString::fromLatin1(group), "03/01/2024", "8:00");
            // The group field carries a trailing blank, and totals.at(1) is A's group.
            r.strField0 = QString::fromLatin1(group) + QLatin1Char(' ');
            r.dblVolume = volume;
            r.strVolUnit = QString::fromLatin1(unit);
            r.strEnergy = QString::fromLatin1(energy);
            r.strEnergyUnit = QString::fromLatin1(energyUnit);
            r.strFlowTime = QString::fromLatin1(flow);
            rows << r;
        };
        add("A", 1.5, "e3m3", "57.25", "GJ", "24");
        add("A", 2.5, "e3m3", "95.25", "GJ", "23.5");
        add("B", 10, "mcf", "", "", "12");
        add("B", 0.5, "e3m3", "not read", "GJ", "x");
        const ChartTree tree = ChartTree::build(ChartTable::fromRecords(rows), 1);
        const GroupTotals totals = GroupTotals::compute(tree);
        // For A: flow 24 + 23.5 = 47.5 hours, volume 1.5 + 2.5 = 4 e3m3, and energy 57.25 + 95.25
        // = 152.5 GJ.
        const Totals a = totals.at(1);
        QCOMPARE(a.charts, 2);
        QCOMPARE(a.flowHours, 47.5);
        QCOMPARE(a.volume, (std::vector<UnitAmount>{{"e3m3", 4.0}}));
        QCOMPARE(a.energy, (std::vector<UnitAmount>{{"GJ", 152.5}}));
        // Over all four rows: flow 47.5 + 12 = 59.5, since x adds nothing. Volume is 4 + 0.5 = 4.5
        // e3m3 and, kept apart, 10 mcf.
        const Totals all = totals.at(0);
        QCOMPARE(all.charts, 4);
        QCOMPARE(all.flowHours, 59.5);  // an unreadable flow time adds nothing
        QCOMPARE(all.volume, (std::vector<UnitAmount>{{"e3m3", 4.5}, {"mcf", 10.0}}));  // never added across units
        QCOMPARE(all.energy, (std::vector<UnitAmount>{{"GJ", 152.5}}));  // unreadable energy adds nothing
        // Node 2 is B, and volume unit 1 is mcf, the second unit the rows meet, so the result is
        // 10.
        QCOMPARE(totals.volumeIn(2, 1), 10.0);
        QCOMPARE(totals.at(tree.nodeCount() - 1), Totals());  // a leaf has none
    }

    // A file whose columns slipped can hold a different unit on every row:
    // each is still its own unit, none added to another.
    void totalsOfManyUnits()
    {
        // 40000 rows, each with its own volume unit, u0 to u39999.
        constexpr int kUnits = 40000;
        QList<ChartRecord> rows;
        for (int i = 0; i < kUnits; ++i) {
            ChartRecord r = chart(QStringLiteral("A"), "03/01/2024", "8:00");
            r.strField0 = QStringLiteral("A ");
            r.dblVolume = 1;
            r.strVolUnit = QStringLiteral("u%1").arg(i);
            rows << r;
        }
        const ChartTree tree = ChartTree::build(ChartTable::fromRecords(rows), 1);
        const GroupTotals totals = GroupTotals::compute(tree);
        // Each unit is listed once, in the order met, so the root's last volume is u39999 with
        // 1.0.
        QCOMPARE(totals.volumeUnits().size(), kUnits);
        const Totals all = totals.at(0);
        QCOMPARE(all.charts, kUnits);
        QCOMPARE(int(all.volume.size()), kUnits);
        QCOMPARE(all.volume.back(), (UnitAmount{QStringLiteral("u%1").arg(kUnits - 1), 1.0}));
    }

    // Amounts of up to six decimals add up exactly, whatever the order (0.1 +
    // 0.2 is 0.3, not 0.30000000000000004); others are still added. A unit
    // with blanks around it is the same unit.
    void totalsAddExactly()
    {
        QList<ChartRecord> rows;
        const auto add = [&](const char *flow, double volume, const char *energy, const char *energyUnit) {
            ChartRecord r = chart("A", "03/01/2024", "8:00");
            r.strFlowTime = QString::fromLatin1(flow);
            r.dblVolume = volume;
            r.strVolUnit = QStringLiteral("e3m3");
            r.strEnergy = QString::fromLatin1(energy);
            r.strEnergyUnit = QString::fromLatin1(energyUnit);
            rows << r;
        };
        // Flow 0.1 + 0.2 + 0.3 must be exactly 0.6, and volume 0.1 + 0.2 exactly 0.3 before 1e-7
        // is added. Energy 0.7 + 0.1 + 0.1234567 is compared only within 1e-12, because its last
        // amount has seven decimals.
        add("0.1", 0.1, "0.7", "GJ");
        // The unit " GJ ", with blanks, must join "GJ".
        add("0.2", 0.2, "0.1", " GJ ");
        add("0.3", 1e-7, "0.1234567", "GJ");
        const ChartTree tree = ChartTree::build(ChartTable::fromRecords(rows), 1);
        const Totals t = GroupTotals::compute(tree).at(0);
        QVERIFY(t.flowHours == 0.6);
        QCOMPARE(t.volume.size(), size_t(1));
        QVERIFY(t.volume[0].amount == 0.3 + 1e-7);
        QCOMPARE(t.energy.size(), size_t(1));  // "GJ" and " GJ " are one unit
        QCOMPARE(t.energy[0].unit, QStringLiteral("GJ"));
        QVERIFY(qAbs(t.energy[0].amount - 0.9234567) < 1e-12);
    }

    // Large months are read on every core, a range of rows each: the meters and
    // units each range meets first must be numbered as if read in one go.
    void splitReadsAgree()
    {
        QList<ChartRecord> rows;
        const char *meters[] = {"M3", "M1", "M2"};
        const char *units[] = {"mcf", "e3m3", "m3"};
        for (int i = 0; i < 30; ++i) {
            // The second half meets the meters and units in another order.
            const int k = i < 15 ? i % 3 : 2 - i % 3;
            // For i below 15, k runs 0, 1, 2 (M3, M1, M2); from 15 it runs 2, 1, 0. The group
            // changes every eight rows, and the volume unit's index moves on by one every ten
            // rows.
            ChartRecord r = chart(QString::fromLatin1(meters[k]), QStringLiteral("03/%1/2024").arg(1 + i % 9, 2, 10, QLatin1Char('0')),
                                  QStringLiteral("8:00"));
            r.strField0 = QStringLiteral("G%1").arg(i / 8);
            r.dblVolume = 1.5 + i;
            r.strVolUnit = QString::fromLatin1(units[(k + i / 10) % 3]);
            r.strEnergy = QString::number(10 + i);
            r.strEnergyUnit = QString::fromLatin1(i % 4 ? "GJ" : "MJ");
            // Every seventh row, starting at row 0, gets the N/A image name.
            r.strFileName = i % 7 ? r.strFileName : QStringLiteral("N/A");
            rows << r;
        }
        const ChartTree tree = ChartTree::build(ChartTable::fromRecords(rows), 1);
        const auto run = [&](int parts) {
            // minRows 1 lets even these 30 rows split into the given number of ranges.
            SplitRows split(parts, 1);
            const ChartFacts facts = ChartFacts::build(*tree.table());
            return std::make_tuple(facts, treeCompleteness(tree, facts, kMarch), GroupTotals::compute(tree));
        };
        // One part is the single-pass reading that every split must match.
        const auto [facts, marks, totals] = run(1);
        for (int parts : {2, 3}) {
            const auto [f, m, t] = run(parts);
            QCOMPARE(f.meter, facts.meter);
            QCOMPARE(f.reasons, facts.reasons);
            QCOMPARE(f.span, facts.span);
            QCOMPARE(f.incompleteCount, facts.incompleteCount);
            for (size_t node = 0; node < marks.size(); ++node) {
                QCOMPARE(m[node].gapDays, marks[node].gapDays);
                QCOMPARE(m[node].incomplete, marks[node].incomplete);
            }
            QCOMPARE(t.volumeUnits(), totals.volumeUnits());
            QCOMPARE(t.energyUnits(), totals.energyUnits());
            for (int node = 0; node < tree.nodeCount(); ++node)
                QCOMPARE(t.at(node), totals.at(node));
        }
        // Rows 0, 1 and 2 have k of 0, 1 and 2 and i/10 of 0, so the units are met as mcf, e3m3,
        // m3.
        QCOMPARE(totals.volumeUnits(), (QStringList{"mcf", "e3m3", "m3"}));
        // The first row's meter is numbered 0.
        QCOMPARE(facts.meter[0], 0);
    }

    // A loaded month keeps its rows in file order and reaches them through the
    // table's order; the facts, marks and totals read the rows as stored and
    // must come out as from the same rows stored in table order: per row, per
    // node, units in the order the table first has them, and for some charts
    // only. Units mix within meters, days hold one to three charts, and the
    // file meets units and meters in another order than the table.
    void storedOrderAgrees_data()
    {
        QTest::addColumn<int>("parts");
        QTest::newRow("one part") << 1;
        QTest::newRow("two parts") << 2;
        QTest::newRow("three parts") << 3;
    }

    void storedOrderAgrees()
    {
        QFETCH(int, parts);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("month.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Client ID,Meter ID,BATTERY NAME,DATE ON,TIME ON,DATE OFF,TIME OFF,ROTATE TIME,FLOW TIME,Volume,VOL UNIT,"
                   "Energy,ENERGY UNIT,FILE NAME\r\n");
        const char *volumeUnits[] = {"mcf", "e3m3", " e3m3 ", "m3"};
        const char *energyUnits[] = {"GJ", "MJ", ""};
        // Written backwards, so the file starts with the table's last rows.
        for (int i = 47; i >= 0; --i) {
            // The meter is M0 to M4 by i mod 5, and the battery is B0 or B1 by the meter's parity.
            // Every seventh row moves one day later.
            const int meter = i % 5;
            const int day = 1 + (i / 5) % 4 + (i % 7 == 0 ? 1 : 0);
            // Every eleventh flow has seven decimals and the other thirteenths are unreadable.
            // Every ninth energy is empty, every sixth image name is N/A, and " e3m3 " with blanks
            // is among the volume units.
            const QByteArray flow = i % 11 == 0 ? "0.1234567" : i % 13 == 0 ? "x" : QByteArray::number(20 + i % 4) + ".5";
            const QByteArray energy = i % 9 == 0 ? "" : QByteArray::number(40 + i) + ".25";
            file.write("C1,M" + QByteArray::number(meter) + ",B" + QByteArray::number(meter % 2) + ",03/0"
                       + QByteArray::number(day) + "/2024,8:0" + QByteArray::number(i % 10) + ",,,24 HR," + flow + ","
                       + QByteArray::number(1.5 + i * 0.25) + "," + volumeUnits[(i * 7 + meter) % 4] + "," + energy + ","
                       + energyUnits[(i + meter) % 3] + "," + (i % 6 == 0 ? "N/A" : "F" + QByteArray::number(i) + ".jpg")
                       + "\r\n");
        }
        file.close();
        DataLoader::LoadPlan plan;
        plan.keys = {{QStringLiteral("BATTERY NAME"), false}, {QStringLiteral("METER ID"), false}};
        plan.groupColumns = {QStringLiteral("BATTERY NAME"), QStringLiteral("METER ID")};
        const DataLoader::LoadResult result = DataLoader::load(file.fileName(), plan);
        QVERIFY2(result.table, qPrintable(result.detail));
        const ChartTablePtr loaded = result.table;
        // Sorting by battery and meter makes the loaded table's order differ from the order the
        // rows are stored in.
        QVERIFY(!loaded->storedInTableOrder());
        QList<ChartRecord> records;
        for (int row = 0; row < loaded->count(); ++row)
            records << loaded->record(row);
        // Rebuilt from the records in table order, this table stores its rows in table order and
        // is the reference for every comparison.
        const ChartTablePtr inOrder = ChartTable::fromRecords(records);
        QVERIFY(inOrder->storedInTableOrder());

        // The split holds for the rest of the test, so facts, marks and totals are each read in
        // the given number of ranges.
        SplitRows split(parts, 1);
        const ChartTree tree = ChartTree::build(loaded, 2);
        const ChartTree expectedTree = ChartTree::build(inOrder, 2);
        QCOMPARE(tree.nodeCount(), expectedTree.nodeCount());
        const ChartFacts facts = ChartFacts::build(*loaded);
        const ChartFacts expectedFacts = ChartFacts::build(*inOrder);
        QCOMPARE(facts.span, expectedFacts.span);
        QCOMPARE(facts.reasons, expectedFacts.reasons);
        QCOMPARE(facts.meter, expectedFacts.meter);
        QCOMPARE(facts.incompleteCount, expectedFacts.incompleteCount);
        const std::vector<NodeCompleteness> marks = treeCompleteness(tree, facts, kMarch);
        const std::vector<NodeCompleteness> expectedMarks = treeCompleteness(expectedTree, expectedFacts, kMarch);
        for (size_t node = 0; node < marks.size(); ++node) {
            QCOMPARE(marks[node].gapDays, expectedMarks[node].gapDays);
            QCOMPARE(marks[node].incomplete, expectedMarks[node].incomplete);
        }
        // A subset of rows for the totals that count only some charts.
        const std::vector<int> some{1, 2, 3, 17, 30, 31, 44};
        for (const bool all : {true, false}) {
            const GroupTotals totals = all ? GroupTotals::compute(tree) : GroupTotals::compute(tree, some);
            const GroupTotals expected = all ? GroupTotals::compute(expectedTree) : GroupTotals::compute(expectedTree, some);
            QCOMPARE(totals.volumeUnits(), expected.volumeUnits());
            QCOMPARE(totals.energyUnits(), expected.energyUnits());
            for (int node = 0; node < tree.nodeCount(); ++node)
                QCOMPARE(totals.at(node), expected.at(node));
        }
        // The table starts with B0's M0, the file with another meter's units.
        QCOMPARE(GroupTotals::compute(tree).volumeUnits(), (QStringList{"mcf", "m3", "e3m3"}));
        QCOMPARE(facts.meter[0], 0);
    }

    // The totals file of an exported group: the groups below it with a chart
    // among the rows exported, then its own total; units only of those rows.
    void exportedTotals_data()
    {
        QTest::addColumn<int>("node");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QByteArray>("csv");
        // With every row, A has 2 charts, 47.5 hours, 4 e3m3 and 152.5 GJ. B has 2 charts, 12
        // hours (x adds nothing), 0.5 e3m3 and 10 mcf. A unit missing from a group shows as 0.
        // With row 2 alone, mcf is the only volume column and A, with no chart, is left out.
        QTest::newRow("client, every chart") << 0 << QList<int>{0, 1, 2, 3}
                                             << QByteArray("Group,Charts,Flow time (h),Volume (e3m3),Volume (mcf),Energy (GJ)\r\n"
                                                           "A,2,47.5,4,0,152.5\r\nB,2,12,0.5,10,0\r\n"
                                                           "Total,4,59.5,4.5,10,152.5\r\n");
        QTest::newRow("client, B's mcf chart shown") << 0 << QList<int>{2}
                                                     << QByteArray("Group,Charts,Flow time (h),Volume (mcf)\r\n"
                                                                   "B,1,12,10\r\nTotal,1,12,10\r\n");
        QTest::newRow("a day: no groups below") << 3 << QList<int>{0, 1}
                                                << QByteArray("Group,Charts,Flow time (h),Volume (e3m3),Energy (GJ)\r\n"
                                                              "Total,2,47.5,4,152.5\r\n");
        // A chart node gives the header only.
        QTest::newRow("a chart: nothing") << 5 << QList<int>{0} << QByteArray("Group,Charts,Flow time (h),Volume (e3m3),Energy (GJ)\r\n");
    }

    void exportedTotals()
    {
        QFETCH(int, node);
        QFETCH(QList<int>, rows);
        QFETCH(QByteArray, csv);
        QList<ChartRecord> records;
        const auto add = [&](const char *group, double volume, const char *unit, const char *energy, const char *flow) {
            ChartRecord r = chart(QString::fromLatin1(group), "03/01/2024", "8:00");
            r.dblVolume = volume;
            r.strVolUnit = QString::fromLatin1(unit);
            r.strEnergy = QString::fromLatin1(energy);
            // The energy unit is GJ only where an energy is given.
            r.strEnergyUnit = QString::fromLatin1(*energy ? "GJ" : "");
            r.strFlowTime = QString::fromLatin1(flow);
            records << r;
        };
        add("A", 1.5, "e3m3", "57.25", "24");
        add("A", 2.5, "e3m3", "95.25", "23.5");
        add("B", 10, "mcf", "", "12");
        add("B", 0.5, "e3m3", "", "x");
        // Nodes: 0 client, 1 A, 2 B, 3 A's day, 4 B's day, 5.. the charts.
        const ChartTree tree = ChartTree::build(ChartTable::fromRecords(records), 1);
        QCOMPARE(tree.level(3), ChartTree::Level::Day);
        // The totals count only the rows in the data column.
        const GroupTotals totals = GroupTotals::compute(tree, std::vector<int>(rows.begin(), rows.end()));
        QCOMPARE(totalsCsv(nodeTotalsTable(tree, totals, node)), csv);
    }

    void totalsFileBesideTheTable_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("totals");
        // A .csv suffix in any case is replaced by -totals.csv. Any other suffix is kept, and
        // -totals.csv is added after it.
        QTest::newRow("csv") << "/x/charts.csv" << "/x/charts-totals.csv";
        QTest::newRow("upper case") << "/x/M1.CSV" << "/x/M1-totals.csv";
        QTest::newRow("other suffix") << "/x/charts.txt" << "/x/charts.txt-totals.csv";
    }

    void totalsFileBesideTheTable()
    {
        QFETCH(QString, table);
        QFETCH(QString, totals);
        QCOMPARE(totalsPathBeside(table), totals);
    }

    // A meter's history: its dated charts of every month, month order then
    // time order; a month without a data file is said; other meters and
    // undated charts are left out; a cancelled read stops before the next month.
    void meterHistory_data()
    {
        QTest::addColumn<QString>("meter");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QStringList>("points");  // "month dateOn volume unit flow"
        QTest::addColumn<QStringList>("unread");
        const QStringList unread{"2024-02: no data file"};
        // M1's January charts come back in time order, the 2nd before the 5th, and flow x shows as
        // no flow hours. The undated March chart is dropped.
        QTest::newRow("M1") << "M1" << false
                            << QStringList{"2024-01 01/02/2024 2 e3m3 -", "2024-01 01/05/2024 1 e3m3 24",
                                           "2024-03 03/01/2024 7 mcf 23.5"}
                            << unread;
        QTest::newRow("M2") << "M2" << false << QStringList{"2024-01 01/03/2024 9 e3m3 24", "2024-03 03/04/2024 3 e3m3 24"} << unread;
        QTest::newRow("no such meter") << "M9" << false << QStringList{} << unread;
        // Cancelled before reading: no points, no unread months and no callback.
        QTest::newRow("cancelled") << "M1" << true << QStringList{} << QStringList{};
    }

    void meterHistory()
    {
        QFETCH(QString, meter);
        QFETCH(bool, cancel);
        QFETCH(QStringList, points);
        QFETCH(QStringList, unread);
        const auto make = [](const char *m, const char *dateOn, double volume, const char *unit, const char *flow) {
            ChartRecord r = chart(QString::fromLatin1(m), QString::fromLatin1(dateOn), QStringLiteral("8:00"));
            r.dblVolume = volume;
            r.strVolUnit = QString::fromLatin1(unit);
            r.strFlowTime = QString::fromLatin1(flow);
            return r;
        };
        const ChartTablePtr january = ChartTable::fromRecords({make("M1", "01/05/2024", 1, "e3m3", "24"),
                                                               make("M2", "01/03/2024", 9, "e3m3", "24"),
                                                               make("M1", "01/02/2024", 2, "e3m3", "x")});
        const ChartTablePtr march = ChartTable::fromRecords({make("M1", "not a date", 5, "e3m3", "24"),
                                                             make("M1", "03/01/2024", 7, "mcf", "23.5"),
                                                             make("M2", "03/04/2024", 3, "e3m3", "24")});
        // February has no table, so it is reported as having no data file.
        const std::vector<HistoryMonth> months{{"2024-01", {}, january}, {"2024-02", {}, {}}, {"2024-03", {}, march}};
        HistoryControl control;
        if (cancel)
            control.cancel();
        int calls = 0;
        // The callback is counted, and the table is read from the months list.
        const HistoryResult r = readMeterHistory(months, meter, {}, &control, [&](int, const std::vector<HistoryPoint> &) { ++calls; });
        QStringList got;
        for (const HistoryPoint &p : r.points)
            got << QStringLiteral("%1 %2 %3 %4 %5").arg(p.month, p.key.dateOn).arg(p.volume).arg(p.volUnit,
                                                                                                  p.flowHours ? QString::number(*p.flowHours) : QStringLiteral("-"));
        QCOMPARE(got, points);
        QCOMPARE(r.unread, unread);
        QCOMPARE(r.cancelled, cancel);
        // Unless cancelled first, the callback runs once per month, February included.
        QCOMPARE(calls, cancel ? 0 : 3);
        QCOMPARE(control.monthsDone.load(), cancel ? 0 : 3);
        QCOMPARE(control.monthsRead.load(), 0);  // every table was given
    }

    void marksSurviveRedelivery()
    {
        QTemporaryDir dir;
        // The path lies under the given folder's marks folder and holds no .., even though the
        // data root is an absolute path.
        const QString path = MarksStore::pathFor(dir.path(), QStringLiteral("/data/root/"), QStringLiteral("2024-03"));
        QVERIFY(path.startsWith(dir.path() + QStringLiteral("/Pellomir/marks/")));
        QVERIFY(!path.contains(QStringLiteral("..")));
        QList<ChartRecord> rows{chart("A", "03/01/2024", "8:00"), chart("A", "03/02/2024", "8:00"),
                                chart("B", "03/01/2024", "9:00")};
        const ChartTablePtr first = ChartTable::fromRecords(rows);
        // Loading a marks file that does not exist yet still succeeds.
        MarksStore store;
        QVERIFY(store.load(path).ok);
        // Marks are keyed by the chart, not by the row. A's chart of the 2nd gets a Query with a
        // formula-like note, and B's chart is marked Checked.
        store.setMark(ChartKey::of(*first, 1), {Mark::Query, QStringLiteral("=cmd|' /C calc'!A0, pen skipped")});
        store.setMark(ChartKey::of(*first, 2), {Mark::Checked, {}});
        QString error;
        QVERIFY2(store.save(&error), qPrintable(error));

        // Delivered again: rows in another order, one more chart.
        QList<ChartRecord> again{rows[2], chart("C", "03/05/2024", "7:00"), rows[1], rows[0]};
        const ChartTablePtr second = ChartTable::fromRecords(again);
        MarksStore reread;
        QVERIFY(reread.load(path).ok);
        QCOMPARE(reread.markedRows(*second), (std::vector<int>{0, 2}));
        QCOMPARE(reread.markOf(ChartKey::of(*second, 2)).mark, Mark::Query);
        QCOMPARE(reread.markOf(ChartKey::of(*second, 0)).mark, Mark::Checked);
        const QByteArray csv = reread.exportCsv(*second);
        QVERIFY(csv.startsWith("Client ID,Meter ID,DATE ON,TIME ON,FILE NAME,Mark,Note\r\n"));
        // B's line shows the image name B_24.jpg that chart() built from the last two characters
        // of the date.
        QVERIFY(csv.contains("C1,B,03/01/2024,9:00,B_24.jpg,Checked,\r\n"));
        // The note starting with = gets the apostrophe and, since it holds a comma, is quoted.
        QVERIFY(csv.contains(",Query,\"'=cmd|' /C calc'!A0, pen skipped\"\r\n"));
        // Clearing removes the mark.
        reread.setMark(ChartKey::of(*second, 0), {});
        // Only the Query is left.
        QCOMPARE(reread.count(), 1);
    }

    void damagedMarksAreKeptAside()
    {
        QTemporaryDir dir;
        const QString path = MarksStore::pathFor(dir.path(), QStringLiteral("/r"), QStringLiteral("2024-03"));
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        // Truncated JSON that the store cannot read.
        const QByteArray damaged = "{\"format\": \"pellomir-marks\", \"marks\": [ {\"meter\": 1";
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(damaged);
        }
        MarksStore store;
        const MarksStore::LoadResult r = store.load(path);
        QVERIFY(!r.ok);
        QVERIFY(store.isEmpty());
        // The damaged file is moved from the marks path to r.keptAside with its bytes unchanged.
        QVERIFY(!QFile::exists(path));
        QFile aside(r.keptAside);
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), damaged);
        aside.close();
        const ChartTablePtr t = ChartTable::fromRecords({chart("A", "03/01/2024", "8:00")});
        store.setMark(ChartKey::of(*t, 0), {Mark::Query, QStringLiteral("new")});
        // Saving writes the marks path anew and leaves the kept-aside copy as it was.
        QVERIFY(store.save());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), damaged);  // never overwritten
        MarksStore reread;
        QVERIFY(reread.load(path).ok);
        QCOMPARE(reread.markOf(ChartKey::of(*t, 0)).note, QStringLiteral("new"));
    }

    void nearestChart_data()
    {
        QTest::addColumn<QString>("meter");
        QTest::addColumn<int>("fromRow");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("expected");
        // The next month: A on the 3rd and 10th of April, B weekly, C none.
        QTest::newRow("same day next month") << "A" << 0 << 1 << 0;
        QTest::newRow("nearest of two") << "A" << 1 << 1 << 1;
        QTest::newRow("tie takes the earlier") << "B" << 2 << 1 << 2;
        QTest::newRow("no such meter") << "C" << 3 << 1 << -1;
        QTest::newRow("previous month") << "A" << 4 << -1 << 1;
    }
    void nearestChart()
    {
        QFETCH(QString, meter);
        QFETCH(int, fromRow);
        QFETCH(int, step);
        QFETCH(int, expected);
        // March rows: 0 is A on the 3rd, 1 is A on the 8th, 2 is B on the 10th, 3 is C on the
        // 10th, and 4 is A on May 9 for the backward step.
        const ChartTablePtr march = ChartTable::fromRecords({chart("A", "03/03/2024", "8:00"), chart("A", "03/08/2024", "8:00"),
                                                             chart("B", "03/10/2024", "8:00"), chart("C", "03/10/2024", "8:00"),
                                                             chart("A", "05/09/2024", "8:00")});
        const ChartTablePtr april = ChartTable::fromRecords({chart("A", "04/03/2024", "8:00"), chart("A", "04/10/2024", "8:00"),
                                                             chart("B", "04/07/2024", "8:00"), chart("B", "04/13/2024", "8:00")});
        // Row 1's March 8 becomes April 8, nearer April 10 (two days) than April 3 (five), so row
        // 1 is found. Row 2's April 10 is three days from both of B's charts, and the earlier row
        // 2 wins. Row 4's May 9, one month back, becomes April 9, and April 10 is nearest.
        const auto target = targetInAdjacentMonth(*march, fromRow, step);
        QVERIFY(target);
        QCOMPARE(Glance::nearestChart(*april, meter, *target), expected);
    }

    void adjacentMonths()
    {
        const QStringList months{"2024-01", "2024-02", "2024-03"};
        // A month past the end of the list, or one not in it, gives an empty string.
        QCOMPARE(adjacentMonth(months, "2024-02", 1), QStringLiteral("2024-03"));
        QCOMPARE(adjacentMonth(months, "2024-02", -1), QStringLiteral("2024-01"));
        QCOMPARE(adjacentMonth(months, "2024-03", 1), QString());
        QCOMPARE(adjacentMonth(months, "2023-12", 1), QString());
    }

    // csvCell guards as the export does. A number keeps its leading minus, while text after a
    // sign, =, @ or tab gets an apostrophe. A cell with quotes and a comma is quoted, with its
    // quotes doubled.
    void csvGuard_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("cell");
        QTest::newRow("plain") << "Pen dry" << QByteArray("Pen dry");
        QTest::newRow("formula") << "=SUM(A1)" << QByteArray("'=SUM(A1)");
        QTest::newRow("plus") << "+1+cmd" << QByteArray("'+1+cmd");
        QTest::newRow("at") << "@x" << QByteArray("'@x");
        QTest::newRow("tab") << "\tx" << QByteArray("'\tx");
        QTest::newRow("negative number") << "-12.5" << QByteArray("-12.5");
        QTest::newRow("minus text") << "-x" << QByteArray("'-x");
        QTest::newRow("quote and comma") << "a \"b\", c" << QByteArray("\"a \"\"b\"\", c\"");
    }
    void csvGuard()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, cell);
        QCOMPARE(csvCell(text), cell);
    }
};

QTEST_GUILESS_MAIN(TestGlanceCore)
#include "tst_glancecore.moc"
