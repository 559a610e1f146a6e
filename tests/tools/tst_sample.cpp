// The sample-data generator: the layout of a data root, the data files' format
// and odd rows, the special image cases, and the command line.
#include "ChartArt.h"
#include "SampleData.h"
#include "data/ChartFields.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// The month folders a generated root must hold, in name order.
const QStringList kMonths{QStringLiteral("2023-11"), QStringLiteral("2023-12"), QStringLiteral("2024-01")};

// Comma-separated cells, double-quoted with doubled quotes inside, CRLF records.
QList<QStringList> parseCsv(const QString &text)
{
    // Parses one character at a time with a single quoted flag. Inside quotes every character,
    // including commas and CR LF, goes into the cell. Outside quotes, a quote starts quoting, a
    // comma ends the cell, and CR LF ends the record.
    QList<QStringList> records;
    QStringList record;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c != u'"') {
                cell += c;
            } else if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                cell += c;
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            record.append(cell);
            cell.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            record.append(cell);
            cell.clear();
            records.append(record);
            record.clear();
            ++i;
        } else {
            cell += c;
        }
    }
    // A last record with no CR LF after it is still kept. Text that ends in CR LF leaves both cell
    // and record empty here, so nothing is added.
    if (!cell.isEmpty() || !record.isEmpty()) {
        record.append(cell);
        records.append(record);
    }
    return records;
}

// A data file as header and rows. An unknown column name gives index -1, which value() turns into
// an empty string.
struct Table {
    QStringList header;
    QList<QStringList> rows;
    QString cell(int row, const QString &column) const { return rows.at(row).value(header.indexOf(column)); }
    QStringList column(const QString &name) const
    {
        QStringList values;
        const int c = header.indexOf(name);
        for (const QStringList &row : rows)
            values.append(row.value(c));
        return values;
    }
};

// Reads a data file, checking its line ends and that every row has every column.
Table readTable(const QString &path, bool windows1252)
{
    // Each failure warns and returns an empty Table, so the caller's header comparison is what
    // fails.
    Table table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("cannot open %s", qPrintable(path));
        return table;
    }
    const QByteArray bytes = file.readAll();
    // Every LF must belong to a CR LF, and the file must end in one; for example, "a\r\nb\n" has
    // two LFs but one CR LF, so it is refused.
    if (!bytes.endsWith("\r\n") || bytes.count('\n') != bytes.count("\r\n")) {
        qWarning("%s: not every line ends in CR LF", qPrintable(path));
        return table;
    }
    // Latin-1 decoding stands in for Windows-1252. The two agree outside 0x80 to 0x9F, which
    // includes the degree sign 0xB0 compared later.
    QList<QStringList> records = parseCsv(windows1252 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes));
    if (records.isEmpty())
        return table;
    table.header = records.takeFirst();
    for (const QStringList &r : records) {
        // A single row with the wrong cell count discards the whole table.
        if (r.size() != table.header.size()) {
            qWarning("%s: a row of %lld cells under %lld columns", qPrintable(path), qlonglong(r.size()),
                     qlonglong(table.header.size()));
            return Table();
        }
    }
    table.rows = records;
    return table;
}

// A file name is usable when it is not empty, not N/A and does not start with LOST, ignoring
// letter case, so a name starting "Lost" is refused too.
bool usableName(const QString &name)
{
    return !name.isEmpty() && name.compare(QLatin1String("N/A"), Qt::CaseInsensitive) != 0
           && !name.startsWith(QLatin1String("LOST"), Qt::CaseInsensitive);
}

// Whether a front pixel carries the colour of pen: red for pen 0, blue for pen 1 and green
// otherwise, each with a margin over the other channels; for example, (200, 90, 100) is pen 0 ink
// because 200 > 150 and 200 > 160.
bool isInk(QRgb p, int pen)
{
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    switch (pen) {
    case 0: return r > g + 60 && r > b + 60;
    case 1: return b > r + 60 && b > g + 40;
    default: return g > r + 40 && g > b + 30;
    }
}

} // namespace

// initTestCase generates one root that the other slots inspect; dataFile, deterministic and
// commandLine write files of their own.
class tst_sample : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void rootLayout();
    void monthFiles_data();
    void monthFiles();
    void specialCases_data();
    void specialCases();
    void imageFiles();
    void tracesFollowPens();
    void dataFile_data();
    void dataFile();
    void deterministic();
    void commandLine_data();
    void commandLine();

private:
    // Holds the generated root and the files written by dataFile and deterministic for the whole
    // run.
    QTemporaryDir m_dir;
    QString m_root;
    SampleData::Report m_report;
};

// A failure here ends the run, since QtTest runs no other slot after initTestCase fails.
void tst_sample::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_root = m_dir.filePath(QStringLiteral("root"));
    SampleData::Options o;
    o.rowsPerMonth = 60;
    // With varyRows off, every month has exactly rowsPerMonth rows, which rootLayout and
    // monthFiles count on.
    o.varyRows = false;
    // Three different square sizes, so that imageFiles can pick out the large and huge charts by
    // their dimensions alone.
    o.imageSize = 96;
    o.largeImageSize = 160;
    o.hugeImageSize = 224;
    o.poolSize = 4;
    o.threads = 2;
    m_report = SampleData::writeRoot(m_root, o);
    QVERIFY2(m_report.ok, qPrintable(m_report.error));
}

void tst_sample::rootLayout()
{
    const QDir root(m_root);
    QCOMPARE(root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), kMonths);
    QCOMPARE(m_report.months, kMonths);
    QCOMPARE(m_report.rows, (QList<int>{60, 60, 60}));
    for (const QString &month : kMonths) {
        const QDir dir(root.filePath(month));
        // Each month holds charts.txt as its only .txt file, plus an Images folder that is not
        // empty.
        QCOMPARE(dir.entryList({QStringLiteral("*.txt")}, QDir::Files), QStringList{QStringLiteral("charts.txt")});
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("Images"))).isDir());
        QVERIFY(!QDir(dir.filePath(QStringLiteral("Images"))).isEmpty());
    }
    // The root's own list of the special cases it holds.
    QVERIFY(QFileInfo::exists(root.filePath(QStringLiteral("sample-cases.txt"))));
}

void tst_sample::monthFiles_data()
{
    QTest::addColumn<QString>("month");
    QTest::addColumn<bool>("windows1252");
    QTest::newRow("2023-11") << "2023-11" << false;
    // Only December is read as Windows-1252; the other months are read as UTF-8.
    QTest::newRow("2023-12") << "2023-12" << true;
    QTest::newRow("2024-01") << "2024-01" << false;
}

void tst_sample::monthFiles()
{
    QFETCH(QString, month);
    QFETCH(bool, windows1252);
    const Table t = readTable(m_root + QLatin1Char('/') + month + QLatin1String("/charts.txt"), windows1252);
    QCOMPARE(t.header, SampleData::fileColumns());
    QCOMPARE(t.rows.size(), 60);

    const QStringList read = SampleData::readColumns();
    // The program reads every field of the column table except the group values, each under
    // exactly one header.
    QCOMPARE(read.size(), kChartFields.size() - kGroupCount);
    QCOMPARE(QSet<QString>(read.cbegin(), read.cend()).size(), read.size());
    for (const QString &name : read)
        QVERIFY2(t.header.count(name) == 1, qPrintable(name));
    QVERIFY(t.header.size() > read.size());    // and some columns the program ignores

    // A degree sign and C, decoded in each month's own encoding, so a month written in the wrong
    // encoding fails here.
    for (const QString &unit : t.column(QStringLiteral("TEMP UNIT")))
        QCOMPARE(unit, QString(QChar(0x00B0)) + QLatin1Char('C'));

    // Every row of a special chart is there, with its client and file name.
    for (const SampleData::SpecialChart &s : m_report.specials) {
        // Special charts of other months are checked on those months' rows.
        if (s.month != month)
            continue;
        const int row = t.column(QStringLiteral("FILE NAME")).indexOf(s.fileName);
        QVERIFY2(row >= 0, qPrintable(s.kind));
        QCOMPARE(t.cell(row, QStringLiteral("Client ID")), s.clientId);
        QVERIFY(!s.clientId.trimmed().isEmpty());
    }
}

void tst_sample::specialCases_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("present");   // suffixes of the base name; "" is the front itself
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<int>("months");
    // An empty suffix stands for the front image under its listed name.
    const QString front;
    QTest::newRow("missing front") << "missing-front" << QStringList{".rs", ".bs", ".jbac"}
                                   << QStringList{front, "a.jpg"} << 3;
    QTest::newRow("only .bs") << "only-bs" << QStringList{front, ".bs"} << QStringList{".rs", ".gs", "a.jpg"} << 3;
    QTest::newRow(".rs and a.jpg") << "rs-and-a" << QStringList{front, ".rs", ".bs", ".gs", "a.jpg"}
                                   << QStringList{} << 3;
    QTest::newRow("a.jpg only") << "a-only" << QStringList{front, "a.jpg"} << QStringList{".rs", ".bs", ".gs"} << 3;
    QTest::newRow("no back") << "no-back" << QStringList{front, ".rs"} << QStringList{".jbac", "b.jpg", ".tif"} << 3;
    QTest::newRow("b.jpg and .tif") << "back-b-and-tif" << QStringList{front, "b.jpg", ".tif"}
                                    << QStringList{".jbac"} << 3;
    QTest::newRow(".tif only") << "back-tif-only" << QStringList{front, ".tif"} << QStringList{".jbac", "b.jpg"} << 3;
    QTest::newRow("smaller trace") << "trace-smaller" << QStringList{front, ".rs"} << QStringList{} << 3;
    QTest::newRow("larger trace") << "trace-larger" << QStringList{front, ".rs"} << QStringList{} << 3;
    // The front exists only as base plus ".jpg" while the listed name does not, so the listed name
    // must end in ".JPG".
    QTest::newRow("letter case") << "case-mismatch" << QStringList{".rs", ".jpg"} << QStringList{front} << 3;
    QTest::newRow("large") << "large" << QStringList{front, ".rs", ".jbac"} << QStringList{} << 3;
    // Only one month of the root holds the huge chart.
    QTest::newRow("huge") << "huge" << QStringList{front, ".rs"} << QStringList{} << 1;
    // For N/A and LOST only the name is checked, so the file lists stay empty.
    QTest::newRow("N/A") << "na-name" << QStringList{} << QStringList{} << 3;
    QTest::newRow("LOST") << "lost-name" << QStringList{} << QStringList{} << 3;
}

void tst_sample::specialCases()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    QFETCH(int, months);
    // Counts the charts of this kind across all months; the count must equal months.
    int seen = 0;
    for (const SampleData::SpecialChart &s : m_report.specials) {
        if (s.kind != kind)
            continue;
        ++seen;
        const QString images = m_root + QLatin1Char('/') + s.month + QLatin1String("/Images/");
        // A chart with an unusable name has no files to look for.
        if (kind == QLatin1String("na-name") || kind == QLatin1String("lost-name")) {
            QVERIFY2(!usableName(s.fileName), qPrintable(s.fileName));
            continue;
        }
        QVERIFY2(usableName(s.fileName), qPrintable(s.fileName));
        // A usable special name is eight digits, an underscore, four digits and a .jpg or .JPG
        // extension, so chopped(4) removes exactly the extension.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{8}_\\d{4}\\.(jpg|JPG)$")).match(s.fileName).hasMatch());
        // For 01234567_0301.jpg the base ends in 01234567_0301, so ".rs" gives 01234567_0301.rs
        // and "a.jpg" gives 01234567_0301a.jpg.
        const QString base = images + s.fileName.chopped(4);
        for (const QString &suffix : present) {
            const QString path = suffix.isEmpty() ? images + s.fileName : base + suffix;
            QVERIFY2(QFileInfo(path).isFile(), qPrintable(kind + QLatin1String(": missing ") + path));
        }
        for (const QString &suffix : absent) {
            const QString path = suffix.isEmpty() ? images + s.fileName : base + suffix;
            QVERIFY2(!QFileInfo::exists(path), qPrintable(kind + QLatin1String(": unexpected ") + path));
        }
    }
    QCOMPARE(seen, months);
}

void tst_sample::imageFiles()
{
    // The path without extension of the first special chart of kind, or empty when there is none,
    // in which case the format and size checks below fail.
    auto special = [this](const QString &kind) {
        for (const SampleData::SpecialChart &s : m_report.specials)
            if (s.kind == kind)
                return m_root + QLatin1Char('/') + s.month + QLatin1String("/Images/") + s.fileName.chopped(4);
        return QString();
    };
    // For a missing file the reader gives an empty format and an invalid size, so the comparisons
    // fail instead of passing.
    auto format = [](const QString &path) { return QImageReader(path).format(); };
    auto size = [](const QString &path) { return QImageReader(path).size(); };

    // Contents are told by what they hold, whatever the name.
    const QString full = special(QStringLiteral("rs-and-a"));
    QCOMPARE(format(full + QLatin1String(".jpg")), QByteArray("jpeg"));
    QCOMPARE(format(full + QLatin1String("a.jpg")), QByteArray("jpeg"));
    QCOMPARE(format(full + QLatin1String(".jbac")), QByteArray("jpeg"));
    // A trace layer may be either PNG or TIFF.
    for (const char *trace : {".rs", ".bs", ".gs"})
        QVERIFY(QByteArrayList({"png", "tiff"}).contains(format(full + QLatin1String(trace))));
    // In the ordinary case the red trace has the same pixel size as the front; trace-smaller and
    // trace-larger differ from it in width.
    QCOMPARE(size(full + QLatin1String(".rs")), size(full + QLatin1String(".jpg")));
    QCOMPARE(format(special(QStringLiteral("back-b-and-tif")) + QLatin1String(".tif")), QByteArray("tiff"));
    QCOMPARE(format(special(QStringLiteral("back-b-and-tif")) + QLatin1String("b.jpg")), QByteArray("jpeg"));

    const QString smaller = special(QStringLiteral("trace-smaller"));
    QVERIFY(size(smaller + QLatin1String(".rs")).width() < size(smaller + QLatin1String(".jpg")).width());
    const QString larger = special(QStringLiteral("trace-larger"));
    QVERIFY(size(larger + QLatin1String(".rs")).width() > size(larger + QLatin1String(".jpg")).width());
    // These sizes come from largeImageSize and hugeImageSize in initTestCase.
    QCOMPARE(size(special(QStringLiteral("large")) + QLatin1String(".jpg")), QSize(160, 160));
    QCOMPARE(size(special(QStringLiteral("huge")) + QLatin1String(".jpg")), QSize(224, 224));

    // Exactly one chart of the root is huge, and the many files share a few contents.
    int huge = 0;
    int files = 0;
    QSet<QPair<quint64, quint64>> contents;
    for (const QString &month : kMonths) {
        const QDir images(m_root + QLatin1Char('/') + month + QLatin1String("/Images"));
        for (const QFileInfo &info : images.entryInfoList(QDir::Files)) {
            ++files;
            // Only .jpg files of the huge size count, so a trace layer of that size is not
            // mistaken for a second huge chart.
            if (info.suffix() == QLatin1String("jpg") && QImageReader(info.filePath()).size() == QSize(224, 224))
                ++huge;
#ifdef Q_OS_UNIX
            // On Unix a content is its device and inode pair, and ::stat follows symbolic links,
            // so hard links and symlinks to one file count as one content.
            struct stat st;
            QCOMPARE(::stat(QFile::encodeName(info.filePath()).constData(), &st), 0);
            contents.insert({quint64(st.st_dev), quint64(st.st_ino)});
#endif
        }
    }
    QCOMPARE(huge, 1);
#ifdef Q_OS_UNIX
    // Fewer than one content for every three files; for example, 40 files allow at most 13
    // contents.
    QVERIFY2(contents.size() * 3 < files, qPrintable(QStringLiteral("%1 contents for %2 files")
                                                          .arg(contents.size())
                                                          .arg(files)));
    // Every file the generator did not write fresh must have come from a hard link, a symlink or a
    // copy.
    QCOMPARE(m_report.hardLinks + m_report.symLinks + m_report.copies, files - m_report.filesWritten);
#endif
}

void tst_sample::tracesFollowPens()
{
    ChartArt::Look look;
    look.size = 600;
    look.backSize = 300;
    look.pens = 3;
    look.seed = 5;
    const ChartArt art(look);
    const QImage front = art.front();
    QCOMPARE(front.size(), QSize(600, 600));
    QCOMPARE(art.back().size(), QSize(300, 300));
    // Each pen's trace must be 600 × 600 and black on white, with its black pixels lying on or
    // next to that pen's ink on the front.
    for (int pen = 0; pen < 3; ++pen) {
        const QImage trace = art.trace(pen, 600);
        QCOMPARE(trace.size(), QSize(600, 600));
        int dark = 0;
        int onInk = 0;
        // The one-pixel border is skipped so that the 3 × 3 neighbourhood below stays inside the
        // 600 × 600 front.
        for (int y = 1; y < 599; ++y) {
            for (int x = 1; x < 599; ++x) {
                const int v = qGray(trace.pixel(x, y));
                QVERIFY(v == 0 || v == 255);      // black on white, nothing between
                if (v != 0)
                    continue;
                ++dark;
                bool ink = false;
                // A black trace pixel counts as on ink when it, or any of its eight neighbours on
                // the front, has the pen's colour, which allows for a one-pixel offset.
                for (int dy = -1; dy <= 1 && !ink; ++dy)
                    for (int dx = -1; dx <= 1 && !ink; ++dx)
                        ink = isInk(front.pixel(x + dx, y + dy), pen);
                onInk += ink;
            }
        }
        QVERIFY2(dark > 300, qPrintable(QString::number(dark)));
        // At least 95 per cent in integer arithmetic: with 1000 dark pixels, 950 must be on ink.
        QVERIFY2(onInk >= dark * 95 / 100, qPrintable(QStringLiteral("pen %1: %2 of %3").arg(pen).arg(onInk).arg(dark)));

        // Another canvas keeps the front's coordinates: cropped, or white beyond.
        QCOMPARE(art.trace(pen, 480), trace.copy(0, 0, 480, 480));
        // A 720 canvas must hold the 600 trace unchanged in its top-left corner and be white in
        // the strip from x 600 to 719.
        const QImage wide = art.trace(pen, 720);
        QCOMPARE(wide.copy(0, 0, 600, 600), trace);
        QImage white(720, 720, QImage::Format_Grayscale8);
        white.fill(255);
        QCOMPARE(wide.copy(600, 0, 120, 720), white.copy(600, 0, 120, 720));
    }
    // The prepared overlay shows the first pen's trace in blue.
    const QImage prepared = art.prepared(front);
    const QImage trace = art.trace(0, 600);
    int blue = 0;
    int dark = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 600; ++x)
            if (qGray(trace.pixel(x, y)) == 0) {
                ++dark;
                const QRgb p = prepared.pixel(x, y);
                // Strong blue with weak red and green counts; for example, (40, 50, 230) does.
                blue += qBlue(p) > 200 && qRed(p) < 80 && qGreen(p) < 80;
            }
    // More than half of the first pen's black trace pixels must show as blue in the prepared
    // image.
    QVERIFY(blue > dark / 2);
}

void tst_sample::dataFile_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("month");
    QTest::newRow("header only") << 0 << "2023-12";
    QTest::newRow("five rows") << 5 << "2023-12";
    // A month outside the generated root, since writeDataFile takes any month.
    QTest::newRow("twenty rows") << 20 << "2024-02";
    // Enough December rows that the check below expects some charts dated in January.
    QTest::newRow("December") << 400 << "2023-12";
}

void tst_sample::dataFile()
{
    QFETCH(int, rows);
    QFETCH(QString, month);
    // The file/ folder does not exist beforehand, so writeDataFile must create it.
    const QString path = m_dir.filePath(QStringLiteral("file/data.txt"));
    QString error;
    // Seed 42 and the flag false; deterministic passes true and finds Windows-1252 bytes, and here
    // the file is read as UTF-8.
    QVERIFY2(SampleData::writeDataFile(path, rows, 42, month, false, &error), qPrintable(error));
    const Table t = readTable(path, false);
    QCOMPARE(t.header, SampleData::fileColumns());
    QCOMPARE(t.rows.size(), rows);
    if (rows == 0)
        return;

    const QDate first = QDate::fromString(month + QLatin1String("-01"), QStringLiteral("yyyy-MM-dd"));
    // The last day of the month: 2023-12-01 plus one month minus one day gives 2023-12-31.
    const QDate last = first.addMonths(1).addDays(-1);
    const QRegularExpression meterRe(QStringLiteral("^0\\d{7}$"));
    const QRegularExpression lsdRe(QStringLiteral("^\\d\\d-\\d\\d-\\d{3}-\\d\\dW[4-6]$"));
    // Hours run from 1 to 23 without a leading zero, so "8:05" is valid and four characters long,
    // and an hour of 0 fails.
    const QRegularExpression timeRe(QStringLiteral("^([1-9]|1\\d|2[0-3]):[0-5]\\d$"));
    const QRegularExpression nameRe(QStringLiteral("^\\d{8}_\\d{4}\\.[A-Za-z]{3}$"));
    QSet<QString> meters;
    int noClient = 0, blankClient = 0, notAvailable = 0, lostUpper = 0, lostMixed = 0, afterMonth = 0;
    int commas = 0, quotes = 0, emptyOrifice = 0, shortHour = 0;
    for (int r = 0; r < t.rows.size(); ++r) {
        const QString meter = t.cell(r, QStringLiteral("Meter ID"));
        QVERIFY2(meterRe.match(meter).hasMatch(), qPrintable(meter));
        meters.insert(meter);
        QVERIFY(lsdRe.match(t.cell(r, QStringLiteral("LSD"))).hasMatch());
        const QString time = t.cell(r, QStringLiteral("TIME ON"));
        QVERIFY2(timeRe.match(time).hasMatch(), qPrintable(time));
        shortHour += time.size() == 4;
        const QDate on = QDate::fromString(t.cell(r, QStringLiteral("DATE ON")), QStringLiteral("MM/dd/yyyy"));
        // DATE ON may fall up to three days after the month ends; for December, up to 2024-01-03.
        QVERIFY(on.isValid() && on >= first && on <= last.addDays(3));
        afterMonth += on > last;

        const QString client = t.cell(r, QStringLiteral("Client ID"));
        noClient += client.isEmpty();
        blankClient += client == QLatin1String(" ");
        const QString name = t.cell(r, QStringLiteral("FILE NAME"));
        notAvailable += name == QLatin1String("N/A");
        lostUpper += name.startsWith(QLatin1String("LOST"));
        lostMixed += name.startsWith(QLatin1String("Lost"));
        // Only usable names are checked for form; each must start with its meter, an underscore
        // and the DATE ON as MMdd, as in 01234567_1205 for 12/05.
        if (usableName(name)) {
            QVERIFY2(nameRe.match(name).hasMatch(), qPrintable(name));
            QVERIFY(name.startsWith(meter + QLatin1Char('_') + on.toString(QStringLiteral("MMdd"))));
        }
        emptyOrifice += t.cell(r, QStringLiteral("ORIFICE SIZE")).isEmpty();
        for (const QString &cell : t.rows.at(r)) {
            commas += cell.contains(QLatin1Char(','));
            quotes += cell.contains(QLatin1Char('"'));
        }
    }
    // Rows with a one-digit hour must appear once the file has 20 rows or more.
    QVERIFY(shortHour > 0 || rows < 20);
    QVERIFY(meters.size() >= 2);
    if (rows < 20) {
        // Below 20 rows, no missing or blank client and no N/A or LOST file name may appear.
        QCOMPARE(noClient + blankClient + notAvailable + lostUpper + lostMixed, 0);
    } else {
        QVERIFY(noClient >= 1);
        QVERIFY(blankClient >= 2);   // one quoted, one not
        QVERIFY(notAvailable >= 1);
        QVERIFY(lostUpper >= 1 && lostMixed >= 1);
        QVERIFY(commas >= 2);
        // Exactly one cell in the whole file holds a double quote.
        QCOMPARE(quotes, 1);
        QVERIFY(emptyOrifice >= 1);
    }
    if (rows >= 400)
        QVERIFY(afterMonth > 0);    // December charts put on in the new year
}

void tst_sample::deterministic()
{
    // Writes 300 January 2024 rows with the given seed and the flag true, and returns the file's
    // bytes, or an empty array on failure.
    auto bytes = [this](quint64 seed, const QString &name) {
        const QString path = m_dir.filePath(name);
        QString error;
        if (!SampleData::writeDataFile(path, 300, seed, QStringLiteral("2024-01"), true, &error))
            return QByteArray();
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray a = bytes(11, QStringLiteral("a.txt"));
    QVERIFY(!a.isEmpty());
    // The same seed gives the same bytes, and another seed gives different ones.
    QCOMPARE(bytes(11, QStringLiteral("b.txt")), a);
    QVERIFY(bytes(12, QStringLiteral("c.txt")) != a);
    // A raw 0xB0 before C, with no UTF-8 pair 0xC2 0xB0 anywhere.
    QVERIFY(a.contains("\xB0" "C") && !a.contains("\xC2\xB0"));    // Windows-1252
}

void tst_sample::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");   // FILE and ROOT stand for paths in the test folder
    QTest::addColumn<int>("exitCode");
    QTest::newRow("data file") << QStringList{"--data-file", "FILE", "--rows", "25", "--seed", "7"} << 0;
    // Each refused command line must exit with code 1.
    QTest::newRow("negative rows") << QStringList{"--data-file", "FILE", "--rows", "-3"} << 1;
    QTest::newRow("rows not a number") << QStringList{"--data-file", "FILE", "--rows", "many"} << 1;
    QTest::newRow("bad month") << QStringList{"--data-file", "FILE", "--month", "2023-13"} << 1;
    QTest::newRow("file and root") << QStringList{"--data-file", "FILE", "ROOT"} << 1;
    QTest::newRow("nothing") << QStringList{} << 1;
    // Asks for 30 rows per month; the months of the root are checked below to fall between 27 and
    // 33.
    QTest::newRow("root without images") << QStringList{"--no-images", "--rows", "30", "ROOT"} << 0;
}

void tst_sample::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    // A fresh folder for each row, so a file left by one row cannot satisfy another.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("out/data.txt"));
    const QString root = dir.filePath(QStringLiteral("root"));
    // Only an argument that is exactly FILE or ROOT is replaced.
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^FILE$")), file);
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^ROOT$")), root);

    QProcess tool;
    // SAMPLE_TOOL is a build-time string holding the tool's path; the wait allows up to two
    // minutes.
    tool.start(QStringLiteral(SAMPLE_TOOL), arguments);
    QVERIFY(tool.waitForFinished(120000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), exitCode);
    // A refused command must explain itself on standard error and leave no data file behind.
    if (exitCode != 0) {
        QVERIFY(!tool.readAllStandardError().trimmed().isEmpty());
        QVERIFY(!QFileInfo::exists(file));
        return;
    }
    // The library's output for 25 rows, seed 7 and 2023-12 must equal the tool's byte for byte, so
    // the tool, without --month, must write 2023-12.
    if (arguments.contains(file)) {
        // The same file as the library writes for those settings.
        const QString expected = dir.filePath(QStringLiteral("expected.txt"));
        QVERIFY(SampleData::writeDataFile(expected, 25, 7, QStringLiteral("2023-12"), false, nullptr));
        QFile a(file), b(expected);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(a.readAll(), b.readAll());
    } else {
        QCOMPARE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), kMonths);
        // December is read as Windows-1252, as in the root that initTestCase generates.
        for (const QString &month : kMonths) {
            // Months vary a little in size round the number asked for.
            const qsizetype rows = readTable(root + QLatin1Char('/') + month + QLatin1String("/charts.txt"),
                                             month == QLatin1String("2023-12"))
                                       .rows.size();
            QVERIFY2(rows >= 27 && rows <= 33, qPrintable(QString::number(rows)));
            // With --no-images, each Images folder must have no entries.
            QVERIFY(QDir(root + QLatin1Char('/') + month + QLatin1String("/Images")).isEmpty());
        }
    }
}

// QTEST_MAIN supplies main, which runs initTestCase and then each slot in declaration order, once
// for every data row.
QTEST_MAIN(tst_sample)
#include "tst_sample.moc"
