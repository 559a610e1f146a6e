// What the program remembers between runs: the rules (pull-back onto a screen,
// the stored forms and their damage, the recent list) and, through the windows,
// the main window's place, a new viewer's size and splits, and Open Charts at Fit.
#include "mainwnd/Main.h"
#include "mainwnd/Remembered.h"
#include "mainwnd/SaveFolders.h"
#include "mainwnd/frmMain.h"
#include "mainwnd/frmSplash.h"
#include "ground/ModMain.h"
#include "ground/WindowRefs.h"
#include "wizard/frmDialog2.h"
#include "sortkeys/frmDialog3.h"
#include "support/ProgramWindows.h"
#include "support/TestSeams.h"
#include "viewer/frmViewer.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QFile>
#include <QMdiSubWindow>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QtTest>

using namespace ModMain;
using Remembered::RecentMonth;

namespace {

// Creates a temporary data root holding one month folder, "2001-09", with an Images folder and a
// charts.txt file, so start() has a month to open. The header names six columns and the single row
// fills all six.
struct DataRoot {
    QTemporaryDir dir;
    DataRoot()
    {
        // mkpath creates the month folder and its Images folder in one call.
        QDir().mkpath(path() + "2001-09/Images");
        QFile file(path() + "2001-09/charts.txt");
        file.open(QIODevice::WriteOnly);
        file.write("CLIENT ID,METER ID,FIELD NAME,Date On,Time On,FILE NAME\r\n"
                   "C1,100,North,2001-09-01,08:00,c1.tif\r\n");
    }
    // The path ends in '/', so callers append "2001-09/..." directly, and the DATAPATH that
    // start() stores ends in a slash too.
    QString path() const { return dir.path() + '/'; }
};

// Starts the program on the root's month through the wizard; the main window.
frmMain *start(SeamRecorder &seams, const DataRoot &data)
{
    // The root is stored as DATAPATH before Main() runs, so the program starts on this root's
    // month.
    g_SaveSetting(data.path(), "DATAPATH");
    // Each modal dialog shown during start is answered at once: a frmDialog2 through ImgOk_Click
    // and a frmDialog3 through Image2_Click. Any other dialog gets nothing from this handler.
    seams.onShowModal = [](QDialog *d) {
        if (auto *m = qobject_cast<frmDialog2 *>(d))
            m->ImgOk_Click();
        else if (auto *k = qobject_cast<frmDialog3 *>(d))
            k->Image2_Click();
    };
    Main();
    // The main window is the top-level window of the viewer that Main() opened. The result is null
    // when no viewer was opened.
    return gfrmViewer ? qobject_cast<frmMain *>(gfrmViewer->window()) : nullptr;
}

// Closes the program as the user does (only while a SeamRecorder stands in for
// the end of the program), or only takes its windows down.
void closeProgram(bool asTheUserDoes = true)
{
    // The windows are held through QPointer, so a widget deleted while an earlier one closes reads
    // as null and is skipped.
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        windows.append(w);
    // Only frmMain windows are closed, so the program's own close path runs and stores what the
    // later checks read back. deleteProgramWindows takes down the rest either way.
    for (const QPointer<QWidget> &w : windows)
        if (asTheUserDoes && w && qobject_cast<frmMain *>(w.data()))
            w->close();
    deleteProgramWindows();
}

} // namespace

class tst_remember : public QObject
{
    Q_OBJECT
private slots:
    // Each test starts from reset program state and reset window references.
    void init() { resetState(); resetWindowRefs(); }
    // Passing false skips the user-style close of frmMain, so a finished test's windows go without
    // running its close path.
    void cleanup() { closeProgram(false); }
    void pulledOnto_data();
    void pulledOnto();
    void rectText_data();
    void rectText();
    void recentList();
    void damagedValuesReadAsDefaults();
    void mainWindowPlace();
    void viewerSizeAndSplits();
    void openChartsAtFitIsOffAtFirst();
    void exportFolder();
    void printFolder();
};

// In each row the window is moved, and if needed shrunk, to lie inside the area. "past the right
// edge": 1000 + 800 = 1800 exceeds 1280, so x becomes 1280 − 800 = 480 and y stays 100. "taller
// only": height 1500 shrinks to 1000 and y moves to 0. The last row moves the window to the area's
// own corner, 1280,24.
void tst_remember::pulledOnto_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("expected");
    const QRect area(0, 0, 1280, 1000);
    QTest::newRow("inside stays") << QRect(100, 100, 800, 600) << area << QRect(100, 100, 800, 600);
    QTest::newRow("past the right edge moves left") << QRect(1000, 100, 800, 600) << area << QRect(480, 100, 800, 600);
    // This is the same clamp as the right-edge row: x = 2600 becomes 1280 − 800 = 480.
    QTest::newRow("on a screen that is gone") << QRect(2600, 300, 800, 600) << area << QRect(480, 300, 800, 600);
    QTest::newRow("above and left") << QRect(-500, -40, 800, 600) << area << QRect(0, 0, 800, 600);
    // A window larger than the area in both directions takes the area's size and its corner.
    QTest::newRow("from a larger monitor shrinks")
        << QRect(0, 0, 2560, 1400) << area << QRect(0, 0, 1280, 1000);
    QTest::newRow("taller only") << QRect(300, 200, 600, 1500) << area << QRect(300, 0, 600, 1000);
    QTest::newRow("an area that does not start at 0")
        << QRect(0, 0, 400, 300) << QRect(1280, 24, 1920, 1056) << QRect(1280, 24, 400, 300);
}

void tst_remember::pulledOnto()
{
    QFETCH(QRect, window);
    QFETCH(QRect, area);
    QFETCH(QRect, expected);
    QCOMPARE(Remembered::pulledOnto(window, area), expected);
}

// The first row round-trips rectText output through rectFromText. Every other row is damaged text,
// and each is expected to read as an invalid QRect.
void tst_remember::rectText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("expected");  // invalid: damaged
    QTest::newRow("round") << Remembered::rectText(QRect(-10, 20, 800, 600)) << QRect(-10, 20, 800, 600);
    QTest::newRow("empty") << "" << QRect();
    QTest::newRow("three numbers") << "1,2,3" << QRect();
    QTest::newRow("not a number") << "1,2,x,4" << QRect();
    QTest::newRow("no size") << "10,10,0,600" << QRect();
    QTest::newRow("negative size") << "10,10,-800,600" << QRect();
    // A width that parses but is far too large still counts as damage.
    QTest::newRow("absurd") << "0,0,99999999,600" << QRect();
}

void tst_remember::rectText()
{
    QFETCH(QString, text);
    QFETCH(QRect, expected);
    QCOMPARE(Remembered::rectFromText(text), expected);
}

// Ten months are added, and the list keeps only the newest kRecentMonths, newest first. With '9'
// first and '2' last, the checks hold only when kRecentMonths is 8.
void tst_remember::recentList()
{
    QList<RecentMonth> list;
    for (int i = 0; i < 10; ++i)
        list = Remembered::withMonthFirst(list, {"/r/", QString::number(i)});
    QCOMPARE(list.size(), Remembered::kRecentMonths);
    QCOMPARE(list.first().month, QString("9"));
    QCOMPARE(list.last().month, QString("2"));
    // Opened again: moves to the top, once.
    list = Remembered::withMonthFirst(list, {"/r/", "5"});
    QCOMPARE(list.size(), Remembered::kRecentMonths);
    QCOMPARE(list.first().month, QString("5"));
    // The count compares root and month together, so exactly one "/r/" "5" entry is left after the
    // move to the top.
    QCOMPARE(list.count(RecentMonth{"/r/", "5"}), 1);
    // Same month name under another root is another month.
    list = Remembered::withMonthFirst(list, {"/other/", "5"});
    QCOMPARE(list.count(RecentMonth{"/r/", "5"}), 1);
    // Stored and read back, names with commas, quotes and non-Latin letters included.
    const QList<RecentMonth> odd{{"/d/\"a\",b/", "Août 2001"}, {"/r/", "x"}};
    QCOMPARE(Remembered::monthsFromText(Remembered::monthsText(odd)), odd);
}

// Writes unreadable values straight into the isolated settings file, then reads them back through
// Remembered.
void tst_remember::damagedValuesReadAsDefaults()
{
    IsolatedSettings settings;
    {
        QSettings store(settings.file(), QSettings::IniFormat);
        store.setValue("Remembered/Recent Months", "[[\"/r/\"], 7");
        store.setValue("Remembered/Main Window", "banana");
        store.setValue("Remembered/Main Window Maximized", "perhaps");
        store.setValue("Remembered/Open Charts at Fit", "1x");
    }
    QCOMPARE(Remembered::recentMonths(), QList<RecentMonth>{});
    // A pair whose month is a number, and an object in place of a list, also read as an empty
    // list.
    QCOMPARE(Remembered::monthsFromText("[[\"/r/\", 5]]"), QList<RecentMonth>{});
    QCOMPARE(Remembered::monthsFromText("{\"a\": 1}"), QList<RecentMonth>{});
    QVERIFY(!Remembered::rect("Main Window").isValid());
    // flag returns the given default when the stored text is not a flag: "perhaps" yields true and
    // "1x" yields false.
    QCOMPARE(Remembered::flag("Main Window Maximized", true), true);
    QCOMPARE(Remembered::flag("Open Charts at Fit", false), false);
    // The specified settings are apart: a save of ours leaves them as they are.
    QVERIFY(g_SaveSetting("/root/", "DATAPATH"));
    QVERIFY(Remembered::saveFlag("Open Charts at Fit", true));
    QCOMPARE(gstr_GetSetting("", "DATAPATH"), QString("/root/"));
    // saveFlag writes the text "true" under the Remembered group of the same file.
    QCOMPARE(QSettings(settings.file(), QSettings::IniFormat).value("Remembered/Open Charts at Fit").toString(),
             QString("true"));
}

// Left restored at a place: the next start puts it back there; left maximised
// (and the first time), maximised.
void tst_remember::mainWindowPlace()
{
    // On a first start, with nothing stored, the main window opens maximised.
    IsolatedSettings settings;
    SeamRecorder seams;
    DataRoot data;
    frmMain *main = start(seams, data);
    QVERIFY(main);
    QVERIFY(main->windowState() & Qt::WindowMaximized);
    // showNormal comes before setGeometry, so the place set is the restored geometry that the
    // close then stores.
    main->showNormal();
    const QRect place(40, 30, 700, 500);
    main->setGeometry(place);
    // closeProgram closes frmMain the user's way, which stores "Main Window" and its maximised
    // flag.
    closeProgram();
    QCOMPARE(Remembered::rect("Main Window"), place);
    QCOMPARE(Remembered::flag("Main Window Maximized", true), false);

    main = start(seams, data);
    QVERIFY(main);
    QVERIFY(!(main->windowState() & Qt::WindowMaximized));
    QCOMPARE(main->geometry(), place);
    main->showMaximized();
    closeProgram();

    // A restored place is still stored from the second run, but the flag saved at the last close
    // wins and the window opens maximised.
    main = start(seams, data);
    QVERIFY(main->windowState() & Qt::WindowMaximized);
}

void tst_remember::viewerSizeAndSplits()
{
    IsolatedSettings settings;
    SeamRecorder seams;
    DataRoot data;
    frmMain *main = start(seams, data);
    QVERIFY(main);
    QMdiSubWindow *frame = main->mdiArea()->activeSubWindow();
    QVERIFY(frame);
    const QSize first = frame->size();
    // The wanted size is 37 by 23 smaller than the first one, so a match cannot come from a
    // default size.
    const QSize wanted = first - QSize(37, 23);
    frame->resize(wanted);
    // A splitter of the viewer, by its name.
    auto *splitter = new QSplitter(gfrmViewer);
    splitter->setObjectName("splitTest");
    splitter->addWidget(new QWidget);
    splitter->addWidget(new QWidget);
    // The splitter is resized before setSizes, so the sizes 100 and 300 fit its width of 400.
    splitter->resize(400, 100);
    splitter->setSizes({100, 300});
    // The state is taken before close, since the frame's close takes the viewer and its splitter
    // with it.
    const QByteArray state = splitter->saveState();
    frame->close();
    // Only the size is compared; the sub-window's position is not part of the check.
    QCOMPARE(Remembered::rect("Viewer").size(), wanted);

    // The next viewer opens at that size.
    main->openViewer();
    frame = main->mdiArea()->activeSubWindow();
    QCOMPARE(frame->size(), wanted);
    QCOMPARE(Remembered::text("Splitter splitTest").toLatin1(), state.toBase64());

    // Left maximised: the next one opens maximised.
    frame->showMaximized();
    frame->close();
    main->openViewer();
    QVERIFY(main->mdiArea()->activeSubWindow()->isMaximized());
}

// The menu item is checkable and starts unchecked on fresh settings, and its checked state must
// survive a restart.
void tst_remember::openChartsAtFitIsOffAtFirst()
{
    IsolatedSettings settings;
    SeamRecorder seams;
    DataRoot data;
    frmMain *main = start(seams, data);
    QVERIFY(main);
    QVERIFY(main->mnuViewOpenAtFit->isCheckable());
    QVERIFY(!main->mnuViewOpenAtFit->isChecked());
    main->mnuViewOpenAtFit->setChecked(true);
    closeProgram();
    main = start(seams, data);
    QVERIFY(main->mnuViewOpenAtFit->isChecked());
}

// SaveFolders works as an application-wide event filter: it opens a save dialog in the remembered
// folder and stores the folder of the accepted file.
void tst_remember::exportFolder()
{
    IsolatedSettings settings;
    QTemporaryDir before, chosen;
    Remembered::save(SaveFolders::exportKey(), before.path());
    QWidget owner;
    SaveFolders folders;
    qApp->installEventFilter(&folders);
    // As a viewer asks: a file name of its own, in no particular folder.
    QFileDialog dialog(&owner, "Export Table");
    // The non-native dialog is a Qt widget, so its directory and selected files can be read back
    // here.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile("2001-09.csv");
    dialog.show();
    // Both sides go through canonicalPath, so links in the temporary paths cannot make equal
    // folders compare different.
    QCOMPARE(QDir(dialog.directory()).canonicalPath(), QDir(before.path()).canonicalPath());
    // The file name the dialog was given is kept while its folder is changed.
    QCOMPARE(QFileInfo(dialog.selectedFiles().value(0)).fileName(), QString("2001-09.csv"));
    dialog.selectFile(chosen.filePath("table.csv"));
    static_cast<QDialog &>(dialog).accept();
    // The stored text is the chosen file's folder, not the file itself.
    QCOMPARE(QDir(Remembered::text(SaveFolders::exportKey())).canonicalPath(), QDir(chosen.path()).canonicalPath());
}

void tst_remember::printFolder()
{
    IsolatedSettings settings;
    QTemporaryDir before, chosen;
    Remembered::save(SaveFolders::printKey(), before.path());
    QWidget owner;
    SaveFolders folders;
    qApp->installEventFilter(&folders);
    QPrinter printer;
    printer.setDocName("00015532_1113");
    QPrintDialog dialog(&printer, &owner);
    dialog.show();
    // The file line and the printer list are looked up by object name inside the dialog.
    auto *file = dialog.findChild<QLineEdit *>("filename");
    auto *printers = dialog.findChild<QComboBox *>("printers");
    if (!file || !printers)
        QSKIP("this toolkit's print dialog has no file line of that name");
    QCOMPARE(QFileInfo(file->text()).dir().canonicalPath(), QDir(before.path()).canonicalPath());
    // The proposed file is the printer's document name plus ".pdf", in the remembered folder.
    QCOMPARE(QFileInfo(file->text()).fileName(), QString("00015532_1113.pdf"));
    // Printed to a file elsewhere: that folder is kept; printed to a printer: nothing changes.
    printers->setCurrentIndex(printers->count() - 1);
    file->setText(chosen.filePath("chart.pdf"));
    dialog.accept();
    QCOMPARE(QDir(Remembered::text(SaveFolders::printKey())).canonicalPath(), QDir(chosen.path()).canonicalPath());
}

QTEST_MAIN(tst_remember)
#include "tst_remember.moc"
