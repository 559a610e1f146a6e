// Writing the table back out: CSV fields, column names, and a file that loads
// into the same table.
#include "data/DataLoader.h"
#include "data/TableExport.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QDir>
#include <QtTest>
#include <numeric>
#include "ground/SafeWrite.h"
#include <sys/mount.h>
#include <unistd.h>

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

// Sorts and groups by Region, ORIFICE SIZE and Meter ID. Only ORIFICE SIZE carries true, and the
// round-trip test treats group column 1 as the number key.
DataLoader::LoadPlan plan()
{
    DataLoader::LoadPlan p;
    p.keys = {{QStringLiteral("Region"), false}, {QStringLiteral("ORIFICE SIZE"), true},
              {QStringLiteral("Meter ID"), false}};
    p.groupColumns = {QStringLiteral("Region"), QStringLiteral("ORIFICE SIZE"), QStringLiteral("Meter ID")};
    return p;
}

// On failure it logs the loader's detail and returns the empty pointer, so the caller's QVERIFY
// fails with the reason in the log.
ChartTablePtr loadFile(const QString &path)
{
    const DataLoader::LoadResult result = DataLoader::load(path, plan());
    if (!result.table)
        qWarning() << "load failed:" << result.detail;
    return result.table;
}

} // namespace

// Checks the CSV writer's quoting and formula guard, that an export reloads into the same table,
// and that a failed or refused write leaves any earlier file as it was.
class TestTableExport : public QObject
{
    Q_OBJECT
private slots:
    void csvField_data();
    void csvField();
    void formulaGuard_data();
    void formulaGuard();
    void exportedFileLoadsIntoTheSameTable();
    void exportWritesTheGivenRowsInOrder();
    void failedWriteLeavesNoFile();
    void everyColumnOfTheFile();
    void changedFileIsRefused();
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();
    void fullDiskKeepsTheOldFile();
};

// A field is quoted when it holds a comma, a quote, a line break or a blank at either end, and
// inner quotes are doubled. A blank inside and UTF-8 bytes pass unchanged, and an empty cell stays
// empty instead of becoming a pair of quotes.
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

void TestTableExport::exportedFileLoadsIntoTheSameTable()
{
    QTemporaryDir dir;
    QFile data(dir.filePath("month.txt"));
    QVERIFY(data.open(QIODevice::WriteOnly));
    data.write(kDataFile);
    data.close();
    // Loading the month with the plan gives the four data rows of kDataFile.
    const ChartTablePtr original = loadFile(data.fileName());
    QVERIFY(original);
    QCOMPARE(original->count(), 4);

    std::vector<int> all;
    for (int r = 0; r < original->count(); ++r)
        all.push_back(r);
    const QString exported = dir.filePath("export.csv");
    // Every row is written in table order, so the reload can be compared record by record.
    const TableExport::Result result = TableExport::writeFile(*original, all, exported);
    QVERIFY2(result.ok, qPrintable(result.message));

    // The export is loaded with the same plan, so sorting and grouping match the original.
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
    // Three records C0, C1 and C2 with volumes 0, 0.1 and 0.2, that is 0.1 times the index.
    QList<ChartRecord> records(3);
    for (int i = 0; i < 3; ++i) {
        records[i].strClientID = QStringLiteral("C%1").arg(i);
        records[i].dblVolume = 0.1 * i;
    }
    const ChartTablePtr table = ChartTable::fromRecords(records);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // Rows are written after the header in the order given, here 2 before 1.
    QVERIFY(TableExport::write(*table, {2, 1}, out).ok);
    // An index past the last row makes the write fail. The split below gives four pieces, so the
    // buffer holds no line beyond those of the first write.
    QVERIFY(!TableExport::write(*table, {7}, out).ok);
    // Each line ends in CRLF, so splitting on the line feed leaves a carriage return on each line
    // and an empty last piece.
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
    // The parent folder does not exist, so the write must fail with a message and no file may
    // appear.
    const QString path = dir.filePath("missing-folder/export.csv");
    const TableExport::Result result = TableExport::writeFile(*table, {0}, path);
    QVERIFY(!result.ok);
    QVERIFY(!result.message.isEmpty());
    QVERIFY(!QFile::exists(path));
}

// A leading =, +, -, @, tab or carriage return gets an apostrophe in front unless the whole cell
// reads as a signed number such as -3.5, +12 or -1.5e-3. A sign alone, or a sign and a dot, is no
// number and is guarded. An = later in the cell is not guarded, and an empty cell stays empty.
void TestTableExport::formulaGuard_data()
{
    QTest::addColumn<QByteArray>("cell");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("formula") << QByteArray("=SUM(A1:A9)") << QByteArray("'=SUM(A1:A9)");
    QTest::newRow("plus") << QByteArray("+cmd|' /C calc'!A0") << QByteArray("'+cmd|' /C calc'!A0");
    QTest::newRow("minus text") << QByteArray("-2+3") << QByteArray("'-2+3");
    QTest::newRow("at") << QByteArray("@SUM(1)") << QByteArray("'@SUM(1)");
    QTest::newRow("tab") << QByteArray("\t=1") << QByteArray("'\t=1");
    QTest::newRow("carriage return") << QByteArray("\r=1") << QByteArray("'\r=1");
    QTest::newRow("negative number") << QByteArray("-3.5") << QByteArray("-3.5");
    QTest::newRow("signed whole") << QByteArray("+12") << QByteArray("+12");
    QTest::newRow("exponent") << QByteArray("-1.5e-3") << QByteArray("-1.5e-3");
    QTest::newRow("sign alone") << QByteArray("-") << QByteArray("'-");
    QTest::newRow("dot alone") << QByteArray("+.") << QByteArray("'+.");
    QTest::newRow("inside") << QByteArray("a=b") << QByteArray("a=b");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestTableExport::formulaGuard()
{
    QFETCH(QByteArray, cell);
    QFETCH(QByteArray, written);
    QCOMPARE(TableExport::guardedCell(cell), written);
}

namespace {
// A delivery with columns the program does not read, one of them named as a
// known column in other letters, a Windows-1252 cell and a short row.
const char kWideFile[] =
    "Client ID,Client Name,Meter ID,DATE ON,TIME ON,DATE OFF,Energy,client id,Comments,Volume\r\n"
    "ACME,Acme Gas,M2,2024-03-02,08:00,2024-03-03,12.50,second,\"said \"\"hi\"\"\",7\r\n"
    ",no client,M0,2024-03-01,08:00,,,,,\r\n"
    "ACME,Acme Gas,M1,2024-03-01,08:00,2024-03-02,=1+2,x,Caf\xe9,-3.5\r\n"
    "BETA,Beta,M3,2024-03-01,09:00\r\n";

// Writes the bytes to wide.txt in dir and returns its path. The file closes when f goes out of
// scope.
QString writeData(const QTemporaryDir &dir, const QByteArray &text)
{
    const QString path = dir.filePath("wide.txt");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

// One key and one group column, Meter ID, so the table comes out sorted by meter.
DataLoader::LoadPlan meterPlan()
{
    DataLoader::LoadPlan p;
    p.keys = {{QStringLiteral("Meter ID"), false}};
    p.groupColumns = {QStringLiteral("Meter ID")};
    return p;
}

// Splitting on the line feed leaves an empty piece after the final CRLF, and that piece is
// dropped. Each line keeps its carriage return.
QList<QByteArray> csvLines(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QList<QByteArray> lines = f.readAll().split('\n');
    lines.removeLast();
    return lines;
}
} // namespace

// Every column of the file, its names and order, each cell as written; rows in
// the order asked for, the formula guarded; loading the export gives the same
// charts.
void TestTableExport::everyColumnOfTheFile()
{
    QTemporaryDir dir;
    const ChartTablePtr table = DataLoader::load(writeData(dir, kWideFile), meterPlan()).table;
    QVERIFY(table);
    // The four data rows of kWideFile load as three. The export below shows that the row with an
    // empty Client ID is not among them.
    QCOMPARE(table->count(), 3);
    // Sorting by Meter ID puts M1, the third data line of the file, first.
    QCOMPARE(table->text(0, TextField::MeterID), QStringLiteral("M1"));
    const QString out = dir.filePath("out.csv");
    const TableExport::Result result = TableExport::writeFile(*table, {0, 1, 2}, out);
    QVERIFY2(result.ok, qPrintable(result.message));
    const QList<QByteArray> lines = csvLines(out);
    QCOMPARE(lines.size(), 4);
    // The header is the file's own, in file order, including the columns the program does not read
    // and the second, differently cased client id.
    QCOMPARE(lines[0], QByteArray("Client ID,Client Name,Meter ID,DATE ON,TIME ON,DATE OFF,Energy,client id,Comments,Volume\r"));
    // The Energy cell =1+2 is written with the guard's apostrophe, and the Windows-1252 byte of
    // the Comments cell comes out as two UTF-8 bytes.
    QCOMPARE(lines[1], QByteArray("ACME,Acme Gas,M1,2024-03-01,08:00,2024-03-02,'=1+2,x,Caf\xc3\xa9,-3.5\r"));
    QCOMPARE(lines[2], QByteArray("ACME,Acme Gas,M2,2024-03-02,08:00,2024-03-03,12.50,second,\"said \"\"hi\"\"\",7\r"));
    // The short row is padded with empty fields to all ten columns.
    QCOMPARE(lines[3], QByteArray("BETA,Beta,M3,2024-03-01,09:00,,,,,\r"));

    const ChartTablePtr again = DataLoader::load(out, meterPlan()).table;
    QVERIFY(again);
    QCOMPARE(again->count(), table->count());
    // Equal up to the guard's quote before a formula-like cell (Energy "=1+2").
    for (int r = 0; r < table->count(); ++r) {
        ChartRecord back = again->record(r);
        if (back.strEnergy.startsWith(QLatin1Char('\'')))
            back.strEnergy.remove(0, 1);
        QCOMPARE(back, table->record(r));
    }
    // Loading does not strip the guard: the reloaded Energy text keeps the apostrophe.
    QCOMPARE(again->record(0).strEnergy, QStringLiteral("'=1+2"));

    // One row, as Copy Data takes it.
    const TableExport::FileRows one = TableExport::readRows(*table, {1});
    QVERIFY(one.ok);
    QCOMPARE(one.columns.size(), 10);
    QCOMPARE(one.rows.front().at(8), QByteArray("said \"hi\""));
}

// The file is read again only when it is the one the table came from.
void TestTableExport::changedFileIsRefused()
{
    QTemporaryDir dir;
    const QString data = writeData(dir, kWideFile);
    const ChartTablePtr table = DataLoader::load(data, meterPlan()).table;
    QVERIFY(table);
    // Appending a line after the load makes the file differ from the one the table was read from.
    QFile f(data);
    QVERIFY(f.open(QIODevice::Append));
    f.write("GAMMA,G,M9,2024-03-09,09:00\r\n");
    f.close();
    const QString out = dir.filePath("out.csv");
    const TableExport::Result result = TableExport::writeFile(*table, {0}, out);
    QVERIFY(!result.ok);
    QVERIFY(result.message.contains(QStringLiteral("changed")));
    // The refused export creates no output file.
    QVERIFY(!QFile::exists(out));
}

// Lets SafeWrite::Step serve as a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(SafeWrite::Step)

void TestTableExport::failedWriteKeepsTheOldFile_data()
{
    QTest::addColumn<SafeWrite::Step>("step");
    QTest::newRow("open") << SafeWrite::Step::Open;
    QTest::newRow("write") << SafeWrite::Step::Write;
    QTest::newRow("flush") << SafeWrite::Step::Flush;
    QTest::newRow("verify") << SafeWrite::Step::Verify;
    QTest::newRow("sync") << SafeWrite::Step::Sync;
    QTest::newRow("rename") << SafeWrite::Step::Rename;
}

// Fails each step of the safe write in turn. It then checks that the file from the earlier good
// export is unchanged and that no other file, hidden ones included, is left in the folder.
void TestTableExport::failedWriteKeepsTheOldFile()
{
    QFETCH(SafeWrite::Step, step);
    QTemporaryDir dir;
    const ChartTablePtr table = DataLoader::load(writeData(dir, kWideFile), meterPlan()).table;
    QVERIFY(table);
    const QString out = dir.filePath("out.csv");
    QVERIFY(TableExport::writeFile(*table, {0}, out).ok);
    const QList<QByteArray> before = csvLines(out);
    // The hook is called with each step and fails the one that matches the data row.
    SafeWrite::setFault([step](SafeWrite::Step at) { return at == step; });
    const TableExport::Result result = TableExport::writeFile(*table, {0, 1, 2}, out);
    // The hook is cleared right after the write, before any check can return early and leave it
    // set for later tests.
    SafeWrite::setFault({});
    QVERIFY(!result.ok);
    QVERIFY(!result.message.isEmpty());
    QCOMPARE(csvLines(out), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"out.csv", "wide.txt"}));
}

// On a real full disk (a 64 KiB memory file system, which needs root).
void TestTableExport::fullDiskKeepsTheOldFile()
{
    // The export goes to a 64 KiB tmpfs. Where mounting is refused, the test is skipped.
    QTemporaryDir dir;
    QTemporaryDir mountPoint;
    const QByteArray where = QFile::encodeName(mountPoint.path());
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        QSKIP("mounting a small file system is not permitted here");
    // The guard detaches the mount on every exit, and MNT_DETACH does so even while the mount is
    // in use.
    const auto unmount = qScopeGuard([&] { ::umount2(where.constData(), MNT_DETACH); });
    // A month of 2,000 charts: about 150 KiB of CSV.
    QByteArray text = "Client ID,Meter ID,DATE ON,TIME ON,Comments\r\n";
    for (int i = 0; i < 2000; ++i)
        text += "ACME,M" + QByteArray::number(i) + ",2024-03-01,08:00,a comment long enough to fill the disk\r\n";
    const ChartTablePtr table = DataLoader::load(writeData(dir, text), meterPlan()).table;
    QVERIFY(table);
    const QString out = mountPoint.path() + QStringLiteral("/out.csv");
    // The header and two rows fit in the small file system.
    QVERIFY(TableExport::writeFile(*table, {0, 1}, out).ok);
    const QList<QByteArray> before = csvLines(out);
    std::vector<int> all(size_t(table->count()));
    std::iota(all.begin(), all.end(), 0);
    // All 2,000 rows do not fit, so this write must fail and leave the two-row file and nothing
    // else.
    QVERIFY(!TableExport::writeFile(*table, all, out).ok);
    QCOMPARE(csvLines(out), before);
    QCOMPARE(QDir(mountPoint.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.csv"});
}

QTEST_MAIN(TestTableExport)
#include "tst_tableexport.moc"
