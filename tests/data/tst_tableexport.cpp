// Writing the table back out: CSV fields, column names, and a file that loads
// into the same table.
#include "data/DataLoader.h"
#include "data/TableExport.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A month whose cells test the writer: commas, quotes, line breaks, blanks at
// the ends, non-Latin text, leading zeros, empty and odd numbers, a number column
// and a column of its own among the sort keys.
const char kDataFile[] =
    "Client ID,Meter ID,Well ID,LSD,FIELD NAME,Description,ORIFICE SIZE,ORIFICE UNIT,LINE SIZE,CHART NO,"
    "DATE ON,TIME ON,Temperature,INTEG COUNT,STAT PRESS,DIFF PRESS,Volume,VOL UNIT,FILE NAME,GL CODE,Region\r\n"
    "ACME,007,W1,01-02-045-21W4,\"Field, North\",\"Run \"\"A\"\"\",2.50,in,3,7,2024-03-01,08:00,-4.25,-2,0.1,"
    "1500,1234.5,e3m3,C7.tif,GL1,East\r\n"
    "ACME,007,W2,,Ärger Feld,\"two\nlines\",,mm,1e3,8,2024-03-02,9:00,,,,,0.30000000000000004,,N/A, pad ,West\r\n"
    "ACME,010,W3,x,日本,plain,1.25,in,2,9,2024-03-01,07:00 PM,10,3,1500.75,12,99,e3m3,Lost9.tif,,East\r\n"
    "BETA,010,W4,y,Carbon,last,2.50,in,2,10,2024-03-03,10:00,11,4,1,2,3,e3m3,C10.tif,GL2,\r\n";

DataLoader::LoadPlan plan()
{
    DataLoader::LoadPlan p;
    p.keys = {{QStringLiteral("Region"), false}, {QStringLiteral("ORIFICE SIZE"), true},
              {QStringLiteral("Meter ID"), false}};
    p.groupColumns = {QStringLiteral("Region"), QStringLiteral("ORIFICE SIZE"), QStringLiteral("Meter ID")};
    return p;
}

ChartTablePtr loadFile(const QString &path)
{
    const DataLoader::LoadResult result = DataLoader::load(path, plan());
    if (!result.table)
        qWarning() << "load failed:" << result.detail;
    return result.table;
}

} // namespace

class TestTableExport : public QObject
{
    Q_OBJECT
private slots:
    void csvField_data();
    void csvField();
    void columnNamesAddKeyColumnsOfTheirOwn();
    void exportedFileLoadsIntoTheSameTable();
    void exportWritesTheGivenRowsInOrder();
    void failedWriteLeavesNoFile();
};

void TestTableExport::csvField_data()
{
    QTest::addColumn<QByteArray>("cell");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("plain") << QByteArray("abc") << QByteArray("abc");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("comma") << QByteArray("a,b") << QByteArray("\"a,b\"");
    QTest::newRow("quote doubled") << QByteArray("say \"hi\"") << QByteArray("\"say \"\"hi\"\"\"");
    QTest::newRow("line break") << QByteArray("a\r\nb") << QByteArray("\"a\r\nb\"");
    QTest::newRow("blank at the ends") << QByteArray(" a ") << QByteArray("\" a \"");
    QTest::newRow("blank inside") << QByteArray("a b") << QByteArray("a b");
    QTest::newRow("UTF-8 as is") << QByteArray("Ärger") << QByteArray("Ärger");
}

void TestTableExport::csvField()
{
    QFETCH(QByteArray, cell);
    QFETCH(QByteArray, field);
    QCOMPARE(TableExport::csvField(cell), field);
}

void TestTableExport::columnNamesAddKeyColumnsOfTheirOwn()
{
    const QStringList names = TableExport::columnNames({"Region", "meter id", "Region", "Volume"});
    QCOMPARE(names.size(), 35);
    QCOMPARE(names.first(), QStringLiteral("Client ID"));
    QCOMPARE(names.at(33), QStringLiteral("GL CODE"));
    QCOMPARE(names.last(), QStringLiteral("Region"));
}

void TestTableExport::exportedFileLoadsIntoTheSameTable()
{
    QTemporaryDir dir;
    QFile data(dir.filePath("month.txt"));
    QVERIFY(data.open(QIODevice::WriteOnly));
    data.write(kDataFile);
    data.close();
    const ChartTablePtr original = loadFile(data.fileName());
    QVERIFY(original);
    QCOMPARE(original->count(), 4);

    std::vector<int> all;
    for (int r = 0; r < original->count(); ++r)
        all.push_back(r);
    const QString exported = dir.filePath("export.csv");
    const TableExport::Result result = TableExport::writeFile(*original, all, plan().groupColumns, exported);
    QVERIFY2(result.ok, qPrintable(result.message));

    const ChartTablePtr again = loadFile(exported);
    QVERIFY(again);
    QCOMPARE(again->count(), original->count());
    for (int r = 0; r < original->count(); ++r)
        QCOMPARE(again->record(r), original->record(r));
    // The number key keeps the text it was read with.
    QCOMPARE(again->groupValue(0, 1), original->groupValue(0, 1));
}

void TestTableExport::exportWritesTheGivenRowsInOrder()
{
    QList<ChartRecord> records(3);
    for (int i = 0; i < 3; ++i) {
        records[i].strClientID = QStringLiteral("C%1").arg(i);
        records[i].dblVolume = 0.1 * i;
    }
    const ChartTablePtr table = ChartTable::fromRecords(records);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QVERIFY(TableExport::write(*table, {2, 1, 7}, {}, out));
    const QList<QByteArray> lines = out.data().split('\n');
    QCOMPARE(lines.size(), 4);  // header, two rows, nothing after the last CRLF
    QVERIFY(lines[0].startsWith("Client ID,Meter ID,"));
    QVERIFY(lines[1].startsWith("C2,"));
    QVERIFY(lines[1].contains(",0.2,"));
    QVERIFY(lines[2].startsWith("C1,"));
    QVERIFY(lines[2].endsWith("\r"));
}

void TestTableExport::failedWriteLeavesNoFile()
{
    QTemporaryDir dir;
    const ChartTablePtr table = ChartTable::fromRecords({ChartRecord()});
    const QString path = dir.filePath("missing-folder/export.csv");
    const TableExport::Result result = TableExport::writeFile(*table, {0}, {}, path);
    QVERIFY(!result.ok);
    QVERIFY(!result.message.isEmpty());
    QVERIFY(!QFile::exists(path));
}

QTEST_MAIN(TestTableExport)
#include "tst_tableexport.moc"
