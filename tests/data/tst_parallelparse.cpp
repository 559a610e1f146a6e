// A load whose windows are cut and parsed on several threads gives the table
// (or the failure, detail and all) of a load on one thread: on the fuzz corpus,
// and on files with quoted line breaks, blank lines, bad cells and CR line ends
// at every cut. A cancel request stops a load at any point, without a table.
#include "data/ChartSort.h"
#include "data/DataLoader.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>
#include <unistd.h>

using DataFile::Failure;

namespace {

DataLoader::LoadPlan plan(const QStringList &keys)
{
    DataLoader::LoadPlan p;
    for (int i = 0; i < keys.size(); ++i) {
        p.keys.push_back({keys[i], i % 2 == 1});
        p.groupColumns.append(keys[i]);
    }
    return p;
}

// Everything a reader of the table can see, and how the load ended.
QByteArray outcome(const DataLoader::LoadResult &r)
{
    QByteArray out = DataFile::failureName(r.failure) + QByteArray("|") + r.detail.toUtf8() + '\n';
    if (!r.table)
        return out;
    const ChartTable &t = *r.table;
    for (int row = 0; row < t.count(); ++row) {
        const ChartRecord c = t.record(row);
        for (const ChartField &f : kChartFields) {
            switch (f.kind) {
            case ChartField::Text:
            case ChartField::Group: out += (c.*f.text).toUtf8(); break;
            case ChartField::Number: out += QByteArray::number(c.*f.number, 'g', 17); break;
            case ChartField::Whole: out += QByteArray::number(c.*f.whole); break;
            }
            out += '\x1f';
        }
        out += '\n';
    }
    return out;
}

DataLoader::LoadResult loadSplit(const QString &path, const DataLoader::LoadPlan &p, size_t splitAt, int threads = 2)
{
    DataLoader::ParseSpread spread;
    spread.threads = threads;
    spread.minBytes = 0;
    spread.splitAt = splitAt;
    return DataLoader::load(path, p, nullptr, spread);
}

DataLoader::LoadResult loadOneThread(const QString &path, const DataLoader::LoadPlan &p)
{
    DataLoader::ParseSpread spread;
    spread.threads = 1;
    return DataLoader::load(path, p, nullptr, spread);
}

// Whether path loads on two threads, split however small, as it loads on one.
bool twoThreadsAsOne(const QString &path, const DataLoader::LoadPlan &p)
{
    DataLoader::ParseSpread spread;
    spread.threads = 2;
    spread.minBytes = 0;
    const QByteArray two = outcome(DataLoader::load(path, p, nullptr, spread));
    const QByteArray one = outcome(loadOneThread(path, p));
    if (!two.startsWith(DataFile::failureName(Failure::None) + QByteArray("|")) || two != one) {
        qWarning("two threads: %s\none thread: %s", two.left(200).constData(), one.left(200).constData());
        return false;
    }
    return true;
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A small month whose cells hold what makes a guessed row boundary wrong or
// a part fail: line breaks inside quotes, doubled quotes, blank lines.
QByteArray randomMonth(QRandomGenerator &random, const QByteArray &eol, int rows, const QByteArray &poison)
{
    const char *const meters[] = {"M-1", "M-2", "m-2", "M-10", "\"M\n3\"", "\"M\r\n4\""};
    QByteArray out = "Client ID,Meter ID,FIELD NAME,Date On,Time On,CHART NO,Description" + eol;
    for (int i = 0; i < rows; ++i) {
        if (random.bounded(8) == 0)
            out += random.bounded(2) ? eol : "  " + eol;  // blank lines are skipped
        if (i == rows / 2 && !poison.isEmpty())
            out += poison + eol;
        QByteArray description;
        switch (random.bounded(5)) {
        case 0: description = "\"line one" + eol + "line two\""; break;
        case 1: description = "\"" + eol + "\""; break;
        case 2: description = "\"say \"\"hi\"\"" + eol + "\""; break;
        case 3: description = "plain"; break;
        default: break;
        }
        out += (random.bounded(10) == 0 ? QByteArray() : "C" + QByteArray::number(random.bounded(3))) + ','
            + meters[random.bounded(6)] + ",F" + QByteArray::number(random.bounded(4)) + ",2023-11-"
            + QByteArray::number(10 + random.bounded(5)) + ',' + QByteArray::number(random.bounded(24)) + ":00,"
            + QByteArray::number(i) + ',' + description + eol;
    }
    return out;
}

} // namespace

class tst_parallelparse : public QObject
{
    Q_OBJECT

private slots:
    void fuzzCorpusAtCuts();
    void quotedBreaksAtEveryCut_data();
    void quotedBreaksAtEveryCut();
    void wideRowsInEveryPart();
    void cancelStopsTheLoad_data();
    void cancelStopsTheLoad();
    void cancelFromAnotherThread();
    void sortStops();
    void readAheadGivenUp_data();
    void readAheadGivenUp();
    void manyValuesOnTwoThreads_data();
    void manyValuesOnTwoThreads();
    void bigMonthOnTwoThreads_data();
    void bigMonthOnTwoThreads();
    void rowsDenserLater();

private:
    QTemporaryDir m_dir;
};

void tst_parallelparse::fuzzCorpusAtCuts()
{
    const QString path = m_dir.filePath(QStringLiteral("fuzz.txt"));
    QDirIterator it(QStringLiteral(PELLOMIR_FUZZ_CORPUS), QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        QFile f(it.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        write(path, bytes);
        const DataLoader::LoadPlan p = plan({QStringLiteral("METER ID"), QStringLiteral("FIELD NAME")});
        const QByteArray one = outcome(loadOneThread(path, p));
        const size_t size = size_t(bytes.size());
        for (size_t cut : {size_t(1), size / 4, size / 3, size / 2}) {
            if (cut == 0)
                continue;
            const QByteArray split = outcome(loadSplit(path, p, cut, cut == 1 ? 2 : 3));
            if (split != one)
                QFAIL(qPrintable(QStringLiteral("%1, cut at %2").arg(f.fileName()).arg(cut)));
        }
        ++files;
    }
    QVERIFY(files > 10);
}

void tst_parallelparse::quotedBreaksAtEveryCut_data()
{
    QTest::addColumn<QByteArray>("eol");
    QTest::addColumn<QByteArray>("poison");  // a row put in the middle
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("fails");
    QTest::newRow("CRLF") << QByteArray("\r\n") << QByteArray() << 2 << false;
    QTest::newRow("LF, three parts") << QByteArray("\n") << QByteArray() << 3 << false;
    QTest::newRow("CR only: no line feed to cut at") << QByteArray("\r") << QByteArray() << 2 << false;
    QTest::newRow("bad number after the cut") << QByteArray("\r\n") << QByteArray("C1,M,F,2023-11-11,1:00,x1,") << 2
                                              << true;
    QTest::newRow("stray quote after the cut") << QByteArray("\n") << QByteArray("C1,\"M\"x,F,2023-11-11,1:00,1,") << 2
                                               << true;
    QTest::newRow("quote never closed") << QByteArray("\n") << QByteArray("C1,M,F,2023-11-11,1:00,1,\"open") << 2
                                        << true;
    // A Windows-1252 row is longer as UTF-8 than in the file: more text than
    // its part has bytes.
    QTest::newRow("Windows-1252 row outgrows its part") << QByteArray("\n")
                                                        << "C1,M-1,F1,2023-11-11,1:00,7," + QByteArray(600, '\xE9') << 3
                                                        << false;
}

void tst_parallelparse::quotedBreaksAtEveryCut()
{
    QFETCH(QByteArray, eol);
    QFETCH(QByteArray, poison);
    QFETCH(int, threads);
    QFETCH(bool, fails);
    const QString path = m_dir.filePath(QStringLiteral("month.txt"));
    QRandomGenerator random(quint32(qHash(QTest::currentDataTag())));
    for (int round = 0; round < 2; ++round) {
        const QByteArray month = randomMonth(random, eol, 40, poison);
        write(path, month);
        const DataLoader::LoadPlan p = plan({QStringLiteral("METER ID"), QStringLiteral("FIELD NAME")});
        const QByteArray one = outcome(loadOneThread(path, p));
        QVERIFY2(one.startsWith(DataFile::failureName(Failure::None) + QByteArray("|")) != fails,
                 one.left(200).constData());
        for (qsizetype cut = 1; cut < month.size(); ++cut) {
            const QByteArray split = outcome(loadSplit(path, p, size_t(cut), threads));
            if (split != one)
                QFAIL(qPrintable(QStringLiteral("cut at %1: %2 against %3").arg(cut).arg(QString::fromUtf8(split.left(200)), QString::fromUtf8(one.left(200)))));
        }
    }
}

void tst_parallelparse::wideRowsInEveryPart()
{
    // Rows of more than 64 KiB of text keep their ends aside; rows of each
    // part keep them in a list of the part's own, joined after.
    const QString path = m_dir.filePath(QStringLiteral("wide.txt"));
    QByteArray month = "Client ID,Meter ID,FIELD NAME,Date On,Time On,CHART NO,Description\n";
    for (int i = 0; i < 60; ++i) {
        const QByteArray description = i % 15 == 7 ? QByteArray(70000 + i, char('a' + i % 26)) : QByteArray("d");
        month += "C1,M-" + QByteArray::number(i % 7) + ",F,2023-11-" + QByteArray::number(10 + i % 9) + ",1:00,"
            + QByteArray::number(i) + ',' + description + '\n';
    }
    write(path, month);
    const DataLoader::LoadPlan p = plan({QStringLiteral("METER ID"), QStringLiteral("DESCRIPTION")});
    const QByteArray one = outcome(loadOneThread(path, p));
    QVERIFY(one.startsWith(DataFile::failureName(Failure::None) + QByteArray("|")));
    for (int threads : {2, 3}) {
        for (qsizetype cut = 1; cut < month.size(); cut += 9973) {
            if (outcome(loadSplit(path, p, size_t(cut), threads)) != one)
                QFAIL(qPrintable(QStringLiteral("%1 threads, cut at %2").arg(threads).arg(cut)));
        }
    }
}

namespace {

// The read function of a test: cancels the load's control once so many bytes
// are read.
DataLoader::LoadControl *g_control = nullptr;
std::atomic<int64_t> g_readSoFar{0};
int64_t g_cancelAfter = 0;
long cancellingRead(int fd, void *buffer, size_t count)
{
    const long n = long(::read(fd, buffer, count));
    if (n > 0 && (g_readSoFar += n) >= g_cancelAfter)
        g_control->cancel();
    if (n == 0 && g_cancelAfter < 0)
        g_control->cancel();
    return n;
}

QByteArray bigMonth(int rows)
{
    QByteArray out = "Client ID,Meter ID,FIELD NAME,Date On,Time On,CHART NO,Description\r\n";
    out.reserve(rows * 80);
    for (int i = 0; i < rows; ++i)
        out += "C1,M-" + QByteArray::number((i * 7919) % 5003) + ",F" + QByteArray::number(i % 13)
            + ",2023-11-" + QByteArray::number(10 + i % 19) + ',' + QByteArray::number(i % 24)
            + ":00," + QByteArray::number(i) + ",\"a chart" + (i % 97 == 0 ? "\r\n" : " ") + "of a meter\"\r\n";
    return out;
}

} // namespace

void tst_parallelparse::cancelStopsTheLoad_data()
{
    QTest::addColumn<qint64>("after");  // bytes read; -1: once all is read
    QTest::addColumn<int>("threads");
    QTest::newRow("before the first row") << qint64(1) << 1;
    QTest::newRow("in the first window, split") << qint64(300000) << 2;
    QTest::newRow("half way") << qint64(6000000) << 1;
    QTest::newRow("half way, split") << qint64(6000000) << 2;
    QTest::newRow("all read, before the sort") << qint64(-1) << 2;
}

void tst_parallelparse::cancelStopsTheLoad()
{
    QFETCH(qint64, after);
    QFETCH(int, threads);
    const QString path = m_dir.filePath(QStringLiteral("big.txt"));
    if (!QFile::exists(path))
        write(path, bigMonth(150000));
    DataLoader::LoadControl control;
    g_control = &control;
    g_readSoFar = 0;
    g_cancelAfter = after;
    DataFile::setReadFunction(cancellingRead);
    DataLoader::ParseSpread spread;
    spread.threads = threads;
    spread.minBytes = 0;
    const DataLoader::LoadResult r =
        DataLoader::load(path, plan({QStringLiteral("METER ID")}), &control, spread);
    DataFile::setReadFunction(nullptr);
    QCOMPARE(r.failure, Failure::Cancelled);
    QVERIFY(!r.table);
    QVERIFY(control.phase.load() != int(DataLoader::LoadPhase::Done));
    if (after > 0)  // stopped near where it was asked to, not at the end
        QVERIFY2(control.bytesRead.load() <= after + (int64_t(9) << 20) && control.bytesRead < control.bytesTotal,
                 qPrintable(QString::number(control.bytesRead.load())));
}

void tst_parallelparse::cancelFromAnotherThread()
{
    const QString path = m_dir.filePath(QStringLiteral("big.txt"));
    if (!QFile::exists(path))
        write(path, bigMonth(150000));
    // Uncancelled: progress runs to the file's size and the phases to Done.
    DataLoader::LoadControl whole;
    DataLoader::ParseSpread spread;
    spread.minBytes = 0;
    QVERIFY(DataLoader::load(path, plan({QStringLiteral("METER ID")}), &whole, spread).table);
    QCOMPARE(whole.bytesRead.load(), whole.bytesTotal.load());
    QCOMPARE(whole.phase.load(), int(DataLoader::LoadPhase::Done));

    DataLoader::LoadControl control;
    QElapsedTimer sinceCancel;
    std::thread watcher([&] {
        while (control.bytesRead.load() < 1 && control.phase.load() == int(DataLoader::LoadPhase::Reading))
            std::this_thread::yield();
        sinceCancel.start();
        control.cancel();
    });
    const DataLoader::LoadResult r = DataLoader::load(path, plan({QStringLiteral("METER ID")}), &control, spread);
    const qint64 latency = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
    watcher.join();
    if (r.failure == Failure::None)
        QSKIP("the load ended before the watching thread ran");
    QCOMPARE(r.failure, Failure::Cancelled);
    QVERIFY(!r.table);
    qInfo("cancel noticed after %lld ms", latency);
}

void tst_parallelparse::sortStops()
{
    const QString path = m_dir.filePath(QStringLiteral("small.txt"));
    write(path, bigMonth(200));
    const DataLoader::LoadResult r = loadOneThread(path, plan({QStringLiteral("METER ID")}));
    QVERIFY(r.table);
    ChartTable::RowVector rows;
    rows.resize(size_t(3) << 16);  // more rows than the sort checks at once; empty texts
    for (int threads : {1, 2}) {
        int asked = 0;
        const ChartTable::OrderVector order = ChartSort::sortOrder(
            "", rows, {}, {{0, false}, {1, true}, {2, false}}, threads, [&] { return ++asked > 1; });
        QVERIFY(order.empty());
        QVERIFY(asked >= 2);
        QCOMPARE(ChartSort::sortOrder("", rows, {}, {{0, false}}, threads).size(), rows.size());
    }
}

void tst_parallelparse::manyValuesOnTwoThreads_data()
{
    // A column of more distinct values than one thread sorts alone; values
    // equal by their kind but written apart ("M-7", "m-7"; "7", "7.0") and
    // empty cells among them.
    QTest::addColumn<QByteArrayList>("forms");  // value i is forms[i % n] with i / n put in for %1
    QTest::addColumn<bool>("descending");
    QTest::newRow("text, case apart") << QByteArrayList{"M-%1", "m-%1", "", "Ä-%1"} << false;
    QTest::newRow("numbers, written apart") << QByteArrayList{"%1", "%1.0", "0%1", " "} << true;
    QTest::newRow("numbers and a few texts") << QByteArrayList{"%1", "%1.5", "%1.25", "%1.75", "%1.125", "%1.375",
                                                             "%1.625", "%1.875", "%1.0625", "n/a %1"}
                                             << false;
}

void tst_parallelparse::manyValuesOnTwoThreads()
{
    QFETCH(QByteArrayList, forms);
    QFETCH(bool, descending);
    constexpr int kRows = 200000;  // about 100,000 distinct values: sorted on two threads
    QByteArray text;
    ChartTable::RowVector rows;
    rows.resize(kRows);
    for (int i = 0; i < kRows; ++i) {
        const int k = int((quint64(i) * 7919) % kRows);  // shuffled
        const int n = int(forms.size());
        QByteArray value = forms[k % n];
        value.replace("%1", QByteArray::number(k / n / 2));
        rows[size_t(i)].setStart(quint64(text.size()));
        rows[size_t(i)].end.fill(quint16(value.size()));
        text += value;
    }
    const std::vector<ChartSort::Term> terms{{0, descending}};
    const ChartTable::OrderVector one = ChartSort::sortOrder(text.constData(), rows, {}, terms, 1);
    const ChartTable::OrderVector two = ChartSort::sortOrder(text.constData(), rows, {}, terms, 2);
    QCOMPARE(two.size(), one.size());
    QVERIFY(std::equal(one.begin(), one.end(), two.begin()));
}

void tst_parallelparse::bigMonthOnTwoThreads_data()
{
    // A cell this long in a row that starts at the first row boundary after
    // this byte: 0 for none. The windows after the first (1 MiB) are read
    // ahead while the one before is parsed; a row across the end of one that
    // does not fit the room before the text read ahead, or is longer than a
    // window (a few MiB), ends the reading ahead.
    QTest::addColumn<int>("longCell");
    QTest::addColumn<int>("atByte");
    QTest::newRow("plain") << 0 << 0;
    QTest::newRow("a row of 200 KB across the end of a window") << 200000 << (1 << 20) - 100000;
    QTest::newRow("a row longer than a window") << (9 << 20) << (8 << 20);
}

void tst_parallelparse::bigMonthOnTwoThreads()
{
    // Several windows, each cut in parts; the sort's values collected in runs
    // of rows on each thread and joined.
    QFETCH(int, longCell);
    QFETCH(int, atByte);
    const QString path = m_dir.filePath(QStringLiteral("big-%1.txt").arg(longCell));
    if (!QFile::exists(path)) {
        QByteArray month = bigMonth(150000);
        if (longCell > 0) {
            const qsizetype at = month.indexOf("\r\nC1,", atByte) + 2;
            month.insert(at, "C1,M-1,\"" + QByteArray(longCell / 2, 'x') + "\n" + QByteArray(longCell / 2, 'y')
                                 + "\",2023-11-11,1:00,1,\"long\"\r\n");
        }
        write(path, month);
    }
    const DataLoader::LoadPlan p = plan({QStringLiteral("METER ID"), QStringLiteral("FIELD NAME"), QStringLiteral("DESCRIPTION")});
    QVERIFY(twoThreadsAsOne(path, p));
}

void tst_parallelparse::readAheadGivenUp_data()
{
    QTest::addColumn<int>("starts");
    QTest::newRow("never started") << 0;
    QTest::newRow("given up after the first window") << 1;
    QTest::newRow("given up later") << 3;
}

// When memory or a thread for reading ahead runs out part way through the
// file, the rest is read in the window: the same table as on one thread.
void tst_parallelparse::readAheadGivenUp()
{
    QFETCH(int, starts);
    const QString path = m_dir.filePath(QStringLiteral("ahead.txt"));
    if (!QFile::exists(path))
        write(path, bigMonth(150000));
    DataFile::setReadAheadLimit(starts);
    const bool same = twoThreadsAsOne(path, plan({QStringLiteral("METER ID")}));
    DataFile::setReadAheadLimit(-1);
    QVERIFY(same);
}

void tst_parallelparse::rowsDenserLater()
{
    // After the first window, a part's room for rows is guessed from the rows
    // per byte so far; here rows turn twenty times shorter, so the guess is
    // too small and the rest of such a window is read on one thread.
    const QString path = m_dir.filePath(QStringLiteral("denser.txt"));
    QByteArray month = "Client ID,Meter ID,FIELD NAME,Date On,Time On,CHART NO,Description\r\n";
    for (int i = 0; i < 12000; ++i)
        month += "C1,M-" + QByteArray::number(i % 101) + ",F1,2023-11-10,1:00," + QByteArray::number(i) + ','
            + QByteArray(600, 'a' + char(i % 26)) + "\r\n";
    for (int i = 0; i < 250000; ++i)
        month += "C" + QByteArray::number(i % 7) + ",M-" + QByteArray::number(i % 97) + ",,,,,\r\n";
    write(path, month);
    const DataLoader::LoadPlan p = plan({QStringLiteral("METER ID")});
    QVERIFY(twoThreadsAsOne(path, p));
}

QTEST_GUILESS_MAIN(tst_parallelparse)
#include "tst_parallelparse.moc"
