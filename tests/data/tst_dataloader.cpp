// The data-file loader on small files: which rows it keeps, their order, the
// group values and conversions, every way a load can fail, and the malformed
// files it must read or refuse without harm.
#include "ground/ModMain.h"
#include "data/DataLoader.h"
#include "sortkeys/MonthLoad.h"
#include "support/TestSeams.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <cstdio>
#include <unistd.h>

using DataFile::Failure;
// Lets Failure be a QTest data column and lets QTEST compare it.
Q_DECLARE_METATYPE(DataFile::Failure)

namespace {

// Every failed load is expected to show exactly this text, including its CR LF.
const QString kErrorText = QStringLiteral("There appears to be a problem with the DataFile!\r\n"
                                          "Please obtain a new DataFile from Tolvane.");

// The columns most tests use; CHART NO identifies a row.
const QByteArray kHeader = "Client ID,Meter ID,FIELD NAME,Date On,Time On,CHART NO\r\n";

// Sort keys as the sort-key dialog sets them: unused keys are "NOTHING".
void setKeys(const QStringList &keys, const QStringList &orders = {})
{
    // The key count is rebuilt from zero on each call and counts only slots not holding the exact
    // text "NOTHING". Missing keys become "NOTHING" and missing orders become "ASC", so all four
    // slots are always set.
    ModMain::gintKeyCount = 0;
    for (int i = 0; i < 4; ++i) {
        ModMain::gstrSortKeys[size_t(i)] = i < keys.size() ? keys[i] : QStringLiteral("NOTHING");
        ModMain::gstrKeyOrders[size_t(i)] = i < orders.size() ? orders[i] : QStringLiteral("ASC");
        if (ModMain::gstrSortKeys[size_t(i)] != QLatin1String("NOTHING"))
            ++ModMain::gintKeyCount;
    }
}

// Reads the global table in display order. It dereferences gudtCharts, so call it only after a
// load has succeeded.
QList<int> chartNumbers()
{
    QList<int> out;
    const ChartTable &t = *ModMain::gudtCharts;
    for (int row = 0; row < t.count(); ++row)
        out.append(t.whole(row, WholeField::ChartNo));
    return out;
}

QStringList texts(TextField f)
{
    QStringList out;
    const ChartTable &t = *ModMain::gudtCharts;
    for (int row = 0; row < t.count(); ++row)
        out.append(t.text(row, f));
    return out;
}

} // namespace

class tst_dataloader : public QObject
{
    Q_OBJECT
private slots:
    // Each test gets a fresh global state, its own temporary data folder and a recorder for
    // messages and end requests. The data folder is given with a trailing slash, as the "no
    // folder" case also gives it.
    void init();
    void cleanup();

    void keyTexts_data();
    void keyTexts();
    void order_data();
    void order();
    void manyKeys_data();
    void manyKeys();
    void groupValues();
    void conversions();
    void reloadMakesNewTable();
    void dataError_data();
    void dataError();
    void specialFiles_data();
    void specialFiles();
    void readsMalformed_data();
    void readsMalformed();
    void windowBoundary_data();
    void windowBoundary();
    void longField();
    void malformedNamesItsPlace();
    void changedWhileRead_data();
    void changedWhileRead();

private:
    // Writes content under name in the data folder, points gstrDataFile at it and runs fillArray.
    bool loadFile(const QByteArray &content, const QString &name = QStringLiteral("month.txt"));

    // Runs the month-load step and keeps its failure; true when a table was loaded.
    bool fillArray()
    {
        const DataLoader::LoadResult result = MonthLoad::fillArray();
        m_lastFailure = result.failure;
        m_lastDetail = result.detail;
        return result.table != nullptr;
    }

    // Failure and detail of the most recent fillArray, kept so tests can inspect a load that
    // returned no table.
    DataFile::Failure m_lastFailure = DataFile::Failure::None;
    QString m_lastDetail;
    // Created in init and deleted in cleanup, so no folder or recorded message carries over
    // between test functions.
    QTemporaryDir *m_dir = nullptr;
    SeamRecorder *m_seams = nullptr;
};

void tst_dataloader::init()
{
    ModMain::resetState();
    m_dir = new QTemporaryDir;
    m_seams = new SeamRecorder;
    ModMain::gstrDataFolder = m_dir->path() + QLatin1Char('/');
    setKeys({QStringLiteral("METER ID")});
}

// resetState runs after the folder is gone, so no global table from this test remains for the next
// one.
void tst_dataloader::cleanup()
{
    delete m_seams;
    delete m_dir;
    ModMain::resetState();
}

// qFatal stops the whole run when a fixture cannot be written in full, rather than letting a short
// file pass as a loader failure.
bool tst_dataloader::loadFile(const QByteArray &content, const QString &name)
{
    QFile f(m_dir->filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write the fixture");
    f.close();
    ModMain::gstrDataFile = name;
    return fillArray();
}

// The expected texts are the ORDER BY list and the selected key fields, each key written with a
// blank appended and named FIELD0 to FIELD3.
void tst_dataloader::keyTexts_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("orders");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("fields");
    QTest::newRow("two keys") << QStringList{"METER ID", "FIELD NAME", "NOTHING", "NOTHING"}
                              << QStringList{"ASC", "DESC", "ASC", "ASC"} << 2
                              << "[METER ID] ASC,[FIELD NAME] DESC"
                              << "[METER ID] + ' ' AS FIELD0,[FIELD NAME] + ' ' AS FIELD1";
    QTest::newRow("one key") << QStringList{"METER ID", "NOTHING", "NOTHING", "NOTHING"}
                             << QStringList{"ASC", "ASC", "ASC", "ASC"} << 1 << "[METER ID] ASC"
                             << "[METER ID] + ' ' AS FIELD0";
    QTest::newRow("four keys") << QStringList{"POOL NAME", "METER ID", "LSD", "GL CODE"}
                               << QStringList{"DESC", "ASC", "DESC", "ASC"} << 4
                               << "[POOL NAME] DESC,[METER ID] ASC,[LSD] DESC,[GL CODE] ASC"
                               << "[POOL NAME] + ' ' AS FIELD0,[METER ID] + ' ' AS FIELD1,"
                                  "[LSD] + ' ' AS FIELD2,[GL CODE] + ' ' AS FIELD3";
    QTest::newRow("no key") << QStringList{"NOTHING", "NOTHING", "NOTHING", "NOTHING"}
                            << QStringList{"ASC", "ASC", "ASC", "ASC"} << 0 << "" << "";
    // With a key count of 5 the order text still lists the one named key, but the field text is
    // expected to be empty.
    QTest::newRow("count out of range") << QStringList{"METER ID", "NOTHING", "NOTHING", "NOTHING"}
                                        << QStringList{"ASC", "ASC", "ASC", "ASC"} << 5 << "[METER ID] ASC" << "";
    // Only the exact upper-case "NOTHING" marks an unused key.
    QTest::newRow("lower-case nothing") << QStringList{"METER ID", "Nothing", "NOTHING", "NOTHING"}
                                        << QStringList{"ASC", "DESC", "ASC", "ASC"} << 1
                                        << "[METER ID] ASC,[Nothing] DESC" << "[METER ID] + ' ' AS FIELD0";
}

// The globals are set directly, not through setKeys, so the key count can disagree with the keys,
// as the last two rows need.
void tst_dataloader::keyTexts()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, orders);
    QFETCH(int, count);
    for (int i = 0; i < 4; ++i) {
        ModMain::gstrSortKeys[size_t(i)] = keys[i];
        ModMain::gstrKeyOrders[size_t(i)] = orders[i];
    }
    ModMain::gintKeyCount = qint16(count);
    QTEST(MonthLoad::mstr_KeyOrder(), "order");
    QTEST(MonthLoad::mstr_KeyFields(), "fields");
}

void tst_dataloader::order_data()
{
    // Rows as "client,meter,field name,date on,time on,chart no"; the expected
    // table lists the chart numbers in order.
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("orders");
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QList<int>>("charts");

    const QStringList meter{"METER ID"};
    // Rows whose client id is empty, a single blank or a quoted single blank are dropped. Two
    // blanks (chart 4) and any other text are kept.
    QTest::newRow("client filter") << meter << QStringList{}
                                   << QByteArray("C,1,F,1/1/2024,8:00,1\r\n"
                                                 ",1,F,1/1/2024,8:00,2\r\n"
                                                 " ,1,F,1/1/2024,8:00,3\r\n"
                                                 "  ,1,F,1/1/2024,8:00,4\r\n"
                                                 "\" \",1,F,1/1/2024,8:00,5\r\n"
                                                 "x,1,F,1/1/2024,8:00,6\r\n")
                                   << QList<int>{1, 4, 6};
    // Dates are ordered by value, not by text: 12/30/2023, 12/31/2023, 1/1/2024, then 01/02/2024,
    // with and without leading zeros.
    QTest::newRow("dates across a year end") << meter << QStringList{}
                                             << QByteArray("C,1,F,01/02/2024,8:00,1\r\n"
                                                           "C,1,F,12/30/2023,8:00,2\r\n"
                                                           "C,1,F,12/31/2023,8:00,3\r\n"
                                                           "C,1,F,1/1/2024,8:00,4\r\n")
                                             << QList<int>{2, 3, 4, 1};
    // Times are ordered by clock value: 0:15, 9:05, 10:30, 23:00.
    QTest::newRow("times of day") << meter << QStringList{}
                                  << QByteArray("C,1,F,1/1/2024,10:30,1\r\n"
                                                "C,1,F,1/1/2024,9:05,2\r\n"
                                                "C,1,F,1/1/2024,23:00,3\r\n"
                                                "C,1,F,1/1/2024,0:15,4\r\n")
                                  << QList<int>{4, 2, 1, 3};
    // Meter 1 rows come first. Among them, 1/1 sorts before 1/2, and on 1/1 8:00 sorts before
    // 9:00, although 1/2 has the earlier time.
    QTest::newRow("key before date before time") << meter << QStringList{}
                                                 << QByteArray("C,2,F,1/1/2024,8:00,1\r\n"
                                                               "C,1,F,1/2/2024,7:00,2\r\n"
                                                               "C,1,F,1/1/2024,9:00,3\r\n"
                                                               "C,1,F,1/1/2024,8:00,4\r\n")
                                                 << QList<int>{4, 3, 2, 1};
    // Meter ids read as numbers: 9, then 010 (ten), then 100.
    QTest::newRow("numeric key") << meter << QStringList{}
                                 << QByteArray("C,100,F,1/1/2024,8:00,1\r\n"
                                               "C,9,F,1/1/2024,8:00,2\r\n"
                                               "C,010,F,1/1/2024,8:00,3\r\n")
                                 << QList<int>{2, 3, 1};
    // Case is ignored in the order, yet each spelling forms one run. Here Alpha comes before alpha
    // and BETA before beta, and the two beta rows stay in file order.
    QTest::newRow("text key ignores case, each spelling one run")
        << meter << QStringList{}
        << QByteArray("C,beta,F,1/1/2024,8:00,1\r\n"
                      "C,Alpha,F,1/1/2024,8:00,2\r\n"
                      "C,BETA,F,1/1/2024,8:00,3\r\n"
                      "C,alpha,F,1/1/2024,8:00,4\r\n"
                      "C,beta,F,1/1/2024,8:00,5\r\n")
        << QList<int>{2, 4, 3, 1, 5};
    // Equal values keep each spelling apart and order the spellings by their bytes: 007, 7 and 7.0
    // for seven, then 10 and 1e1 for ten. Inside a spelling, file order is kept (2 then 5, 6 then
    // 8).
    QTest::newRow("equal numbers written differently stay apart")
        << meter << QStringList{}
        << QByteArray("C,7,F,1/1/2024,8:00,1\r\n"
                      "C,007,F,1/1/2024,8:00,2\r\n"
                      "C,7.0,F,1/1/2024,8:00,3\r\n"
                      "C,7,F,1/1/2024,8:00,4\r\n"
                      "C,007,F,1/1/2024,8:00,5\r\n"
                      "C,1e1,F,1/1/2024,8:00,6\r\n"
                      "C,10,F,1/1/2024,8:00,7\r\n"
                      "C,1e1,F,1/1/2024,8:00,8\r\n")
        << QList<int>{2, 5, 1, 4, 3, 7, 6, 8};
    // Both twenty-digit ids round to one double, so the spellings decide: ...890 comes first, then
    // both ...891 rows in file order.
    QTest::newRow("long ids that round to one number")
        << meter << QStringList{}
        << QByteArray("C,12345678901234567891,F,1/1/2024,8:00,1\r\n"
                      "C,12345678901234567890,F,1/1/2024,8:00,2\r\n"
                      "C,12345678901234567891,F,1/1/2024,8:00,3\r\n")
        << QList<int>{2, 1, 3};
    QTest::newRow("blank date is empty, the rest still dates")
        << meter << QStringList{}
        << QByteArray("C,1,F,01/02/2024,8:00,1\r\n"
                      "C,1,F,   ,8:00,2\r\n"
                      "C,1,F,12/30/2023,8:00,3\r\n")
        << QList<int>{2, 3, 1};
    QTest::newRow("blank time is empty, the rest still times")
        << meter << QStringList{}
        << QByteArray("C,1,F,1/1/2024,10:30,1\r\n"
                      "C,1,F,1/1/2024, ,2\r\n"
                      "C,1,F,1/1/2024,9:05,3\r\n")
        << QList<int>{2, 3, 1};
    // Both blank spellings ("  " and "") share the empty first place in file order (2 then 4). The
    // other keys still sort as numbers: 9 before 10.
    QTest::newRow("blank key is empty, the rest still numbers")
        << meter << QStringList{}
        << QByteArray("C,10,F,1/1/2024,8:00,1\r\n"
                      "C,  ,F,1/1/2024,8:00,2\r\n"
                      "C,9,F,1/1/2024,8:00,3\r\n"
                      "C,,F,1/1/2024,8:00,4\r\n")
        << QList<int>{2, 4, 3, 1};
    // One unreadable date in ten keeps the column a date column, and N/A goes after every real
    // date.
    QTest::newRow("a few unreadable dates go last")
        << meter << QStringList{}
        << QByteArray("C,1,F,01/02/2024,8:00,1\r\n"
                      "C,1,F,N/A,8:00,2\r\n"
                      "C,1,F,12/30/2023,8:00,3\r\n"
                      "C,1,F,01/01/2024,8:00,4\r\n"
                      "C,1,F,12/31/2023,8:00,5\r\n"
                      "C,1,F,1/3/2024,8:00,6\r\n"
                      "C,1,F,12/29/2023,8:00,7\r\n"
                      "C,1,F,1/4/2024,8:00,8\r\n"
                      "C,1,F,12/28/2023,8:00,9\r\n"
                      "C,1,F,1/5/2024,8:00,10\r\n")
        << QList<int>{9, 7, 3, 5, 4, 1, 6, 8, 10, 2};
    // One unreadable date in three turns the column into text: "01/02/2024", then "12/30/2023",
    // then "N/A".
    QTest::newRow("many unreadable dates make text")
        << meter << QStringList{}
        << QByteArray("C,1,F,01/02/2024,8:00,1\r\n"
                      "C,1,F,N/A,8:00,2\r\n"
                      "C,1,F,12/30/2023,8:00,3\r\n")
        << QList<int>{1, 3, 2};
    // Within meter 1, field names run from Z to A (Cherry, Banana, Apple), and meter 2 follows
    // because the first key stays ascending.
    QTest::newRow("descending second key") << QStringList{"METER ID", "FIELD NAME"} << QStringList{"ASC", "DESC"}
                                           << QByteArray("C,1,Apple,1/1/2024,8:00,1\r\n"
                                                         "C,1,Cherry,1/1/2024,8:00,2\r\n"
                                                         "C,2,Zed,1/1/2024,8:00,3\r\n"
                                                         "C,1,Banana,1/1/2024,8:00,4\r\n")
                                           << QList<int>{2, 4, 1, 3};
    QTest::newRow("empty key first ascending") << meter << QStringList{}
                                               << QByteArray("C,b,F,1/1/2024,8:00,1\r\n"
                                                             "C,,F,1/1/2024,8:00,2\r\n"
                                                             "C,a,F,1/1/2024,8:00,3\r\n")
                                               << QList<int>{2, 3, 1};
    // Descending reverses the whole key order, so the empty meter id that comes first ascending
    // comes last here.
    QTest::newRow("empty key last descending") << meter << QStringList{"DESC"}
                                               << QByteArray("C,b,F,1/1/2024,8:00,1\r\n"
                                                             "C,,F,1/1/2024,8:00,2\r\n"
                                                             "C,a,F,1/1/2024,8:00,3\r\n")
                                               << QList<int>{1, 3, 2};
    QTest::newRow("day-first dates") << meter << QStringList{}
                                     << QByteArray("C,1,F,02/01/2024,8:00,1\r\n"
                                                   "C,1,F,13/01/2024,8:00,2\r\n"
                                                   "C,1,F,01/02/2024,8:00,3\r\n")
                                     << QList<int>{1, 2, 3};
    // Values that share their first eight bytes, or differ in case only: each
    // written value is a run of its own, in order without regard to case.
    QTest::newRow("values alike in their first bytes")
        << meter << QStringList{}
        << QByteArray("C,ABCDEFGHJ,F,1/1/2024,8:00,1\r\n"
                      "C,ABCDEFGH,F,1/1/2024,8:00,2\r\n"
                      "C,ABCDEFGHI,F,1/1/2024,8:00,3\r\n"
                      "C,abcdefgh,F,1/1/2024,8:00,4\r\n"
                      "C,ABCDEFGH,F,1/1/2024,8:00,5\r\n"
                      "C,AB,F,1/1/2024,8:00,6\r\n"
                      "C,ABCDEFGHIJKLMNOPQ,F,1/1/2024,8:00,7\r\n"
                      "C,ABCDEFGHIJKLMNOPR,F,1/1/2024,8:00,8\r\n"
                      "C,ab,F,1/1/2024,8:00,9\r\n"
                      "C,ABCDEFGHIJKLMNOPQ,F,1/1/2024,8:00,10\r\n")
        << QList<int>{6, 9, 2, 5, 4, 3, 7, 10, 8, 1};
    // Only the key is reversed: meter 2 comes first, yet inside each meter the dates still ascend
    // (4 then 2, 3 then 1).
    QTest::newRow("descending key keeps dates ascending")
        << meter << QStringList{"DESC"}
        << QByteArray("C,1,F,1/2/2024,8:00,1\r\n"
                      "C,2,F,1/3/2024,8:00,2\r\n"
                      "C,1,F,1/1/2024,8:00,3\r\n"
                      "C,2,F,1/1/2024,8:00,4\r\n")
        << QList<int>{4, 2, 3, 1};
}

// Besides the order, a good load must show no message and must not end the program.
void tst_dataloader::order()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, orders);
    QFETCH(QByteArray, rows);
    setKeys(keys, orders);
    QVERIFY(loadFile(kHeader + rows));
    QTEST(chartNumbers(), "charts");
    QVERIFY(m_seams->messages.isEmpty());
    QVERIFY(!m_seams->ended());

    // The rows read as stored are the table's rows, each once.
    const ChartTable &t = *ModMain::gudtCharts;
    // Each stored index must be in range and appear once, so display rows are a permutation of the
    // stored rows, and both accessors agree for each row.
    QList<bool> seen(t.count());
    for (int row = 0; row < t.count(); ++row) {
        const quint32 stored = t.storedIndex(row);
        QVERIFY(stored < quint32(t.count()) && !seen[stored]);
        seen[stored] = true;
        QCOMPARE(t.wholeStored(stored, WholeField::ChartNo), t.whole(row, WholeField::ChartNo));
        QCOMPARE(t.utf8Stored(stored, TextField::MeterID), t.utf8(row, TextField::MeterID));
        QCOMPARE(t.numberStored(stored, NumberField::Volume), t.number(row, NumberField::Volume));
    }
}

// Four keys with many distinct values, against a plain stable sort of the same
// rows. Few distinct values let all terms share one sort key; many make the
// sort go term by term.
void tst_dataloader::manyKeys_data()
{
    QTest::addColumn<int>("distinct");
    QTest::newRow("few values") << 7;
    QTest::newRow("many values") << 2500;
}

void tst_dataloader::manyKeys()
{
    QFETCH(int, distinct);
    // Mirrors one fixture row; chart is the row's position in the file, which the stable reference
    // sort uses to settle ties.
    struct Row {
        int k[4];
        QByteArray date, time;
        int chart;
    };
    std::vector<Row> rows;
    // A fixed seed gives the same file on every run. (seed >> 8) drops the low bits, which repeat
    // with short periods in a linear congruential generator whose modulus is a power of two.
    quint32 seed = 12345;
    const auto next = [&seed](int m) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % quint32(m));
    };
    QByteArray file = "Client ID,Meter ID,FIELD NAME,POOL NAME,GL CODE,Date On,Time On,CHART NO\r\n";
    for (int i = 0; i < 5000; ++i) {
        // Days and hours are zero-padded and every date is in December 2023, so comparing the
        // bytes, as the reference sort does, gives date and time order.
        Row r{{next(distinct), next(distinct), next(distinct), next(distinct)},
              QByteArray("2023-12-") + QByteArray::number(1 + next(31)).rightJustified(2, '0'),
              QByteArray::number(next(24)).rightJustified(2, '0') + ":" + QByteArray::number(next(60)).rightJustified(2, '0'),
              i};
        rows.push_back(r);
        file += "C," + QByteArray::number(r.k[0]) + "," + QByteArray::number(r.k[1]) + "," + QByteArray::number(r.k[2])
                + "," + QByteArray::number(r.k[3]) + "," + r.date + "," + r.time + "," + QByteArray::number(i) + "\r\n";
    }
    // Orders alternate ASC and DESC to match the comparator's directions for k[0] to k[3].
    setKeys({"METER ID", "FIELD NAME", "POOL NAME", "GL CODE"}, {"ASC", "DESC", "ASC", "DESC"});
    QVERIFY(loadFile(file));
    // std::stable_sort keeps file order for rows equal on every key, date and time, so the
    // loader's order must be stable in the same way.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        if (a.k[0] != b.k[0])
            return a.k[0] < b.k[0];
        if (a.k[1] != b.k[1])
            return a.k[1] > b.k[1];
        if (a.k[2] != b.k[2])
            return a.k[2] < b.k[2];
        if (a.k[3] != b.k[3])
            return a.k[3] > b.k[3];
        if (a.date != b.date)
            return a.date < b.date;
        return a.time < b.time;
    });
    QList<int> expected;
    for (const Row &r : rows)
        expected.append(r.chart);
    QCOMPARE(chartNumbers(), expected);
}

// Each group field holds its key's value with one blank added; an empty key gives a null string,
// not a lone blank.
void tst_dataloader::groupValues()
{
    setKeys({"METER ID", "FIELD NAME"}, {"ASC", "ASC"});
    QVERIFY(loadFile(kHeader + "C,ABC,North,1/1/2024,8:00,1\r\n"
                               "C,ABC,,1/1/2024,8:00,2\r\n"
                               "C,,x y ,1/1/2024,8:00,3\r\n"));
    const ChartTable &t = *ModMain::gudtCharts;
    QCOMPARE(t.count(), 3);
    // Rows in order: empty meter first, then ABC with empty field name, then ABC/North.
    QCOMPARE(chartNumbers(), (QList<int>{3, 2, 1}));
    const ChartRecord r0 = t.record(0), r1 = t.record(1), r2 = t.record(2);
    QCOMPARE(r0.strField0, QString());
    // The source value "x y " keeps its own trailing blank, and one more blank is added after it.
    QCOMPARE(r0.strField1, QStringLiteral("x y  "));
    QCOMPARE(r1.strField0, QStringLiteral("ABC "));
    QCOMPARE(r1.strField1, QString());
    QCOMPARE(r2.strField0, QStringLiteral("ABC "));
    QCOMPARE(r2.strField1, QStringLiteral("North "));
    for (const ChartRecord &r : {r0, r1, r2}) {
        QCOMPARE(r.strField2, QString());
        QCOMPARE(r.strField3, QString());
    }
    // Rows 1 and 2 share meter ABC in slot 0 but differ in slot 1. Slot 3 is unused, so rows 0 and
    // 2 are equal there.
    QVERIFY(t.sameGroupValue(1, 2, 0));
    QVERIFY(!t.sameGroupValue(1, 2, 1));
    QVERIFY(t.sameGroupValue(0, 2, 3));
}

void tst_dataloader::conversions()
{
    // Columns in another order and case than the program names them, one
    // unknown column, no "ROTATE TIME" column at all.
    const QByteArray file = "chart no,ORIFICE size,client id,Well ID,DATE ON,time on,Extra,meter id,Temperature,"
                            "INTEG COUNT,FILE NAME,Volume\r\n"
                            "12.5,1.250,C,007,1/1/2024,8:00,zz,0042,-3.5,13.5,C1.jpg,\r\n"
                            "13.5,,C,,1/1/2024,9:00,zz,0042, 7 ,-0.5,,1e3\r\n"
                            ",2,C,W,1/1/2024,10:00,zz,0042,,2147483647,\"a,b\",\r\n";
    QVERIFY(loadFile(file));
    const ChartTable &t = *ModMain::gudtCharts;
    QCOMPARE(t.count(), 3);
    const ChartRecord a = t.record(0), b = t.record(1), c = t.record(2);
    // Whole numbers round half to even: 12.5 becomes 12, 13.5 becomes 14, and an empty cell gives
    // 0. Integ count -0.5 rounds to 0.
    QCOMPARE(a.lngChartNo, 12);
    QCOMPARE(b.lngChartNo, 14);
    QCOMPARE(c.lngChartNo, 0);
    QCOMPARE(a.dblOrificeSize, 1.25);
    QCOMPARE(b.dblOrificeSize, 0.0);
    // Well ID is kept as text, so its leading zeros stay. Temperature " 7 " reads as 7 with its
    // blanks ignored.
    QCOMPARE(a.strWellID, QStringLiteral("007"));
    QCOMPARE(b.strWellID, QString());
    QCOMPARE(a.strMeterID, QStringLiteral("0042"));
    QCOMPARE(a.dblTemperature, -3.5);
    QCOMPARE(b.dblTemperature, 7.0);
    QCOMPARE(a.lngIntegCount, 14);
    QCOMPARE(b.lngIntegCount, 0);
    QCOMPARE(c.lngIntegCount, 2147483647);
    QCOMPARE(b.dblVolume, 1000.0);
    QCOMPARE(c.strFileName, QStringLiteral("a,b"));
    QCOMPARE(a.strDateOn, QStringLiteral("1/1/2024"));
    QCOMPARE(a.strTimeOn, QStringLiteral("8:00"));
    for (const ChartRecord &r : {a, b, c}) {
        // Rotate Time and Line Size have no column, so every row gets an empty text and 0.
        QCOMPARE(r.strRotateTime, QString());
        QCOMPARE(r.dblLineSize, 0.0);
        QCOMPARE(r.strField0, QStringLiteral("0042 "));
        QCOMPARE(r.strField1, QString());  // one key in use
        QCOMPARE(r.strField3, QString());
    }
}

// The first table is held by a shared pointer. A reload must install a new object rather than
// refill the old one.
void tst_dataloader::reloadMakesNewTable()
{
    QVERIFY(loadFile(kHeader + "C,1,F,1/1/2024,8:00,1\r\nC,2,F,1/1/2024,8:00,2\r\nC,3,F,1/1/2024,8:00,3\r\n"));
    const ChartTablePtr first = ModMain::gudtCharts;
    QCOMPARE(first->count(), 3);
    QVERIFY(loadFile(kHeader + "C,9,F,1/1/2024,8:00,9\r\n"));
    QVERIFY(ModMain::gudtCharts != first);
    QCOMPARE(chartNumbers(), QList<int>{9});
    // A viewer holding the first table still sees it whole.
    QCOMPARE(first->count(), 3);
    QCOMPARE(first->whole(2, WholeField::ChartNo), 3);
}

void tst_dataloader::dataError_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<Failure>("failure");
    const QString name = QStringLiteral("month.txt");
    const QStringList meter{"METER ID"};
    QTest::newRow("no row with a client id") << kHeader + ",1,F,1/1/2024,8:00,1\r\n \r\n" << name << meter
                                             << Failure::NoRows;
    QTest::newRow("header only") << kHeader << name << meter << Failure::NoRows;
    // An empty file has no header at all, so it fails on a missing column rather than on having no
    // rows.
    QTest::newRow("empty file") << QByteArray() << name << meter << Failure::MissingColumn;
    QTest::newRow("no client id column") << QByteArray("Meter ID,Date On,Time On\r\n1,1/1/2024,8:00\r\n") << name
                                         << meter << Failure::MissingColumn;
    QTest::newRow("no date on column") << QByteArray("Client ID,Meter ID,Time On\r\nC,1,8:00\r\n") << name << meter
                                       << Failure::MissingColumn;
    QTest::newRow("no time on column") << QByteArray("Client ID,Meter ID,Date On\r\nC,1,1/1/2024\r\n") << name
                                       << meter << Failure::MissingColumn;
    // The second sort key names a column the header lacks.
    QTest::newRow("no sort key column") << kHeader + "C,1,F,1/1/2024,8:00,1\r\n" << name
                                        << QStringList{"METER ID", "GROUP NUMBER"} << Failure::MissingColumn;
    // month.txt is accepted while a.t is refused as too short.
    QTest::newRow("file name too short") << kHeader + "C,1,F,1/1/2024,8:00,1\r\n" << QStringLiteral("a.t") << meter
                                         << Failure::FileNameTooShort;
    // The first row reads well; one bad number in any row fails the whole load.
    QTest::newRow("number with text") << QByteArray("Client ID,Meter ID,Date On,Time On,ORIFICE SIZE\r\n"
                                                    "C,1,1/1/2024,8:00,1.5\r\nC,1,1/1/2024,8:00,1.5in\r\n")
                                      << name << meter << Failure::BadNumber;
    QTest::newRow("whole number with text") << kHeader + "C,1,F,1/1/2024,8:00,12a\r\n" << name << meter
                                            << Failure::BadNumber;
    // One more than the largest qint32.
    QTest::newRow("whole number too large") << kHeader + "C,1,F,1/1/2024,8:00,2147483648\r\n" << name << meter
                                            << Failure::BadNumber;
    // The quote opened in row 1 closes before F in row 2, so text follows a closing quote. An
    // unterminated quote is reported only when no later quote closes it, as in the row further
    // down.
    QTest::newRow("stray opening quote swallows a row")
        << kHeader + "C,1,\"F,1/1/2024,8:00,1\r\nC,2,\"F\",1/1/2024,8:00,2\r\n" << name << meter << Failure::Malformed;
    QTest::newRow("text after a closing quote") << kHeader + "C,1,\"F\"x,1/1/2024,8:00,1\r\n" << name << meter
                                                << Failure::Malformed;
    QTest::newRow("text after a closing quote at the end")
        << kHeader + "C,1,F,1/1/2024,8:00,\"1\" " << name << meter << Failure::Malformed;
    QTest::newRow("text after a closing quote in the header")
        << QByteArray("\"Client ID\"x,Meter ID,Date On,Time On\r\nC,1,1/1/2024,8:00\r\n") << name << meter
        << Failure::Malformed;
    // 5000 commas before the header give more than 5000 header cells. The next row instead puts 3
    // MiB of blanks before it.
    QTest::newRow("header of too many columns") << QByteArray(5000, ',') + kHeader + "C,1,F,1/1/2024,8:00,1\r\n"
                                                << name << meter << Failure::HeaderTooLarge;
    QTest::newRow("header of too many bytes") << QByteArray(3 << 20, ' ') + kHeader + "C,1,F,1/1/2024,8:00,1\r\n"
                                              << name << meter << Failure::HeaderTooLarge;
    QTest::newRow("unterminated quote") << kHeader + "C,1,\"F,1/1/2024,8:00,1\r\nC,2,F,1/1/2024,8:00,2\r\n"
                                        << name << meter << Failure::UnterminatedQuote;
    // The explicit lengths keep the embedded NUL bytes, which a plain C string would end at.
    QTest::newRow("binary garbage") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0", 20) << name << meter
                                    << Failure::NotText;
    QTest::newRow("NUL in text") << kHeader + QByteArray("C,1,F\0,1/1/2024,8:00,1\r\n", 24) << name << meter
                                 << Failure::NotText;
    // After the little-endian mark comes 'A' and then a high surrogate with no partner.
    QTest::newRow("UTF-16 cut in half") << QByteArray("\xff\xfe\x41\x00\x00\xd8", 6) << name << meter
                                        << Failure::BadEncoding;
    QTest::newRow("no sort key in use") << kHeader + "C,1,F,1/1/2024,8:00,1\r\n" << name << QStringList{}
                                        << Failure::BadSortPlan;
}

// A failed load shows exactly one "Data Error" message with no icon and asks once to end. The
// global table is left as the same object as before.
void tst_dataloader::dataError()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, fileName);
    QFETCH(QStringList, keys);
    setKeys(keys);
    const ChartTablePtr before = ModMain::gudtCharts;
    QVERIFY(!loadFile(content, fileName));
    QTEST(m_lastFailure, "failure");
    QCOMPARE(m_seams->messages.size(), 1);
    QCOMPARE(m_seams->messages[0].text, kErrorText);
    QCOMPARE(m_seams->messages[0].title, QStringLiteral("Data Error"));
    QCOMPARE(m_seams->messages[0].icon, Seams::Icon::None);
    QCOMPARE(m_seams->endCount, 1);
    QCOMPARE(ModMain::gudtCharts, before);
}

void tst_dataloader::specialFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Failure>("failure");
    QTest::newRow("missing file") << "missing" << Failure::CannotOpen;
    QTest::newRow("folder") << "folder" << Failure::NotAFile;
    QTest::newRow("pipe") << "pipe" << Failure::NotAFile;
    QTest::newRow("missing data folder") << "no folder" << Failure::CannotOpen;
    QTest::newRow("far larger than memory") << "huge" << Failure::TooLarge;
}

// Each case builds a different special path under the same name, then loads it.
void tst_dataloader::specialFiles()
{
    QFETCH(QString, kind);
    const QString name = QStringLiteral("month.txt");
    const QString path = m_dir->filePath(name);
    // A good table first: a failed load must leave it alone.
    QVERIFY(loadFile(kHeader + "C,1,F,1/1/2024,8:00,1\r\n", QStringLiteral("good.txt")));
    const ChartTablePtr before = ModMain::gudtCharts;
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir(m_dir->path()).mkdir(name));
    else if (kind == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);  // nobody writes: must not block
    else if (kind == QLatin1String("no folder"))
        ModMain::gstrDataFolder = m_dir->filePath(QStringLiteral("gone/"));
    else if (kind == QLatin1String("huge")) {
        QFile huge(path);  // sparse: a terabyte that takes no room
        // resize extends the file to 2^40 bytes without writing data.
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(1) << 40));
    }
    ModMain::gstrDataFile = name;
    QVERIFY(!fillArray());
    QTEST(m_lastFailure, "failure");
    QCOMPARE(m_seams->messageTexts(), QStringList{kErrorText});
    QCOMPARE(m_seams->endCount, 1);
    QCOMPARE(ModMain::gudtCharts, before);
    // A count of 1 shows that the table from good.txt is still the one in use.
    QCOMPARE(ModMain::gudtCharts->count(), 1);
}

void tst_dataloader::readsMalformed_data()
{
    // file -> client ids and descriptions in table order (one key: meter id).
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("clients");
    QTest::addColumn<QStringList>("descriptions");
    const QByteArray header = "Client ID,Meter ID,Date On,Time On,Description\r\n";
    // A quoted comma, a quoted CR LF and a doubled quote are kept, the last as one quote, and ""
    // reads as empty text.
    QTest::newRow("quoted comma, line break, doubled quote")
        << header + "C1,1,1/1/2024,8:00,\"a, b\"\r\n"
                    "C2,2,1/1/2024,8:00,\"two\r\nlines\"\r\n"
                    "C3,3,1/1/2024,8:00,\"say \"\"hi\"\"\"\r\n"
                    "C4,4,1/1/2024,8:00,\"\"\r\n"
        << QStringList{"C1", "C2", "C3", "C4"} << QStringList{"a, b", "two\r\nlines", "say \"hi\"", ""};
    // Missing cells read as empty and extra cells are ignored; even a row with no date or time is
    // kept.
    QTest::newRow("short and long rows")
        << header + "C1,1,1/1/2024,8:00\r\nC2,2,1/1/2024,8:00,d,extra,more\r\nC3,3\r\n"
        << QStringList{"C1", "C2", "C3"} << QStringList{"", "d", ""};
    // Blank lines and blank-only lines are skipped, LF ends lines, and the last row needs no line
    // end.
    QTest::newRow("blank lines and LF") << "\n" + header + "\nC1,1,1/1/2024,8:00,x\n   \n\nC2,2,1/1/2024,8:00,y"
                                        << QStringList{"C1", "C2"} << QStringList{"x", "y"};
    QTest::newRow("CR line ends") << QByteArray("Client ID,Meter ID,Date On,Time On,Description\r"
                                                "C1,1,1/1/2024,8:00,x\rC2,2,1/1/2024,8:00,y\r")
                                  << QStringList{"C1", "C2"} << QStringList{"x", "y"};
    QTest::newRow("UTF-8 byte-order mark") << "\xef\xbb\xbf" + header + "C1,1,1/1/2024,8:00,Caf\xc3\xa9\r\n"
                                           << QStringList{"C1"} << QStringList{QStringLiteral("Café")};
    // \x39 is the digit 9, written as an escape because "\x809" would be read as one hex escape.
    // Under Windows-1252, E9 is é and 80 is the euro sign.
    QTest::newRow("Windows-1252") << header + "C1,1,1/1/2024,8:00,Caf\xe9 \x80\x39\r\n"
                                  << QStringList{"C1"} << QStringList{QStringLiteral("Café €9")};
    QTest::newRow("quote inside a cell")
        << header + "C1,1,1/1/2024,8:00,5\" line\r\nC2,2,1/1/2024,8:00,\"a\"\r\n"
        << QStringList{"C1", "C2"} << QStringList{"5\" line", "a"};
    // A field that is valid UTF-8 is read as UTF-8, and any other field is read as Windows-1252.
    // For example, E9 C3 A9 is not valid UTF-8, so all three bytes are read as Windows-1252.
    QTest::newRow("encoding decided per field")
        << header + "C1,1,1/1/2024,8:00,Caf\xc3\xa9\r\nC2,2,1/1/2024,8:00,Caf\xe9\r\n"
                    "C\xc3\xa9,3,1/1/2024,8:00,\"\xe9t\xe9\"\"\"\r\nC4,4,1/1/2024,8:00,Caf\xc3\xa9\r\n"
                    "\xe9\xc3\xa9,5,1/1/2024,8:00,Caf\xc3\xa9\r\n"
        << QStringList{"C1", "C2", QStringLiteral("C\u00e9"), "C4", QStringLiteral("\u00e9\u00c3\u00a9")}
        << QStringList{QStringLiteral("Caf\u00e9"), QStringLiteral("Caf\u00e9"), QStringLiteral("\u00e9t\u00e9\""),
                       QStringLiteral("Caf\u00e9"), QStringLiteral("Caf\u00e9")};
    // Leading and trailing blanks in text fields are kept.
    QTest::newRow("blanks kept") << header + " C1 ,1,1/1/2024,8:00,  x  \r\n" << QStringList{" C1 "}
                                 << QStringList{"  x  "};
    // Header names match without regard to case, and the first of two matching columns supplies
    // the value.
    QTest::newRow("duplicate column: first counts")
        << QByteArray("Client ID,Meter ID,Date On,Time On,Description,DESCRIPTION\r\nC1,1,1/1/2024,8:00,a,b\r\n")
        << QStringList{"C1"} << QStringList{"a"};
    // Header names may be quoted, and blanks around a name are ignored when matching it.
    QTest::newRow("quoted header names") << QByteArray("\"Client ID\",\"Meter ID\",Date On,\" Time On \",Description\r\n"
                                                       "C1,1,1/1/2024,8:00,a\r\n")
                                         << QStringList{"C1"} << QStringList{"a"};

    // UTF-16 little endian with its mark.
    const QString text = QString::fromUtf8(header + "C1,1,1/1/2024,8:00,Caf\xc3\xa9\r\n");
    // Builds UTF-16 little endian by hand: the FF FE mark, then each character's low byte followed
    // by its high byte.
    QByteArray utf16("\xff\xfe", 2);
    for (QChar ch : text) {
        utf16.append(char(ch.unicode() & 0xff));
        utf16.append(char(ch.unicode() >> 8));
    }
    QTest::newRow("UTF-16 with mark") << utf16 << QStringList{"C1"} << QStringList{QStringLiteral("Café")};
}

void tst_dataloader::readsMalformed()
{
    QFETCH(QByteArray, content);
    // On failure, the failure's name becomes the check's message.
    QVERIFY2(loadFile(content), DataFile::failureName(m_lastFailure));
    QTEST(texts(TextField::ClientID), "clients");
    QTEST(texts(TextField::Description), "descriptions");
}

// More text than the reader takes in at once (1 MiB): the first window ends
// exactly inside a quoted line break, a two-byte character, a doubled quote or
// a row's CR LF. A late byte that is not UTF-8 is read as Windows-1252 in its
// own field only.
void tst_dataloader::windowBoundary_data()
{
    QTest::addColumn<QByteArray>("cutAfter");  // the window ends after the last such piece of a row
    QTest::addColumn<bool>("latin");
    QTest::newRow("quoted line break") << QByteArray(",\r") << false;
    QTest::newRow("inside a character") << QByteArray("r\xc3") << false;
    QTest::newRow("doubled quote") << QByteArray("\n\"") << false;
    QTest::newRow("row end") << QByteArray("\r") << false;
    QTest::newRow("Windows-1252 in a late row") << QByteArray("r\xc3") << true;
}

void tst_dataloader::windowBoundary()
{
    QFETCH(QByteArray, cutAfter);
    QFETCH(bool, latin);
    // The description is quoted and holds two-byte characters, a CR LF and doubled quotes, so
    // every kind of cut point appears once per row. The meter id is 999999 - i, so an ascending
    // sort reverses the file order.
    const auto row = [](int i) {
        const QByteArray n = QByteArray::number(i).rightJustified(6, '0');
        return "C," + QByteArray::number(999999 - i) + ",1/1/2024,8:00,\"r\xc3\xa9sum\xc3\xa9 " + n
               + ",\r\n\"\"x\"\"\"," + n + "\r\n";
    };
    const QByteArray sample = row(0);
    const qsizetype length = sample.size();
    // The offset within a row just past the last occurrence of cutAfter, where the first window is
    // meant to end.
    const qsizetype target = sample.lastIndexOf(cutAfter) + cutAfter.size();
    QVERIFY(target > 0);
    // Pad an unused header column so that the window's end falls at target.
    const qsizetype window = 1024 * 1024;
    const QByteArray head = "Client ID,Meter ID,Date On,Time On,Description,CHART NO,Pad";
    // Pads the header line so that (window - header line length) mod length equals target. The
    // outer "+ length) % length" keeps the result non-negative, since % in C++ can be negative.
    const qsizetype pad = ((window - target - head.size() - 2) % length + length) % length;
    QByteArray file = head + QByteArray(pad, 'x') + "\r\n";
    // Enough rows to fill the first window, plus 2000 more read after it.
    const int rows = int(window / length) + 2000;
    file.reserve(file.size() + rows * length + 64);
    for (int i = 0; i < rows; ++i)
        file += row(i);
    // Checks the padding arithmetic: the first window's end falls target bytes into a row.
    QCOMPARE((window - file.indexOf("\r\n") - 2) % length, target);
    // Meter 0 sorts before every other row, so this Windows-1252 row becomes row 0.
    if (latin)
        file += "C,0,1/1/2024,8:00,\xe9,-1\r\n";

    QVERIFY2(loadFile(file), DataFile::failureName(m_lastFailure));
    const ChartTable &t = *ModMain::gudtCharts;
    QCOMPARE(t.count(), rows + (latin ? 1 : 0));
    const int first = latin ? 1 : 0;
    // A late Windows-1252 field leaves the UTF-8 before it as it is.
    const QString accent = QStringLiteral("r\u00e9sum\u00e9 ");
    for (int r = first; r < t.count(); ++r) {
        const int i = rows - 1 - (r - first);  // meter ids run backwards
        QCOMPARE(t.whole(r, WholeField::ChartNo), i);
        QCOMPARE(t.text(r, TextField::Description),
                 accent + QString::number(i).rightJustified(6, QLatin1Char('0')) + QStringLiteral(",\r\n\"x\""));
    }
    if (latin)
        QCOMPARE(t.text(0, TextField::Description), QStringLiteral("\u00e9"));
}

// A field of several megabytes and a line of many thousand cells load whole.
void tst_dataloader::longField()
{
    // The extra 17 bytes keep the field length off a whole number of mebibytes.
    const QByteArray big(5 * 1024 * 1024 + 17, 'x');
    QByteArray file = "Client ID,Meter ID,Date On,Time On,Description\r\n";
    file += "C2,2,1/1/2024,8:00,\"" + big + "\"\r\n";
    // An unquoted 70000-byte field, followed by 100000 extra cells on the same line.
    file += "C1,1,1/1/2024,8:00," + big.left(70000);
    for (int i = 0; i < 100000; ++i)
        file += ",extra";
    file += "\r\n";
    QVERIFY(loadFile(file));
    const ChartTable &t = *ModMain::gudtCharts;
    QCOMPARE(t.count(), 2);
    // Meter 1 sorts first, so C1 is row 0.
    QCOMPARE(t.text(0, TextField::ClientID), QStringLiteral("C1"));
    QCOMPARE(t.utf8(0, TextField::Description), QByteArrayView(big.left(70000)));
    QCOMPARE(t.utf8(1, TextField::Description), QByteArrayView(big));
    QCOMPARE(t.record(1).strMeterID, QStringLiteral("2"));
}

// A stray opening quote runs into the next row; the failure says where the
// quoted cell ended badly.
void tst_dataloader::malformedNamesItsPlace()
{
    QVERIFY(!loadFile(kHeader + "C,1,\"F,1/1/2024,8:00,1\r\nC,2,\"F\",1/1/2024,8:00,2\r\n"));
    QCOMPARE(m_lastFailure, Failure::Malformed);
    // The detail must contain the exact text "row 2, column 3".
    QVERIFY2(m_lastDetail.contains(QLatin1String("row 2, column 3")), qPrintable(m_lastDetail));
}

namespace {
// How the file changes once the reader has read its first bytes.
QString g_changePath;
QString g_changeMode;
int g_readCalls = 0;

// Stands in for read. On the second call it changes the file as g_changeMode says, then reads for
// real. The "replaced" mode renames a new header-only file over the path, so the open descriptor
// still refers to the old file.
long readAndChange(int fd, void *buffer, size_t count)
{
    if (++g_readCalls == 2) {
        QFile f(g_changePath);
        if (g_changeMode == QLatin1String("shrinks")) {
            f.resize(f.size() / 2);
        } else if (g_changeMode == QLatin1String("grows")) {
            if (f.open(QIODevice::Append))
                f.write("C,9,F,1/1/2024,8:00,9\r\n");
        } else {
            QFile other(g_changePath + QLatin1String(".new"));
            if (other.open(QIODevice::WriteOnly))
                other.write(kHeader);
            other.close();
            ::rename(QFile::encodeName(other.fileName()).constData(), QFile::encodeName(g_changePath).constData());
        }
    }
    // The real read runs after the change, so the reader sees whatever bytes the file then holds.
    return long(::read(fd, buffer, count));
}
} // namespace

void tst_dataloader::changedWhileRead_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("shrinks") << "shrinks";
    QTest::newRow("grows") << "grows";
    QTest::newRow("replaced") << "replaced";
}

// Another program changes the file while it is read: the load fails and the
// table loaded before stays.
void tst_dataloader::changedWhileRead()
{
    QFETCH(QString, mode);
    QVERIFY(loadFile(kHeader + "C,1,F,1/1/2024,8:00,1\r\n", QStringLiteral("good.txt")));
    const ChartTablePtr before = ModMain::gudtCharts;
    QByteArray content = kHeader;
    for (int i = 0; i < 1000; ++i)
        content += "C," + QByteArray::number(i) + ",F,1/1/2024,8:00," + QByteArray::number(i) + "\r\n";
    g_changePath = m_dir->filePath(QStringLiteral("month.txt"));
    g_changeMode = mode;
    g_readCalls = 0;
    // The hook is removed right after the load and before any check, because a failing QVERIFY
    // returns early and would otherwise leave it in place for later tests.
    DataFile::setReadFunction(readAndChange);
    const bool loaded = loadFile(content);
    DataFile::setReadFunction(nullptr);
    QVERIFY(!loaded);
    QCOMPARE(m_lastFailure, Failure::Changed);
    QCOMPARE(m_seams->messageTexts(), QStringList{kErrorText});
    // The table loaded from good.txt must still be the one in use.
    QCOMPARE(ModMain::gudtCharts, before);
}

QTEST_APPLESS_MAIN(tst_dataloader)
#include "tst_dataloader.moc"
