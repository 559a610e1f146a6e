// Which chart names are usable, the names of a chart's files, finding them in
// the Images folder, and what the image display decides for a set of files.
#include "images/ImageDisplay.h"
#include "images/ImageFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

using namespace ImageFiles;
using ImageDisplay::Outcome;

namespace {

// Creates or overwrites path with data. A failed open ends only this helper through QVERIFY2,
// which records the failure with the path, and the calling test carries on.
void touch(const QString &path, const QByteArray &data = "x")
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(data);
}

// Roles from the letters used in the decision table: F front, A "a.jpg",
// R ".rs", B ".bs", G ".gs", J ".jbac", K "b.jpg", T ".tif".
std::array<bool, RoleCount> filesFrom(const QString &letters)
{
    // A letter's position in this string is the Role value it stands for.
    static const QString order = QStringLiteral("FARBGJKT");
    // Every role starts absent, and only the given letters are set.
    std::array<bool, RoleCount> e{};
    for (QChar c : letters)
        e[size_t(order.indexOf(c))] = true;
    return e;
}

QString roleLetter(Role r)
{
    // RoleCount means no role and prints as "-". Any other role prints as its letter, in the same
    // order as filesFrom uses.
    return r == RoleCount ? QStringLiteral("-") : QString(QStringLiteral("FARBGJKT").at(int(r)));
}

} // namespace

class TestImageRules : public QObject
{
    Q_OBJECT
private slots:
    void usableName_data();
    void usableName();
    void fileNames_data();
    void fileNames();
    void findsFilesIgnoringCase();
    void refusesFilesOutsideTheFolder();
    void fileExistsOnlyForRegularFiles();
    void decision_data();
    void decision();
    void modeNames();
    void pictureGeometry_data();
    void pictureGeometry();
    void zoomStep_data();
    void zoomStep();
    void roundZoom_data();
    void roundZoom();
};

void TestImageRules::usableName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("usable");
    QTest::newRow("plain") << "A0012.jpg" << true;
    QTest::newRow("empty") << "" << false;
    // "N/A" is refused in any case.
    QTest::newRow("N/A") << "N/A" << false;
    QTest::newRow("n/a lower") << "n/a" << false;
    QTest::newRow("LOST") << "LOST" << false;
    // Any name beginning with "lost", in any case, is refused. "LOS.jpg" passes, so the whole word
    // is needed.
    QTest::newRow("Lost prefix") << "Lost chart 12.jpg" << false;
    QTest::newRow("lost lower") << "lostimage.jpg" << false;
    QTest::newRow("LOS only") << "LOS.jpg" << true;
    QTest::newRow("N/A with more") << "N/A2" << false;   // has a "/": not a plain name
    // A single space is not treated as empty and passes.
    QTest::newRow("blank") << " " << true;
    // Anything that could name a path is refused: a leading slash, "..", even inside a name, a
    // backslash or a slash.
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("parent") << "../../secret.jpg" << false;
    QTest::newRow("dot dot alone") << ".." << false;
    QTest::newRow("dot dot inside") << "a..jpg" << false;
    QTest::newRow("backslash") << "sub\\a.jpg" << false;
    QTest::newRow("slash") << "sub/a.jpg" << false;
    // Control characters are refused, including NUL, newline, tab and 0x7f.
    QTest::newRow("nul") << QString("a.jpg") + QChar(0) + "x" << false;
    QTest::newRow("newline") << "a\n.jpg" << false;
    QTest::newRow("tab") << "a\t.jpg" << false;
    QTest::newRow("delete char") << QString("a") + QChar(0x7f) + ".jpg" << false;
    // Non-ASCII letters are allowed.
    QTest::newRow("unicode") << "Zürich 7.jpg" << true;
}

void TestImageRules::usableName()
{
    QFETCH(QString, name);
    QFETCH(bool, usable);
    QCOMPARE(isUsableName(name), usable);
}

void TestImageRules::fileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");   // roles in order Front..BackThird
    // The stem is the name less its last four characters, here "C12". The companions add "a.jpg",
    // ".rs", ".bs", ".gs", ".jbac", "b.jpg" and ".tif" to it, in role order.
    QTest::newRow("jpg") << "C12.jpg"
                         << QStringList{"C12.jpg", "C12a.jpg", "C12.rs", "C12.bs", "C12.gs", "C12.jbac", "C12b.jpg",
                                        "C12.tif"};
    // The last four characters go, whatever they are.
    QTest::newRow("tiff") << "C12.tiff"
                          << QStringList{"C12.tiff", "C12.a.jpg", "C12..rs", "C12..bs", "C12..gs", "C12..jbac",
                                         "C12.b.jpg", "C12..tif"};
    // Seven characters less four leave "ABC", even though there is no dot.
    QTest::newRow("no extension") << "ABCDEFG"
                                  << QStringList{"ABCDEFG", "ABCa.jpg", "ABC.rs", "ABC.bs", "ABC.gs", "ABC.jbac",
                                                 "ABCb.jpg", "ABC.tif"};
    // Too short to have an extension: no companion files (and nothing cut from
    // the folder's name).
    QTest::newRow("four chars") << "A.jp" << QStringList{"A.jp", "", "", "", "", "", "", ""};
    // With four characters or with one, every companion name is empty, while the front keeps the
    // name as given.
    QTest::newRow("one char") << "A" << QStringList{"A", "", "", "", "", "", "", ""};
}

void TestImageRules::fileNames()
{
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    QStringList got;
    // Roles are walked from 0 to RoleCount - 1, which matches the column order.
    for (int r = 0; r < RoleCount; ++r)
        got << fileNameFor(name, Role(r));
    QCOMPARE(got, expected);
}

void TestImageRules::findsFilesIgnoringCase()
{
    QTemporaryDir dir;
    // The folder is passed with a trailing slash. Results are the folder joined to the found name,
    // which is how the comparisons below build them.
    const QString images = dir.path() + "/Images/";
    QVERIFY(QDir().mkpath(images));
    // "C7.JPG" differs from the requested "C7.jpg" only by case and is still found as the front.
    touch(images + "C7.JPG");
    touch(images + "c7.rs");
    touch(images + "C7.Bs");
    touch(images + "C7.BS");   // two case variants: the first in text order wins
    touch(images + "C7B.JPG");
    QVERIFY(QDir().mkpath(images + "C7.gs"));   // a folder is not a file

    Found f = findChartFiles(images, "C7.jpg");
    QCOMPARE(f[Front], images + "C7.JPG");
    QCOMPARE(f[TraceBlue], images + "c7.rs");
    // "C7.BS" sorts before "C7.Bs" because 'S' (0x53) comes before 's' (0x73).
    QCOMPARE(f[TraceRed], images + "C7.BS");
    // The only C7.gs is a folder, so TraceBlack is absent.
    QVERIFY(!f.exists(TraceBlack));
    QCOMPARE(f[BackSecond], images + "C7B.JPG");
    // No a.jpg or .jbac file exists, so Prepared and BackFirst are absent.
    QVERIFY(!f.exists(Prepared));
    QVERIFY(!f.exists(BackFirst));

    // The exact name is preferred to a case variant.
    touch(images + "C7.jpg");
    // With both "C7.jpg" and "C7.JPG" present, the exact spelling wins.
    f = findChartFiles(images, "C7.jpg");
    QCOMPARE(f[Front], images + "C7.jpg");

    // A folder delivered as "IMAGES" is found for "Images"; a name that is not
    // usable finds nothing.
    QTemporaryDir other;
    QVERIFY(QDir().mkpath(other.path() + "/IMAGES"));
    touch(other.path() + "/IMAGES/C7.jpg");
    // The folder name is matched ignoring case too, and the result uses the folder's real
    // spelling.
    QCOMPARE(findChartFiles(other.path() + "/Images/", "C7.jpg")[Front], other.path() + "/IMAGES/C7.jpg");
    QVERIFY(!findChartFiles(images, "N/A").exists(Front));
    // A name that reaches outside the folder is refused like any unusable name, and a missing
    // folder simply finds nothing.
    QVERIFY(!findChartFiles(images, "../Images/C7.jpg").exists(Front));
    QVERIFY(!findChartFiles(dir.path() + "/Missing/", "C7.jpg").exists(Front));
}

void TestImageRules::refusesFilesOutsideTheFolder()
{
    QTemporaryDir dir;
    const QString images = dir.path() + "/Images/";
    QVERIFY(QDir().mkpath(images));
    touch(dir.path() + "/secret.jpg");
    touch(images + "inside.jpg");
    // A symlink inside Images whose target lies outside it is not returned as found.
    QVERIFY(QFile::link(dir.path() + "/secret.jpg", images + "C1.jpg"));
    QVERIFY(QFile::link(dir.path() + "/secret.jpg", images + "c2.JPG"));   // found only by case
    // A link whose target is inside the folder is accepted and reported under the link's own path.
    QVERIFY(QFile::link(images + "inside.jpg", images + "C3.jpg"));
    QVERIFY(!findChartFiles(images, "C1.jpg").exists(Front));
    QVERIFY(!findChartFiles(images, "C2.jpg").exists(Front));
    QCOMPARE(findChartFiles(images, "C3.jpg")[Front], images + "C3.jpg");
}

void TestImageRules::fileExistsOnlyForRegularFiles()
{
    QTemporaryDir dir;
    touch(dir.path() + "/f");
    QVERIFY(QDir().mkpath(dir.path() + "/d"));
    QVERIFY(QFile::link(dir.path() + "/f", dir.path() + "/link"));
    QVERIFY(QFile::link(dir.path() + "/gone", dir.path() + "/dangling"));
    // A regular file and a symlink to one count. A folder, a dangling link, a missing path, an
    // empty path and a path ending in NUL do not.
    QVERIFY(gbln_FileExists(dir.path() + "/f"));
    QVERIFY(gbln_FileExists(dir.path() + "/link"));
    QVERIFY(!gbln_FileExists(dir.path() + "/d"));
    QVERIFY(!gbln_FileExists(dir.path() + "/dangling"));
    QVERIFY(!gbln_FileExists(dir.path() + "/none"));
    QVERIFY(!gbln_FileExists(""));
    QVERIFY(!gbln_FileExists(dir.path() + "/f" + QChar(0)));
}

void TestImageRules::decision_data()
{
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("files");     // letters, see filesFrom
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("modeBefore");
    QTest::addColumn<int>("outcome");
    // There are five characters: one per mode in kModes, then zoom given as a pair. For example,
    // "10011" offers only the first mode plus zoom.
    QTest::addColumn<QString>("buttons");   // 2..6, "1" enabled
    QTest::addColumn<QString>("load");      // role letter, "-" none
    QTest::addColumn<QString>("traces");
    QTest::addColumn<QString>("modeAfter");

    // Outcomes are compared as ints so that the table can hold them.
    const int na = int(Outcome::NotAvailable), missing = int(Outcome::FrontMissing), show = int(Outcome::Show);
    // An unusable name gives NotAvailable, with no buttons, nothing to load and the mode left as
    // it was, even though every file is present.
    QTest::newRow("not usable") << false << "FARBGJKT" << 2 << "Back" << na << "00000" << "-" << "" << "Back";
    // A missing front blocks everything, although traces and a back exist.
    QTest::newRow("front missing") << true << "RBGJ" << 3 << "Orig" << missing << "00000" << "-" << "" << "Orig";
    QTest::newRow("front only") << true << "F" << 2 << "" << show << "10011" << "F" << "" << "Orig";
    QTest::newRow("all, front") << true << "FARBGJKT" << 2 << "Back" << show << "11111" << "F" << "" << "Orig";
    // Traces are listed in the order R, B, G and are drawn over the loaded front.
    QTest::newRow("overlay three traces") << true << "FRBG" << 3 << "Orig" << show << "11011" << "F" << "RBG"
                                          << "Overlay";
    QTest::newRow("overlay blue and black") << true << "FRG" << 3 << "Orig" << show << "11011" << "F" << "RG"
                                            << "Overlay";
    // When any trace can be shown, the prepared image is not loaded.
    QTest::newRow("traces win over prepared") << true << "FAR" << 3 << "Orig" << show << "11011" << "F" << "R"
                                              << "Overlay";
    // With only the prepared image, it is loaded with no traces over it.
    QTest::newRow("prepared only") << true << "FA" << 3 << "Orig" << show << "11011" << "A" << "" << "Overlay";
    // The overlay is not offered when it would show nothing.
    QTest::newRow("red without blue: empty") << true << "FB" << 3 << "Orig" << show << "10011" << "-" << ""
                                             << "Overlay";
    // Black without blue also shows no trace, so the prepared image is loaded instead.
    QTest::newRow("black without blue: prepared") << true << "FGA" << 3 << "Orig" << show << "11011" << "A" << ""
                                               << "Overlay";
    QTest::newRow("overlay, none there") << true << "FJ" << 3 << "Orig" << show << "10111" << "-" << ""
                                         << "Overlay";
    // For the back, the .jbac file is tried first, then b.jpg, then .tif.
    QTest::newRow("back jbac first") << true << "FJKT" << 4 << "Orig" << show << "10111" << "J" << "" << "Back";
    QTest::newRow("back b.jpg second") << true << "FKT" << 4 << "Overlay" << show << "10111" << "K" << "" << "Back";
    QTest::newRow("back tif last") << true << "FT" << 4 << "Orig" << show << "10111" << "T" << "" << "Back";
    // With none of the three, nothing is loaded and the back button is off, but the mode is still
    // Back.
    QTest::newRow("back none") << true << "FR" << 4 << "Orig" << show << "11011" << "-" << "" << "Back";
    // Asking for the back while already in it returns to the front in Orig mode. The current
    // mode's name is matched ignoring case.
    QTest::newRow("back again toggles") << true << "FJ" << 4 << "Back" << show << "10111" << "F" << "" << "Orig";
    QTest::newRow("toggle ignores case") << true << "FJ" << 4 << "BACK" << show << "10111" << "F" << "" << "Orig";
    QTest::newRow("overlay from back") << true << "FRJ" << 3 << "Back" << show << "11111" << "F" << "R"
                                       << "Overlay";
    // An unknown code loads nothing and keeps the current mode, while the buttons still follow the
    // files.
    QTest::newRow("unknown code") << true << "FRJ" << 7 << "Back" << show << "11111" << "-" << "" << "Back";
}

void TestImageRules::decision()
{
    QFETCH(bool, usable);
    QFETCH(QString, files);
    QFETCH(int, code);
    QFETCH(QString, modeBefore);
    QFETCH(int, outcome);
    QFETCH(QString, buttons);
    QFETCH(QString, load);
    QFETCH(QString, traces);
    QFETCH(QString, modeAfter);

    // decide takes whether the name is usable, which roles have a file, the requested mode from
    // the code and the current mode from its name.
    const ImageDisplay::Decision d = ImageDisplay::decide(usable, filesFrom(files), ImageDisplay::modeOfCode(code),
                                                          ImageDisplay::modeFromName(modeBefore));
    QCOMPARE(int(d.outcome), outcome);
    QString gotButtons;
    for (ImageDisplay::Mode m : ImageDisplay::kModes)
        gotButtons += d.available.has(m) ? '1' : '0';
    // The zoom availability is one flag, written twice to fill the last two characters.
    gotButtons += d.available.zoom ? "11" : "00";
    QCOMPARE(gotButtons, buttons);
    QCOMPARE(roleLetter(d.load), load);
    QString gotTraces;
    for (Role r : d.traces)
        gotTraces += roleLetter(r);
    QCOMPARE(gotTraces, traces);
    QCOMPARE(ImageDisplay::modeName(d.mode), modeAfter);
}

void TestImageRules::modeNames()
{
    using ImageDisplay::Mode;
    for (Mode m : ImageDisplay::kModes) {
        // Names and codes round-trip for every mode, and names are read ignoring case.
        QCOMPARE(ImageDisplay::modeFromName(ImageDisplay::modeName(m)), m);
        QCOMPARE(ImageDisplay::modeFromName(ImageDisplay::modeName(m).toUpper()), m);
        QCOMPARE(ImageDisplay::modeOfCode(ImageDisplay::codeOfMode(m)), m);
    }
    // Mode::None has no name.
    QCOMPARE(ImageDisplay::modeName(Mode::None), QString());
    // "Front" is the kind's name for Mode::Front, not a mode name, so reading it gives None.
    QCOMPARE(ImageDisplay::modeFromName("Front"), Mode::None);   // the kind, not the mode's name
    QCOMPARE(ImageDisplay::kindName(Mode::Front), QString("Front"));
    // Code 5 maps to no mode.
    QCOMPARE(ImageDisplay::modeOfCode(5), Mode::None);
}

// Where the picture lies in the pane, and how far it scrolls, with the fit
// zoom that leads to them.
void TestImageRules::pictureGeometry_data()
{
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QPoint>("scroll");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QSize>("range");
    // (1000 - 300) / 2 = 350 across and (800 - 200) / 2 = 300 down, with no range to scroll.
    QTest::newRow("smaller: centred both ways") << QSize(1000, 800) << QSize(300, 200) << QPoint(0, 0)
                                                << QPoint(350, 300) << QSize(0, 0);
    // A smaller picture stays centred, whatever scroll is passed.
    QTest::newRow("smaller: scroll ignored") << QSize(1000, 800) << QSize(300, 200) << QPoint(40, 40)
                                             << QPoint(350, 300) << QSize(0, 0);
    // A picture 1500 wide in a 1000 view scrolls by up to 500, and a scroll of 120 puts it at
    // -120. Down, it is still centred at 300.
    QTest::newRow("wider: scrolls across, centred down") << QSize(1000, 800) << QSize(1500, 200) << QPoint(120, 0)
                                                         << QPoint(-120, 300) << QSize(500, 0);
    // A picture 2000 tall in an 800 view gives a range of 1200 and an offset of -70. Across, (1000
    // - 400) / 2 = 300.
    QTest::newRow("taller: centred across, scrolls down") << QSize(1000, 800) << QSize(400, 2000) << QPoint(0, 70)
                                                          << QPoint(300, -70) << QSize(0, 1200);
    QTest::newRow("exactly the view") << QSize(640, 480) << QSize(640, 480) << QPoint(0, 0) << QPoint(0, 0)
                                      << QSize(0, 0);
    // The one spare pixel halves to 0 with integer division.
    QTest::newRow("odd leftover rounds down") << QSize(101, 101) << QSize(100, 100) << QPoint(0, 0) << QPoint(0, 0)
                                              << QSize(0, 0);
    // With an empty view, the whole picture is scroll range and the offset is 0.
    QTest::newRow("empty view") << QSize(0, 0) << QSize(10, 10) << QPoint(0, 0) << QPoint(0, 0) << QSize(10, 10);
}

void TestImageRules::pictureGeometry()
{
    QFETCH(QSize, view);
    QFETCH(QSize, picture);
    QFETCH(QPoint, scroll);
    QFETCH(QPoint, offset);
    QFETCH(QSize, range);
    QCOMPARE(ImageDisplay::pictureOffset(view, picture, scroll), offset);
    QCOMPARE(ImageDisplay::scrollRange(view, picture), range);
    // At the fit zoom the picture never needs a scroll bar.
    const double fit = ImageDisplay::fitZoom(QSizeF(picture), QSizeF(view));
    // The check runs only when fitZoom gives a positive zoom.
    if (fit > 0) {
        // The fitted size is the picture scaled by the fit percentage, rounded to the nearest
        // pixel.
        const QSize fitted(int(std::lround(picture.width() * fit / 100)), int(std::lround(picture.height() * fit / 100)));
        QCOMPARE(ImageDisplay::scrollRange(view, fitted), QSize(0, 0));
    }
}

void TestImageRules::zoomStep_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<double>("expected");
    // A step moves the zoom by 3.
    QTest::newRow("up from 42") << 42.0 << "UP" << 45.0;
    QTest::newRow("up lower case") << 42.0 << "up" << 45.0;
    QTest::newRow("down mixed case") << 60.0 << "DoWn" << 57.0;
    // The upper bound of 300 is checked before stepping, so 299 still steps to 302 while 300 stays
    // where it is.
    QTest::newRow("up 299 not clamped") << 299.0 << "UP" << 302.0;
    QTest::newRow("up at 300") << 300.0 << "UP" << 300.0;
    // Likewise, 46 steps down to 43, but at 45 or below the zoom is left as it is.
    QTest::newRow("down 46 not clamped") << 46.0 << "DOWN" << 43.0;
    QTest::newRow("down at 45") << 45.0 << "DOWN" << 45.0;
    QTest::newRow("down at 42") << 42.0 << "DOWN" << 42.0;
    // The direction must be exactly "up" or "down", in any case. Other text, empty text or padding
    // leaves the zoom unchanged.
    QTest::newRow("other text") << 100.0 << "left" << 100.0;
    QTest::newRow("empty") << 100.0 << "" << 100.0;
    QTest::newRow("padded") << 100.0 << " UP" << 100.0;
}

void TestImageRules::zoomStep()
{
    QFETCH(double, zoom);
    QFETCH(QString, direction);
    QFETCH(double, expected);
    QCOMPARE(ImageDisplay::zoomStep(zoom, direction), expected);
}

void TestImageRules::roundZoom_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("expected");   // -1: does not fit
    QTest::newRow("whole") << 42.0 << 42;
    // Halves round to the even neighbour: 42.5 goes down to 42 and 43.5 up to 44.
    QTest::newRow("half to even down") << 42.5 << 42;
    QTest::newRow("half to even up") << 43.5 << 44;
    QTest::newRow("below half") << 60.49 << 60;
    QTest::newRow("above half") << 60.51 << 61;
    // 32767 is the largest value a qint16 holds.
    QTest::newRow("largest") << 32767.0 << 32767;
    QTest::newRow("overflow") << 32767.5 << -1;   // rounds to 32768
    // NaN cannot be rounded, so no value is returned.
    QTest::newRow("nan") << qQNaN() << -1;
}

void TestImageRules::roundZoom()
{
    QFETCH(double, zoom);
    QFETCH(int, expected);
    // roundZoom gives a qint16 when the rounded zoom fits in one, and an empty optional otherwise.
    const std::optional<qint16> r = ImageDisplay::roundZoom(zoom);
    QCOMPARE(r.has_value() ? int(*r) : -1, expected);
}

// No widgets are needed here, so QTEST_GUILESS_MAIN builds only a QCoreApplication.
QTEST_GUILESS_MAIN(TestImageRules)
#include "tst_imagerules.moc"
