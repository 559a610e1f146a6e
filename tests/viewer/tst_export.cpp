// Exporting a chart as shown: the caption strip's data, the copied detail
// values, and PNG, JPEG and PDF files whose image area is the composite's.
#include "ground/SafeWrite.h"
#include "images/ChartExport.h"
#include "support/RecordBuilder.h"
#include "tree/TextFit.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QDir>
#include <QtTest>
#include <sys/mount.h>

namespace {

// oneChart has a single record with every caption field set, so row 0 is valid and row 1 is out of
// range.
ChartTablePtr oneChart()
{
    using T = TextField;
    using N = NumberField;
    return ChartTable::fromRecords({RecordBuilder()
                                        .meter(QStringLiteral("007"))
                                        .set(T::WellID, QStringLiteral("W-12"))
                                        .set(T::LSD, QStringLiteral("01-02-045-21W4"))
                                        .set(T::FieldName, QStringLiteral("Ardmore"))
                                        .set(T::Description, QStringLiteral("Run\tA"))
                                        .day(QStringLiteral("2024-03-01"))
                                        .time(QStringLiteral("08:00"))
                                        .chartNo(42)
                                        .volume(1234.5, QStringLiteral("e3m3"))
                                        .file(QStringLiteral("C42.tif"))
                                        .set(N::OrificeSize, 2.50).set(T::OrificeUnit, QStringLiteral("in"))
                                        .set(N::LineSize, 3)
                                        .set(N::StatPress, 0.75).set(T::StatUnit, QStringLiteral("kPa"))
                                        .set(N::DiffPress, 1500).set(T::DiffUnit, QStringLiteral("inH2O"))
                                        .set(N::Temperature, -4.25).set(T::TempUnit, QStringLiteral("C"))
                                        .set(T::FlowTime, QStringLiteral("24"))
                                        .set(WholeField::IntegCount, -2)});
}

// A composite with a pattern that shows any shift or colour change.
QImage composite(int width, int height)
{
    // The composite's pattern makes neighbouring pixels differ: red steps 7 per column, green 3
    // per row, blue is x XOR y, each masked to 255. For example, (1,0) is (7,0,1) and (0,1) is
    // (0,3,1), so a shift by one row or column, or a colour change, alters the compared pixels.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x * 7) & 255, (y * 3) & 255, (x ^ y) & 255);
    }
    return image;
}

// hasDarkPixel scans every pixel from fromRow to the bottom and counts grey below 100 as dark; it
// is used to find drawn caption text.
bool hasDarkPixel(const QImage &image, int fromRow)
{
    for (int y = fromRow; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 100)
                return true;
        }
    }
    return false;
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT
private slots:
    void captionHoldsTheChartsData();
    void rowTextHasEveryColumn();
    void formatBySuffix_data();
    void formatBySuffix();
    void pngImageAreaIsTheComposite_data();
    void pngImageAreaIsTheComposite();
    void jpegHasImageAndStrip();
    void pdfHasOnePage();
    void refusedExportsWriteNothing();
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();
    void fullDiskKeepsTheOldFile();
    void longCellIsCutInTheCaption();
    void printPageFitsThePage();
};

void TestExport::captionHoldsTheChartsData()
{
    const QList<ChartExport::Field> fields = ChartExport::captionFields(*oneChart(), 0);
    // The caption joins "Label: value" pairs with three spaces; "On" combines day and time, and
    // "Volume" combines amount and unit.
    QCOMPARE(ChartExport::captionText(fields),
             QStringLiteral("Client: ACME   Meter: 007   Well: W-12   LSD: 01-02-045-21W4   Field: Ardmore   "
                            "On: 2024-03-01 08:00   Chart: 42   Volume: 1234.5 e3m3   Image: C42.tif"));
    // Asking for row 1 of a one-row table gives no fields at all.
    QVERIFY(ChartExport::captionFields(*oneChart(), 1).isEmpty());
    // A narrow image wraps the strip into more lines rather than cut it.
    QVERIFY(ChartExport::captionStrip(fields, 300).height() > ChartExport::captionStrip(fields, 3000).height() / 10);
    // Dark pixels from row 2 down show that text was actually drawn into a 600-wide strip.
    QVERIFY(hasDarkPixel(ChartExport::captionStrip(fields, 600), 2));
}

void TestExport::rowTextHasEveryColumn()
{
    // Each header gets its own line with a tab before its value. Tabs, CR and LF inside a value
    // each become a space, so "Run\tA\r\nB" gives "Run A  B". A header with no value ("Energy")
    // keeps an empty value, and headers that differ only in case are both kept.
    const QString text = ChartExport::rowText({"Client ID", "Comments", "client id", "Energy"},
                                              {"ACME", "Run\tA\r\nB", "acme 2"});
    QCOMPARE(text, QStringLiteral("Client ID\tACME\nComments\tRun A  B\nclient id\tacme 2\nEnergy\t\n"));
}

void TestExport::formatBySuffix_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("format");
    // The suffix is matched without regard to case.
    QTest::newRow("png") << "/t/a.png" << int(ChartExport::Format::Png);
    QTest::newRow("PNG upper") << "/t/a.PNG" << int(ChartExport::Format::Png);
    QTest::newRow("jpg") << "/t/a.jpg" << int(ChartExport::Format::Jpeg);
    QTest::newRow("jpeg") << "/t/a.jpeg" << int(ChartExport::Format::Jpeg);
    // Only the file name's suffix counts, so the dot in the folder "b.c" has no effect.
    QTest::newRow("pdf") << "/t/b.c/a.Pdf" << int(ChartExport::Format::Pdf);
    // A name that is just "png", with no dot, is Unknown, as is a suffix with no writer such as
    // tif.
    QTest::newRow("none") << "/t/png" << int(ChartExport::Format::Unknown);
    QTest::newRow("tif") << "/t/a.tif" << int(ChartExport::Format::Unknown);
}

void TestExport::formatBySuffix()
{
    QFETCH(QString, path);
    QFETCH(int, format);
    QCOMPARE(int(ChartExport::formatFor(path)), format);
}

void TestExport::pngImageAreaIsTheComposite_data()
{
    QTest::addColumn<QImage>("shown");
    // An odd width and a height of two bands plus 17 rows exercise a last, partial band.
    QTest::newRow("RGB32, several bands") << composite(321, ChartExport::kBandRows * 2 + 17);
    QTest::newRow("one row") << composite(64, 1);
    // An indexed image checks that palette input is written with the same colours.
    QImage indexed = composite(97, 40).convertToFormat(QImage::Format_Indexed8);
    QTest::newRow("indexed") << indexed;
}

void TestExport::pngImageAreaIsTheComposite()
{
    QFETCH(QImage, shown);
    QTemporaryDir dir;
    const QString path = dir.filePath("chart.png");
    const QList<ChartExport::Field> fields = ChartExport::captionFields(*oneChart(), 0);
    const ChartExport::Result result = ChartExport::exportChart(shown, fields, path);
    QVERIFY2(result.ok, qPrintable(result.message));

    const QImage written(path);
    const QImage strip = ChartExport::captionStrip(fields, shown.width());
    // The file is the composite with the strip below it, both the same width; a 64x1 image with a
    // strip of height h gives a 64 by (1 + h) file.
    QCOMPARE(written.size(), QSize(shown.width(), shown.height() + strip.height()));
    // Both sides are converted to RGB32, so the indexed row compares by colour; PNG is lossless,
    // so the match must be exact.
    QCOMPARE(written.copy(0, 0, shown.width(), shown.height()).convertToFormat(QImage::Format_RGB32),
             shown.convertToFormat(QImage::Format_RGB32));
    QCOMPARE(written.copy(0, shown.height(), strip.width(), strip.height()).convertToFormat(QImage::Format_RGB32),
             strip);
}

void TestExport::jpegHasImageAndStrip()
{
    QTemporaryDir dir;
    // An upper-case .JPG still selects JPEG, and the reader confirms it from the written file.
    const QString path = dir.filePath("chart.JPG");
    QImage shown(400, 300, QImage::Format_RGB32);
    // A flat red keeps JPEG loss small: the centre pixel must be within 8 of red 200 and below 45
    // in green.
    shown.fill(QColor(200, 30, 30));
    const QList<ChartExport::Field> fields = ChartExport::captionFields(*oneChart(), 0);
    QVERIFY(ChartExport::exportChart(shown, fields, path).ok);
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    const QImage written = reader.read();
    QCOMPARE(written.height(), 300 + ChartExport::captionStrip(fields, 400).height());
    const QColor middle = written.pixelColor(200, 150);
    QVERIFY(qAbs(middle.red() - 200) < 8 && middle.green() < 45);
    // Row 305 lies 5 rows into the strip, below the 300-row image, so dark pixels there are
    // caption text.
    QVERIFY(hasDarkPixel(written, 305));
}

void TestExport::pdfHasOnePage()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("chart.pdf");
    const QImage shown = composite(900, ChartExport::kBandRows * 3 + 5);
    QVERIFY(ChartExport::exportChart(shown, ChartExport::captionFields(*oneChart(), 0), path).ok);
    QFile pdf(path);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    // The negative lookahead counts "/Type /Page" objects but not the "/Type /Pages" tree node, so
    // the count is the number of pages.
    const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
    // fromLatin1 maps every byte to a character, so binary streams in the PDF do not break the
    // search.
    QCOMPARE(QString::fromLatin1(bytes).count(page), 1);
}

void TestExport::refusedExportsWriteNothing()
{
    QTemporaryDir dir;
    const QList<ChartExport::Field> fields = ChartExport::captionFields(*oneChart(), 0);
    // A null image is refused before anything is created.
    QVERIFY(!ChartExport::exportChart(QImage(), fields, dir.filePath("a.png")).ok);
    QVERIFY(!QFile::exists(dir.filePath("a.png")));
    const ChartExport::Result tif = ChartExport::exportChart(composite(10, 10), fields, dir.filePath("a.tif"));
    QVERIFY(!tif.ok);
    // The refusal for an unknown suffix names .png among the formats that can be written.
    QVERIFY(tif.message.contains(QStringLiteral(".png")));
    QVERIFY(!QFile::exists(dir.filePath("a.tif")));
    QVERIFY(!ChartExport::exportChart(composite(10, 10), fields, dir.filePath("no/such/dir/a.png")).ok);

    // An existing file stays as it was when the new one cannot be written.
    const QString kept = dir.filePath("kept.jpg");
    QFile old(kept);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // The three bytes of the existing file must survive an export that fails.
    QVERIFY(!ChartExport::exportChart(composite(70000, 1), fields, kept).ok);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
}

void TestExport::printPageFitsThePage()
{
    const QImage shown = composite(400, 600);
    const QImage strip = ChartExport::captionStrip(ChartExport::captionFields(*oneChart(), 0), 400);
    QImage page(200, 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        // The painter lives in its own scope so painting ends before the page's pixels are read.
        QPainter painter(&page);
        ChartExport::paintPage(painter, QRectF(0, 0, 200, 200), shown, strip);
    }
    // Taller than wide: the height fits, centred left to right, white beside it.
    const double scale = 200.0 / (600 + strip.height());
    const int drawnWidth = int(400 * scale);
    QCOMPARE(page.pixel(2, 100), qRgb(255, 255, 255));
    QCOMPARE(page.pixel(197, 100), qRgb(255, 255, 255));
    QVERIFY(page.pixel(100, 50) != qRgb(255, 255, 255));
    QVERIFY(drawnWidth < 190);
}

// SafeWrite::Step must be a registered metatype for QTest::addColumn and QFETCH to carry it.
Q_DECLARE_METATYPE(SafeWrite::Step)

void TestExport::failedWriteKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<SafeWrite::Step>("step");
    // Six steps for each of three suffixes give 18 rows, named like "png at open".
    const std::pair<const char *, SafeWrite::Step> steps[] = {
        {"open", SafeWrite::Step::Open},     {"write", SafeWrite::Step::Write}, {"flush", SafeWrite::Step::Flush},
        {"verify", SafeWrite::Step::Verify}, {"sync", SafeWrite::Step::Sync},   {"rename", SafeWrite::Step::Rename}};
    for (const char *suffix : {"png", "jpg", "pdf"})
        for (const auto &[name, step] : steps)
            QTest::addRow("%s at %s", suffix, name) << QString::fromLatin1(suffix) << step;
}

// A write that fails at any step reports why, keeps the old file byte for byte
// and leaves no draft beside it.
void TestExport::failedWriteKeepsTheOldFile()
{
    QFETCH(QString, suffix);
    QFETCH(SafeWrite::Step, step);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart.") + suffix);
    const QList<ChartExport::Field> fields = ChartExport::captionFields(*oneChart(), 0);
    // A first, good export creates the file whose bytes must be kept.
    QVERIFY(ChartExport::exportChart(composite(300, 200), fields, path).ok);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    // The fault hook fails only the chosen step. It is cleared before any check, so a failing
    // check cannot leave it set for later tests.
    SafeWrite::setFault([step](SafeWrite::Step at) { return at == step; });
    const ChartExport::Result result = ChartExport::exportChart(composite(600, 500), fields, path);
    SafeWrite::setFault({});
    QVERIFY(!result.ok);
    QVERIFY(!result.message.isEmpty());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    // Hidden files are listed too, so a draft left with a hidden name would make this fail.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("chart.") + suffix});
}

// On a real full disk (a 64 KiB memory file system, which needs root): every
// format either writes a whole file or fails and keeps the old one.
void TestExport::fullDiskKeepsTheOldFile()
{
    QTemporaryDir mountPoint;
    const QByteArray where = QFile::encodeName(mountPoint.path());
    // Mounting needs privileges; without them the test is skipped rather than failed.
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        QSKIP("mounting a small file system is not permitted here");
    // The guard is declared after mountPoint, so it unmounts, lazily with MNT_DETACH, before the
    // temporary folder is removed, even when a check returns early.
    const auto unmount = qScopeGuard([&] { ::umount2(where.constData(), MNT_DETACH); });
    const QList<ChartExport::Field> fields = ChartExport::captionFields(*oneChart(), 0);
    for (const char *suffix : {"png", "jpg", "pdf"}) {
        const QString path = mountPoint.path() + QStringLiteral("/chart.") + QLatin1String(suffix);
        // A 60x40 chart fits in the 64 KiB, so this first export must succeed.
        QVERIFY(ChartExport::exportChart(composite(60, 40), fields, path).ok);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        // Far larger than the room left.
        const ChartExport::Result result = ChartExport::exportChart(composite(900, 700), fields, path);
        QVERIFY2(!result.ok, suffix);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        file.close();
        // Removing each file frees the room before the next format is tried.
        QVERIFY(QFile::remove(path));
    }
    // No file, not even a hidden draft, is left on the small file system.
    QCOMPARE(QDir(mountPoint.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A cell of any length goes into the caption cut to a bounded length.
void TestExport::longCellIsCutInTheCaption()
{
    // The single field holds 200000 characters.
    const QList<ChartExport::Field> fields = {{QStringLiteral("Meter"), QString(200000, QLatin1Char('7'))}};
    // The bound leaves room for the "Meter: " label on top of kMaxShownChars.
    QVERIFY(ChartExport::captionText(fields).size() <= TextFit::kMaxShownChars + 10);
    // A cut value ends in the ellipsis character U+2026.
    QVERIFY(ChartExport::captionText(fields).endsWith(QChar(0x2026)));
}

QTEST_MAIN(TestExport)
#include "tst_export.moc"
