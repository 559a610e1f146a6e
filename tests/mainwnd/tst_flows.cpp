// The program end to end through the seams: start-up with the screen test and
// the wizard, the main window with its toolbar and viewer, the File menu's two
// wizard flows, the viewer's placement, About and the ways out. Dialogs are
// scripted: the script sets their fields and calls their click handlers.
#include "mainwnd/Main.h"
#include "mainwnd/ProductionSeams.h"
#include "ground/ModMain.h"
#include "ground/WindowRefs.h"
#include "ground/Twips.h"
#include "wizard/frmDialog2.h"
#include "wizard/frmSetup.h"
#include "mainwnd/frmAbout.h"
#include "mainwnd/frmMain.h"
#include "mainwnd/frmSplash.h"
#include "mainwnd/frmToolBar.h"
#include "sortkeys/frmDialog3.h"
#include "support/TestSeams.h"
#include "tree/ChartTreeModel.h"
#include "viewer/frmViewer.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

// These tests look at the pane right after a display: pictures decode on
// the calling thread here (tst_imagedisplay covers the worker threads).
[[maybe_unused]] static const bool kDecodeOnCaller = (frmViewer::setDecodeOnWorkerByDefault(false), true);

using namespace ModMain;

namespace {

// A data root with three months: two with a data file and images, one without.
class DataRoot
{
public:
    // Builds the month tree inside a fresh temporary folder: 2001-09 and 2001-10 each get an
    // Images folder and a charts.txt, and 2001-11 gets only its folder. Every test that needs data
    // makes its own DataRoot as a local, so the files are gone when the test ends.
    DataRoot()
    {
        // Both months get the same header and two records, so a load of 2001-09 yields the two
        // charts that firstRunOpensTheProgram counts. The name charts.txt is what the tests later
        // expect as gstrDataFile and as month()->dataFile.
        for (const char *month : {"2001-09", "2001-10"}) {
            const QString folder = path() + QLatin1String(month) + QLatin1Char('/');
            QDir().mkpath(folder + QStringLiteral("Images"));
            QFile file(folder + QStringLiteral("charts.txt"));
            file.open(QIODevice::WriteOnly);
            // Each line ends in CR LF, and the header names the six columns the loader reads.
            file.write("CLIENT ID,METER ID,FIELD NAME,Date On,Time On,FILE NAME\r\n"
                       "C1,100,North,2001-09-01,08:00,c1.tif\r\n"
                       "C1,200,South,2001-09-02,09:30,c2.tif\r\n");
            // The month the flows load next is long enough that a Cancel
            // pressed right after OK comes while it is still being read.
            if (QLatin1String(month) == QLatin1String("2001-10")) {
                // Each added line is 37 bytes (3 + 4 + 5 + 11 + 6 + 6 + 2). 20000 of them add
                // about 740,000 bytes, which makes the October load last long enough for the
                // cancel flows.
                QByteArray more;
                for (int i = 0; i < 20000; ++i)
                    more += "C2,300,East,2001-10-03,10:00,c3.tif\r\n";
                file.write(more);
            }
        }
        // 2001-11 has neither Images nor charts.txt. Choosing it is how the flows reach the
        // missing Data File message and the return to the data root dialog.
        QDir().mkpath(path() + QStringLiteral("2001-11"));
    }
    // The root as the program stores it, with its trailing "/".
    QString path() const { return m_dir.path() + QLatin1Char('/'); }
    // Gives the month folder with its trailing "/", for example "<root>/2001-09/". This is the
    // form compared with gstrDataFolder and month()->dataFolder, and adding "Images/" gives the
    // viewer's imagesFolder().
    QString month(const QString &name) const { return path() + name + QLatin1Char('/'); }

private:
    // QTemporaryDir deletes the folder and every file in it when the DataRoot is destroyed.
    QTemporaryDir m_dir;
};

// What the user does in each dialog, in order: "frmSetup ok", "frmSetup ok <root>",
// "frmSetup quit", "frmDialog2 ok <month>", "frmDialog2 newroot", "frmDialog2 quit",
// "frmDialog2 self" (it closes by itself), "frmDialog3 ok", "frmDialog3 quit",
// "frmDialog3 cancel" (OK, then Cancel while the month loads).
// A dialog shown beyond the script is quit.
class Script
{
public:
    // Hooks the recorder so that every modal dialog the program shows from now on runs the next
    // step right away, inside the show call. The hook captures this, so it must be removed or
    // replaced before the Script goes out of scope. A Script built later takes over the hook from
    // an earlier one.
    Script(SeamRecorder &seams, QStringList steps) : m_steps(std::move(steps))
    {
        seams.onShowModal = [this](QDialog *dialog) { run(dialog); };
    }
    // Mismatches are collected here rather than failing on the spot, because run() executes deep
    // inside the program's own call. Each test checks this list after the flow has returned.
    QStringList unexpected;  // dialogs shown that the script did not expect
    // Holds one entry per frmSetup shown: the path field's text before the script edits it. An
    // empty first entry means no root was stored yet.
    QStringList setupTexts;  // what the data root dialog showed when it opened
    // neverABlankScreen turns this on so that the dialogs really appear and send the Show and Hide
    // events that CoverWatch records.
    bool showDialogs = false;  // put each dialog on screen before acting in it
    // Called between the sort-key dialog's OK and any Cancel, so it sees the state while the month
    // is still loading.
    std::function<void()> whileLoading;  // called right after the sort-key dialog's OK
    // Becomes true only once every step has been used. A flow that showed fewer dialogs than
    // scripted leaves it false, and script.done() fails.
    bool done() const { return m_steps.isEmpty(); }

private:
    // Takes the next step and checks that its first word is this dialog's objectName. It then acts
    // through the click handler that matches the dialog's type, so no real mouse input is
    // involved.
    void run(QDialog *dialog)
    {
        if (showDialogs)
            dialog->show();
        // Every dialog must carry a window icon. A null icon is recorded as unexpected rather than
        // failing at once.
        if (dialog->windowIcon().isNull())
            unexpected.append(dialog->objectName() + QStringLiteral(" without the program's icon"));
        // Past the end of the script the step is empty, and splitting it gives {""}. The name
        // check then records, for example, "frmSetup instead of ", and the action falls back to
        // quit.
        const QString step = m_steps.isEmpty() ? QString() : m_steps.takeFirst();
        const QStringList words = step.split(QLatin1Char(' '));
        if (words.first() != dialog->objectName())
            unexpected.append(dialog->objectName() + QStringLiteral(" instead of ") + step);
        // A step with only a name, such as "frmAbout", acts as quit. "frmSetup ok" without a path
        // leaves arg empty.
        const QString action = words.value(1, QStringLiteral("quit"));
        const QString arg = words.value(2);
        // For the data root dialog, the shown text is recorded first. "ok" with a path replaces
        // the field before OK; "ok" without a path confirms whatever the dialog opened with, such
        // as the stored root.
        if (auto *setup = qobject_cast<frmSetup *>(dialog)) {
            setupTexts.append(setup->txtDataPath->text());
            if (action == QLatin1String("ok")) {
                if (!arg.isEmpty())
                    setup->txtDataPath->setText(arg);
                setup->imgOk_Click();
            } else {
                setup->imgQuit_Click();
            }
        } else if (auto *month = qobject_cast<frmDialog2 *>(dialog)) {
            if (action == QLatin1String("ok")) {
                // findText returns -1 for a month that is not listed. setCurrentIndex(-1) then
                // leaves no month chosen before OK is pressed.
                month->cboMonth->setCurrentIndex(month->cboMonth->findText(arg));
                month->ImgOk_Click();
            } else if (action == QLatin1String("newroot")) {
                month->imgNewRoot_Click();
            } else if (action == QLatin1String("self")) {
                // "self" presses nothing. The dialog is expected to close on its own timer, so
                // only a stopped tmrTime is reported.
                if (!month->tmrTime->isActive())
                    unexpected.append(QStringLiteral("frmDialog2 did not close by itself"));
            } else {
                month->ImgQuit_Click();
            }
        } else if (auto *keys = qobject_cast<frmDialog3 *>(dialog)) {
            // Both "ok" and "cancel" press OK first. "cancel" then presses Cancel after
            // whileLoading has run, while the long October file is still being read.
            if (action == QLatin1String("ok") || action == QLatin1String("cancel")) {
                keys->Image2_Click();
                if (whileLoading)
                    whileLoading();
                if (action == QLatin1String("cancel"))
                    keys->cmdCancel_Click();
            } else {
                // Any other action on the sort-key dialog presses its quit image.
                keys->Image3_Click();
            }
        } else if (auto *about = qobject_cast<frmAbout *>(dialog)) {
            // About closes through its OK button whatever the step says. Other dialog types get
            // only the icon and name checks.
            about->cmdOK->click();
        }
    }
    QStringList m_steps;
};

// Filters every top-level widget by qobject_cast, whether shown or hidden. cleanup uses this to
// delete whatever a test left behind.
template <class T>
QList<T *> topLevel()
{
    QList<T *> out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *t = qobject_cast<T *>(w))
            out.append(t);
    }
    return out;
}

// Returns null both when no frmMain exists and when there are two or more. A flow that left a
// second main window therefore fails like one that opened none.
frmMain *mainWindow()
{
    const QList<frmMain *> all = topLevel<frmMain>();
    return all.size() == 1 ? all.first() : nullptr;
}

// The viewers' child windows still open.
QList<QMdiSubWindow *> viewerWindows(frmMain *main)
{
    // A closed viewer window is hidden before its deferred deletion. Skipping hidden subwindows
    // counts only viewers still open, even before deleteLater has run.
    QList<QMdiSubWindow *> out;
    for (QMdiSubWindow *sub : main->mdiArea()->subWindowList()) {
        if (qobject_cast<frmViewer *>(sub->widget()) && !sub->isHidden())
            out.append(sub);
    }
    return out;
}

// Holds the three entries that start a wizard flow: toolbar buttons 0 and 1 and File's New Data
// Location. The defaulted == compares all three, so one QCOMPARE checks them together.
struct Enabled {
    bool button0, button1, import;
    bool operator==(const Enabled &) const = default;
};
// Reads the global toolbar, so gfrmToolBar must exist when this is called.
Enabled wizardEntries(frmMain *main)
{
    return {gfrmToolBar->cmdToolBar[0]->isEnabled(), gfrmToolBar->cmdToolBar[1]->isEnabled(),
            main->mnuFileImport->isEnabled()};
}

// Watches what covers the screen from the sort-key dialog's OK until the viewer
// is up: at each moment that matters, notes whether the wait screen or the main
// window is on screen.
class CoverWatch : public QObject
{
public:
    // Installed on qApp so it sees Show and Hide for every object. The destructor removes the
    // filter, so a watch declared as a local only observes the flow run in its scope.
    CoverWatch() { qApp->installEventFilter(this); }
    ~CoverWatch() override { qApp->removeEventFilter(this); }
    QStringList seen;

    // Returns the first visible top-level widget named "waitScreen", or null when there is none or
    // it is hidden.
    static QWidget *waitScreen()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("waitScreen") && w->isVisible())
                return w;
        }
        return nullptr;
    }

protected:
    // Lets every event through (it always returns false). For Show and Hide only, it first works
    // out what covers the screen at that moment: the wait screen wins over a visible main window,
    // and otherwise the cover is "nothing".
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || (event->type() != QEvent::Hide && event->type() != QEvent::Show))
            return false;
        const bool shown = event->type() == QEvent::Show;
        const frmMain *main = mainWindow();
        const QString cover = waitScreen() ? QStringLiteral("wait screen")
                              : main && main->isVisible() ? QStringLiteral("main window")
                                                          : QStringLiteral("nothing");
        // Records only three moments: the sort-key dialog hidden, a viewer shown, and the wait
        // screen hidden. At the last one it notes whether both the viewer and the main window are
        // visible.
        if (!shown && qobject_cast<frmDialog3 *>(w))
            seen << QStringLiteral("sort keys closed over ") + cover;
        else if (shown && qobject_cast<frmViewer *>(w))
            seen << QStringLiteral("viewer shown over ") + cover;
        else if (!shown && w->objectName() == QLatin1String("waitScreen"))
            seen << QStringLiteral("wait screen gone, viewer on screen: ")
                        + (gfrmViewer && gfrmViewer->isVisible() && main && main->isVisible() ? "yes" : "no");
        // Returning false means the filter never consumes an event, so watching changes nothing in
        // the flow.
        return false;
    }
};

} // namespace

namespace QTest {
// Lets QCOMPARE print an Enabled value. Each bool goes through arg as a number, giving for example
// "button 0 0, button 1 0, New Data Location 0", the exact text newProductionPeriod expects. The
// buffer comes from qstrdup, and the caller must free it with delete[].
template <>
char *toString(const Enabled &e)
{
    return qstrdup(QStringLiteral("button 0 %1, button 1 %2, New Data Location %3")
                       .arg(e.button0)
                       .arg(e.button1)
                       .arg(e.import)
                       .toLatin1());
}
} // namespace QTest

class tst_flows : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstRunOpensTheProgram();
    void screenTest_data();
    void screenTest();
    void screenInDevicePixels_data();
    void screenInDevicePixels();
    void startUpWizard_data();
    void startUpWizard();

    void newDataLocation_data();
    void newDataLocation();
    void newProductionPeriod_data();
    void newProductionPeriod();

    void dataFileNamedInWindowsBytes();
    void neverABlankScreen_data();
    void neverABlankScreen();
    void openViewerPlacesAndDisables();
    void formActionInAnyCase();
    void firstButtonRunsNewDataLocation();
    void viewerButtonsNeedAnOpenViewer();
    void aboutFromTheMenu();
    void exitAndCloseBoxEndTheProgram_data();
    void exitAndCloseBoxEndTheProgram();

private:
    // Starts the program on the given root with a month already chosen once:
    // the main window with its toolbar and viewer is up.
    frmMain *startProgram(SeamRecorder &seams, const DataRoot &root);
};

// Clears the program's globals and window references, so no gfrmViewer or gfrmToolBar carries over
// from the previous test.
void tst_flows::init() { resetState(); resetWindowRefs(); }

// Deletes the leftover main windows, splashes and viewers, then flushes deferred deletes before
// the globals are reset. This way objects queued with deleteLater go while the state they refer to
// still exists.
void tst_flows::cleanup()
{
    for (frmMain *w : topLevel<frmMain>())
        delete w;
    for (frmSplash *w : topLevel<frmSplash>())
        delete w;
    for (frmViewer *w : topLevel<frmViewer>())
        delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    resetState(); resetWindowRefs();
}

// A stored DATAPATH makes Main skip the data root dialog. The two steps pick 2001-09 and confirm
// the sort keys. Returns null on any unexpected dialog or if the program ended, and clears the
// recorder so later checks see only the flow under test.
frmMain *tst_flows::startProgram(SeamRecorder &seams, const DataRoot &root)
{
    g_SaveSetting(root.path(), QStringLiteral("DATAPATH"));
    Script script(seams, {"frmDialog2 ok 2001-09", "frmDialog3 ok"});
    Main();
    // Removes the hook before the local Script is destroyed; a later Script installs its own.
    seams.onShowModal = nullptr;
    if (!script.unexpected.isEmpty() || seams.ended())
        return nullptr;
    seams.clear();
    return mainWindow();
}

// Nothing is stored yet, so the data root dialog comes first and opens empty. The rest of the
// start-up then runs on the typed root.
void tst_flows::firstRunOpensTheProgram()
{
    IsolatedSettings settings;
    SeamRecorder seams;
    DataRoot root;
    Script script(seams, {"frmSetup ok " + root.path(), "frmDialog2 ok 2001-09", "frmDialog3 ok"});

    Main();

    QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join("; ")));
    QVERIFY(script.done());
    QCOMPARE(seams.modalShown, QStringList({"frmSetup", "frmDialog2", "frmDialog3"}));
    QCOMPARE(script.setupTexts, QStringList({""}));
    QVERIFY(!seams.ended());
    QCOMPARE(seams.messageTexts(), QStringList());
    // The stored root is read back with the trailing "/" that path() gives.
    QCOMPARE(gstr_GetSetting("", "DATAPATH"), root.path());
    QCOMPARE(gstrDataFolder, root.month("2001-09"));
    QCOMPARE(gstrDataFile, QString("charts.txt"));
    QCOMPARE(gudtCharts->count(), 2);
    QCOMPARE(gintKeyCount, qint16(1));
    QVERIFY(seams.processEventsCalls >= 1);

    frmMain *main = mainWindow();
    QVERIFY(main);
    QVERIFY(main->isVisible());
    QVERIFY(main->windowState() & Qt::WindowMaximized);
    QCOMPARE(main->windowTitle(), QString("Tolvane Pellomir"));
    QCOMPARE(main->prpFormAction(), QString("INITIALIZE"));

    // The toolbar along the top of the client area, 250 twips narrower than the window.
    QVERIFY(gfrmToolBar);
    QVERIFY(gfrmToolBar->isVisible());
    QCOMPARE(gfrmToolBar->prpParentForm(), main);
    QCOMPARE(gfrmToolBar->mapTo(main, QPoint(0, 0)), main->centralWidget()->mapTo(main, QPoint(0, 0)));
    // Twips::x converts the 250-twip margin into the pixels used for the width.
    QCOMPARE(gfrmToolBar->width(), main->frameGeometry().width() - Twips::x(250));

    // The viewer has been opened as if "Open Viewer" had been clicked.
    QCOMPARE(viewerWindows(main).size(), 1);
    QVERIFY(gfrmViewer);
    QCOMPARE(viewerWindows(main).first()->widget(), gfrmViewer.data());
    QCOMPARE(gfrmViewer->prpParentForm(), main);
    QCOMPARE(wizardEntries(main), (Enabled{false, false, false}));
    QVERIFY(main->mnuFileProd->isEnabled());
    QVERIFY(main->mnuFileExit->isEnabled());
    QVERIFY(main->mnuHelpAbout->isEnabled());

    // The splash comes last, over the finished main window.
    const QList<frmSplash *> splashes = topLevel<frmSplash>();
    QCOMPARE(splashes.size(), 1);
    QVERIFY(splashes.first()->isVisible());
    QVERIFY(splashes.first()->Timer1->isActive());
}

// The bound is inclusive on both sides. 800 x 600 exactly passes, 1024 x 599 fails on height
// alone, and 799 x 1024 fails on width alone.
void tst_flows::screenTest_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("message");
    QTest::newRow("800 x 600 passes") << QSize(800, 600) << QString();
    QTest::newRow("1024 x 599") << QSize(1024, 599)
                                << "Your current screen resolution is 1024 by 599.\r\n"
                                   "You need a resolution of at least 800 by 600 to run this application.";
    QTest::newRow("799 x 1024") << QSize(799, 1024)
                                << "Your current screen resolution is 799 by 1024.\r\n"
                                   "You need a resolution of at least 800 by 600 to run this application.";
}

// Either way the program ends exactly once. On a pass the scripted quit in frmSetup ends it; on a
// failure it ends after the single message, and no dialog appears.
void tst_flows::screenTest()
{
    QFETCH(QSize, screen);
    QFETCH(QString, message);
    IsolatedSettings settings;
    SeamRecorder seams;
    seams.screen = screen;
    Script script(seams, {"frmSetup quit"});

    Main();

    QCOMPARE(seams.endCount, 1);
    if (message.isEmpty()) {
        // Passed: the wizard ran (and its quit ended the program, without a message).
        QCOMPARE(seams.modalShown, QStringList({"frmSetup"}));
        QVERIFY(seams.messages.isEmpty());
    } else {
        QCOMPARE(seams.modalShown, QStringList());
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(seams.messages.first().text, message);
        QCOMPARE(seams.messages.first().title, QString("Pellomir"));
        QCOMPARE(seams.messages.first().icon, Seams::Icon::None);
    }
    QVERIFY(!mainWindow());
}

// Device pixels are the logical size times the ratio, rounded to the nearest pixel. For example
// 1093 x 1.25 = 1366.25 gives 1366, and 614 x 1.25 = 767.5 gives 768.
void tst_flows::screenInDevicePixels_data()
{
    QTest::addColumn<QSize>("logical");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("pixels");
    QTest::newRow("100 %") << QSize(1024, 768) << 1.0 << QSize(1024, 768);
    QTest::newRow("1920 x 1080 at 200 %") << QSize(960, 540) << 2.0 << QSize(1920, 1080);
    QTest::newRow("1920 x 1080 at 150 %") << QSize(1280, 720) << 1.5 << QSize(1920, 1080);
    QTest::newRow("1366 x 768 at 125 %") << QSize(1093, 614) << 1.25 << QSize(1366, 768);
}

// The screen test counts the screen's own pixels, whatever its scaling.
void tst_flows::screenInDevicePixels()
{
    QFETCH(QSize, logical);
    QFETCH(qreal, ratio);
    QFETCH(QSize, pixels);
    QCOMPARE(screenDevicePixels(logical, ratio), pixels);

    // The program's own seam asks the screen for exactly that.
    const Seams::Implementation previous = Seams::current();
    installProductionSeams();
    const QSize reported = Seams::screenSize();
    Seams::install(previous);
    const QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    QCOMPARE(reported, screenDevicePixels(screen->size(), screen->devicePixelRatio()));
}

// rootStored means DATAPATH is saved before Main runs, so the flow starts at the month dialog
// instead of the data root dialog.
void tst_flows::startUpWizard_data()
{
    QTest::addColumn<bool>("rootStored");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("opens");     // the main window opens; otherwise the program ends
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("quit in the data root dialog") << false << QStringList{"frmSetup quit"} << false << QStringList();
    QTest::newRow("quit in the month dialog") << true << QStringList{"frmDialog2 quit"} << false << QStringList();
    QTest::newRow("quit in the sort-key dialog")
        << true << QStringList{"frmDialog2 ok 2001-09", "frmDialog3 quit"} << false << QStringList();
    QTest::newRow("quit in the month dialog after the first run's root")
        << false << QStringList{"frmSetup ok", "frmDialog2 quit"} << false << QStringList();
    QTest::newRow("later run starts with the month")
        << true << QStringList{"frmDialog2 ok 2001-10", "frmDialog3 ok"} << true << QStringList();
    QTest::newRow("new root button goes back to the data root dialog")
        << true << QStringList{"frmDialog2 newroot", "frmSetup ok", "frmDialog2 ok 2001-09", "frmDialog3 ok"} << true
        << QStringList();
    QTest::newRow("month without data file goes back to the data root dialog")
        << true << QStringList{"frmDialog2 ok 2001-11", "frmSetup ok", "frmDialog2 ok 2001-09", "frmDialog3 ok"}
        << true << QStringList{"You are missing your Data File for that Production Month!"};
}

// With nothing stored, the data root dialog opens empty, so a first bare "frmSetup ok" step gets
// the root appended. Later bare "frmSetup ok" steps confirm what the dialog shows, which is the
// root stored by then.
void tst_flows::startUpWizard()
{
    QFETCH(bool, rootStored);
    QFETCH(QStringList, steps);
    QFETCH(bool, opens);
    QFETCH(QStringList, messages);
    IsolatedSettings settings;
    SeamRecorder seams;
    DataRoot root;
    if (rootStored)
        g_SaveSetting(root.path(), QStringLiteral("DATAPATH"));
    else
        steps.replace(0, steps.first() == "frmSetup ok" ? "frmSetup ok " + root.path() : steps.first());
    Script script(seams, steps);

    Main();

    QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join("; ")));
    QVERIFY(script.done());
    QCOMPARE(seams.messageTexts(), messages);
    QCOMPARE(seams.ended(), !opens);
    QCOMPARE(bool(mainWindow()), opens);
    QCOMPARE(topLevel<frmSplash>().size(), opens ? 1 : 0);
    // contains matches whole steps, so this applies only to rows that reach the data root dialog
    // through "newroot" or a missing data file.
    if (rootStored && steps.contains("frmSetup ok")) {
        // The data root dialog came up filled with the stored root.
        QCOMPARE(script.setupTexts, QStringList({root.path()}));
    }
}

// month names the month loaded when the flow ends. It stays 2001-09, the one startProgram loaded,
// unless the sort keys of the new month are confirmed.
void tst_flows::newDataLocation_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<bool>("confirmed");  // the sort keys were confirmed: a new viewer
    QTest::addColumn<QString>("month");   // the month viewers open on afterwards

    QTest::newRow("whole wizard confirmed")
        << QStringList{"frmSetup ok", "frmDialog2 ok 2001-10", "frmDialog3 ok"} << false << true << "2001-10";
    QTest::newRow("quit in the data root dialog ends the program") << QStringList{"frmSetup quit"} << true << false
                                                                    << "";
    QTest::newRow("quit in the month dialog ends the program")
        << QStringList{"frmSetup ok", "frmDialog2 quit"} << true << false << "";
    QTest::newRow("quit in the sort-key dialog keeps the loaded month")
        << QStringList{"frmSetup ok", "frmDialog2 ok 2001-10", "frmDialog3 quit"} << false << false << "2001-09";
    // The second round chooses 2001-11, which has no data file, so the data root dialog appears a
    // third time before 2001-10 is confirmed.
    QTest::newRow("new root asked for twice")
        << QStringList{"frmSetup ok",  "frmDialog2 newroot",    "frmSetup ok",
                       "frmDialog2 ok 2001-11", "frmSetup ok", "frmDialog2 ok 2001-10", "frmDialog3 ok"}
        << false << true << "2001-10";
}

// Starts the program, keeps the first viewer and its month, then runs New Data Location from the
// File menu. gudtCharts is compared with the copy taken before, to tell a fresh load from the kept
// one.
void tst_flows::newDataLocation()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, ends);
    QFETCH(bool, confirmed);
    QFETCH(QString, month);
    IsolatedSettings settings;
    SeamRecorder seams;
    DataRoot root;
    frmMain *main = startProgram(seams, root);
    QVERIFY(main);
    QPointer<frmViewer> first = gfrmViewer.data();
    const MonthPtr firstMonth = first->month();
    const auto charts = gudtCharts;

    Script script(seams, steps);
    main->mnuFileImport_Click();

    QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join("; ")));
    QVERIFY(script.done());
    // Shown every time, filled with the stored root.
    QCOMPARE(script.setupTexts.first(), root.path());
    QCOMPARE(seams.ended(), ends);
    if (ends)
        return;
    QVERIFY(first);
    QCOMPARE(first->month(), firstMonth);
    QCOMPARE(main->month()->dataFolder, root.month(month));
    QCOMPARE(main->month()->dataFile, QString("charts.txt"));
    if (confirmed) {
        // The month loaded afresh, a second viewer beside the first, and the
        // wizard entries off again.
        QVERIFY(gudtCharts != charts);
        QCOMPARE(viewerWindows(main).size(), 2);
        QVERIFY(gfrmViewer != first);
        QCOMPARE(gfrmViewer->imagesFolder(), root.month(month) + "Images/");
        QCOMPARE(wizardEntries(main), (Enabled{false, false, false}));
    } else {
        QCOMPARE(viewerWindows(main).size(), 1);
        QCOMPARE(gfrmViewer.data(), first.data());
        QCOMPARE(gudtCharts, charts);
        QCOMPARE(wizardEntries(main), (Enabled{true, true, true}));
    }
}

// outcome is "viewer" when a second viewer opened. Otherwise it is "enabled" or "disabled", the
// state of the three wizard entries after the flow.
void tst_flows::newProductionPeriod_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("outcome");  // "viewer", "enabled" or "disabled"
    QTest::addColumn<QString>("month");    // the month viewers open on afterwards
    QTest::addColumn<QStringList>("messages");

    const QString missing = QStringLiteral("You are missing your Data File for that Production Month!");
    QTest::newRow("confirmed opens a second viewer")
        << QStringList{"frmDialog2 ok 2001-10", "frmDialog3 ok"} << "viewer" << "2001-10" << QStringList();
    QTest::newRow("quit in the month dialog leaves the entries off")
        << QStringList{"frmDialog2 quit"} << "disabled" << "2001-09" << QStringList();
    QTest::newRow("quit in the sort-key dialog keeps the loaded month")
        << QStringList{"frmDialog2 ok 2001-10", "frmDialog3 quit"} << "enabled" << "2001-09" << QStringList();
    QTest::newRow("cancelled load, then quit, keeps the loaded month")
        << QStringList{"frmDialog2 ok 2001-10", "frmDialog3 cancel", "frmDialog3 quit"} << "enabled" << "2001-09"
        << QStringList();
    QTest::newRow("cancelled load, then confirmed")
        << QStringList{"frmDialog2 ok 2001-10", "frmDialog3 cancel", "frmDialog3 ok"} << "viewer" << "2001-10"
        << QStringList();
    QTest::newRow("new root goes through the data root dialog")
        << QStringList{"frmDialog2 newroot", "frmSetup ok", "frmDialog2 ok 2001-10", "frmDialog3 ok"} << "viewer"
        << "2001-10" << QStringList();
    QTest::newRow("month without data file goes through the data root dialog")
        << QStringList{"frmDialog2 ok 2001-11", "frmSetup ok", "frmDialog2 ok 2001-10", "frmDialog3 ok"}
        << "viewer" << "2001-10" << QStringList{missing};
    QTest::newRow("new root, then quit in the data root dialog: as before")
        << QStringList{"frmDialog2 newroot", "frmSetup quit"} << "enabled" << "2001-09" << QStringList();
    QTest::newRow("month without data file, then quit in the data root dialog: as before")
        << QStringList{"frmDialog2 ok 2001-11", "frmSetup quit"} << "enabled" << "2001-09" << QStringList{missing};
}

// Runs New Production Period from the File menu with the first viewer still open. After each row
// it also checks that the open viewer keeps its month, the flag is cleared and the menu entry is
// back on.
void tst_flows::newProductionPeriod()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, outcome);
    QFETCH(QString, month);
    QFETCH(QStringList, messages);
    IsolatedSettings settings;
    SeamRecorder seams;
    DataRoot root;
    frmMain *main = startProgram(seams, root);
    QVERIFY(main);
    QPointer<frmViewer> first = gfrmViewer.data();
    const MonthPtr firstMonth = first->month();
    QCOMPARE(firstMonth->name, QString("2001-09"));
    const auto charts = gudtCharts;
    // With the viewer closed the entries are on, so the flow's effect shows.
    gfrmToolBar->cmdToolBar[0]->setEnabled(true);
    gfrmToolBar->cmdToolBar[1]->setEnabled(true);
    main->mnuFileImport->setEnabled(true);

    Script script(seams, steps);
    QStringList whileLoading;
    // Records the entries during each load. The check below requires every record to show all four
    // entries off; rows that never reach the sort-key dialog record nothing.
    script.whileLoading = [&] {
        // Nothing that starts another load or opens a viewer can be chosen.
        // QTest::toString hands over a string of its own to free.
        const std::unique_ptr<char[]> entries(QTest::toString(wizardEntries(main)));
        whileLoading << QStringLiteral("New Production Period %1, %2")
                            .arg(main->mnuFileProd->isEnabled())
                            .arg(QString::fromLatin1(entries.get()));
    };
    main->mnuFileProd_Click();

    QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join("; ")));
    QVERIFY(script.done());
    QVERIFY(!seams.ended());
    QCOMPARE(seams.messageTexts(), messages);
    for (const QString &seen : whileLoading)
        QCOMPARE(seen, QStringLiteral("New Production Period 0, button 0 0, button 1 0, New Data Location 0"));
    QVERIFY(main->mnuFileProd->isEnabled());
    // gblnNewRoot is clear after every row, including those that went through "newroot".
    QCOMPARE(gblnNewRoot, false);
    QVERIFY(first);
    QCOMPARE(first->month(), firstMonth);  // an open viewer keeps its month
    QCOMPARE(main->month()->name, month);
    if (outcome == "viewer") {
        QVERIFY(gudtCharts != charts);
        QCOMPARE(viewerWindows(main).size(), 2);
        QVERIFY(gfrmViewer != first);
        QCOMPARE(gfrmViewer->month(), main->month());
        QCOMPARE(gfrmViewer->imagesFolder(), root.month(month) + "Images/");
        QCOMPARE(wizardEntries(main), (Enabled{false, false, false}));
        return;
    }
    QCOMPARE(viewerWindows(main).size(), 1);
    QCOMPARE(gudtCharts, charts);
    const bool on = outcome == "enabled";
    QCOMPARE(wizardEntries(main), (Enabled{on, on, on}));

    // The next New Production Period shows the month dialog and loads.
    Script again(seams, {"frmDialog2 ok 2001-10", "frmDialog3 ok"});
    main->mnuFileProd_Click();
    QVERIFY2(again.unexpected.isEmpty(), qPrintable(again.unexpected.join("; ")));
    QVERIFY(again.done());
    QCOMPARE(viewerWindows(main).size(), 2);
    QCOMPARE(gfrmViewer->month()->name, QString("2001-10"));
}

// A data file named on a Windows machine: "donn\xe9es.txt" in Windows-1252,
// bytes that are not UTF-8. It is found, loaded, and named readably in the settings.
void tst_flows::dataFileNamedInWindowsBytes()
{
    IsolatedSettings settings;
    SeamRecorder seams;
    DataRoot root;
    QVERIFY(QDir().mkpath(root.month("2001-12")));
    const QByteArray rawName = QFile::encodeName(root.month("2001-12")) + "donn\xe9" "es.txt";
    const int fd = ::open(rawName.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    const QByteArray text = "CLIENT ID,METER ID,FIELD NAME,Date On,Time On,FILE NAME\r\n"
                            "C1,300,East,2001-12-01,08:00,e1.tif\r\n"
                            "C1,100,West,2001-12-02,09:30,e2.tif\r\n";
    // A short write would leave a truncated file, so the byte count returned must match the whole
    // text.
    QCOMPARE(::write(fd, text.constData(), size_t(text.size())), ssize_t(text.size()));
    ::close(fd);
    g_SaveSetting(root.path(), QStringLiteral("DATAPATH"));
    Script script(seams, {"frmDialog2 ok 2001-12", "frmDialog3 ok"});

    Main();

    QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join("; ")));
    QCOMPARE(seams.messageTexts(), QStringList());
    QVERIFY(!seams.ended());
    QVERIFY(gudtCharts);
    QCOMPARE(gudtCharts->count(), 2);
    // e2.tif is the file's second record but comes out as record 0, so the loaded records do not
    // keep the file's order.
    QCOMPARE(gudtCharts->record(0).strFileName, QString("e2.tif"));
    QCOMPARE(gstr_GetSetting(QString(), QStringLiteral("DATAFILE")), QString::fromUtf8("donn\xc3\xa9" "es.txt"));
    QVERIFY(mainWindow());
}

void tst_flows::neverABlankScreen_data()
{
    QTest::addColumn<QString>("flow");
    QTest::newRow("start-up") << "start-up";
    QTest::newRow("New Production Period") << "menu";
}

// From the sort-key dialog's OK until the viewer with its tree is on screen,
// the wait frame or the main window is always there.
void tst_flows::neverABlankScreen()
{
    QFETCH(QString, flow);
    IsolatedSettings settings;
    SeamRecorder seams;
    DataRoot root;
    frmMain *main = nullptr;
    if (flow == "menu") {
        main = startProgram(seams, root);
        QVERIFY(main);
    } else {
        g_SaveSetting(root.path(), QStringLiteral("DATAPATH"));
    }
    Script script(seams, {"frmDialog2 ok 2001-10", "frmDialog3 ok"});
    // Without real shows and hides, CoverWatch would get no events to record.
    script.showDialogs = true;
    CoverWatch watch;
    if (main)
        main->mnuFileProd_Click();
    else
        Main();

    QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join("; ")));
    QVERIFY(!seams.ended());
    // Over the main window the dialog leaves its modal loop for the load.
    QStringList expected{"sort keys closed over wait screen", "viewer shown over wait screen",
                         "wait screen gone, viewer on screen: yes"};
    if (main)
        expected.prepend("sort keys closed over main window");
    QCOMPARE(watch.seen, expected);
    // Once the viewer is up, no visible wait screen may be left behind.
    QVERIFY(!CoverWatch::waitScreen());
}

// Checks where the first viewer opens, its title, its window flags and its size, then closes it
// and reopens one with Open Viewer. The wizard entries must follow: all off with a viewer open,
// and only button 0 still off once the last viewer is gone.
void tst_flows::openViewerPlacesAndDisables()
{
    IsolatedSettings settings;
    SeamRecorder seams;
    DataRoot root;
    frmMain *main = startProgram(seams, root);
    QVERIFY(main);

    QMdiSubWindow *frame = viewerWindows(main).value(0);
    QVERIFY(frame);
    // 100 twips from the left of the client area, right below the toolbar.
    const QPoint inClient = frame->mapTo(main->clientArea(), QPoint(0, 0));
    QCOMPARE(inClient, QPoint(Twips::x(100), gfrmToolBar->geometry().bottom() + 1));
    QCOMPARE(frame->windowTitle(), gfrmViewer->windowTitle());
    QCOMPARE(frame->windowTitle(), QString("Viewer - 2001-09"));
    // It opens at its planned size, and can be resized and maximised.
    const Qt::WindowFlags flags = frame->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    QCOMPARE(gfrmViewer->size(), Twips::size(11430, 6945));
    QVERIFY(frame->minimumSize() != frame->maximumSize());
    QVERIFY(frame->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(wizardEntries(main), (Enabled{false, false, false}));

    // Closing the last viewer brings back "New Data Location", and "Open
    // Viewer", which opens one on the month loaded.
    frame->close();
    // The viewer window deletes itself on close, but only when deferred deletes are flushed. Only
    // then does gfrmViewer become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!gfrmViewer);
    QCOMPARE(wizardEntries(main), (Enabled{false, true, true}));
    gfrmToolBar->cmdToolBar[frmToolBar::OpenViewer]->click();
    QCOMPARE(viewerWindows(main).size(), 1);
    QCOMPARE(gfrmViewer->imagesFolder(), root.month("2001-09") + "Images/");
    QCOMPARE(gfrmViewer->treeModel()->rowCount(), 1);
    QCOMPARE(wizardEntries(main), (Enabled{false, false, false}));
    QVERIFY(!seams.ended());
}

// "Initialize" in any case opens one more viewer, and the property keeps the text exactly as
// given. "terminate" neither opens a viewer nor ends the program.
void tst_flows::formActionInAnyCase()
{
    IsolatedSettings settings;
    SeamRecorder seams;
    DataRoot root;
    frmMain *main = startProgram(seams, root);
    QVERIFY(main);
    QCOMPARE(viewerWindows(main).size(), 1);
    main->setPrpFormAction("Initialize");
    QCOMPARE(main->prpFormAction(), QString("Initialize"));
    QCOMPARE(viewerWindows(main).size(), 2);
    main->setPrpFormAction("terminate");
    QCOMPARE(main->prpFormAction(), QString("terminate"));
    QCOMPARE(viewerWindows(main).size(), 2);
    QVERIFY(!seams.ended());
}

// Button 0 is off while a viewer is open, so it is enabled by hand. The click must then run the
// whole New Data Location wizard and open a second viewer on 2001-10.
void tst_flows::firstButtonRunsNewDataLocation()
{
    IsolatedSettings settings;
    SeamRecorder seams;
    DataRoot root;
    frmMain *main = startProgram(seams, root);
    QVERIFY(main);
    gfrmToolBar->cmdToolBar[0]->setEnabled(true);
    Script script(seams, {"frmSetup ok", "frmDialog2 ok 2001-10", "frmDialog3 ok"});
    gfrmToolBar->cmdToolBar[0]->click();
    QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join("; ")));
    QVERIFY(script.done());
    QCOMPARE(viewerWindows(main).size(), 2);
    QCOMPARE(gstrDataFolder, root.month("2001-10"));
}

// The first pass runs while the closed viewer still exists with its deletion pending; the second
// runs after it is released. Each button is pressed both through its widget and through its
// handler called directly. A disabled widget ignores clicks, so the direct calls check that the
// handlers refuse on their own. gintZoom must stay at 42.
void tst_flows::viewerButtonsNeedAnOpenViewer()
{
    IsolatedSettings settings;
    SeamRecorder seams;
    DataRoot root;
    frmMain *main = startProgram(seams, root);
    QVERIFY(main);
    QPointer<frmViewer> viewer = gfrmViewer.data();
    gintZoom = 42;

    // Closed but not yet released, then released: the buttons are off, and
    // pressed all the same they do nothing.
    viewer->parentWidget()->close();
    for (int pass = 0; pass < 2; ++pass) {
        for (int i : {2, 3, 4}) {
            gfrmToolBar->cmdToolBar[i]->click();
            gfrmToolBar->cmdToolBar_Click(qint16(i));
        }
        for (int i : {5, 6}) {
            QTest::mousePress(gfrmToolBar->cmdToolBar[i], Qt::LeftButton);
            QTest::mouseRelease(gfrmToolBar->cmdToolBar[i], Qt::LeftButton);
            gfrmToolBar->cmdToolBar_MouseDown(qint16(i));
            gfrmToolBar->cmdToolBar_MouseUp(qint16(i));
            gfrmToolBar->cmdToolBar_Click(qint16(i));
        }
        QCOMPARE(gintZoom, qint16(42));
        for (int i = 2; i <= 6; ++i)
            QVERIFY(!gfrmToolBar->cmdToolBar[i]->isEnabled());
        QCOMPARE(seams.messages.size(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(viewer.isNull(), true);
    }
}

// QTRY_COMPARE keeps processing events until About has been shown, in case it comes up through the
// event loop. The step "frmAbout" has no action, and the About branch presses OK regardless.
// Calling defaultInstance twice must return the same object.
void tst_flows::aboutFromTheMenu()
{
    IsolatedSettings settings;
    SeamRecorder seams;
    DataRoot root;
    frmMain *main = startProgram(seams, root);
    QVERIFY(main);
    Script script(seams, {"frmAbout"});
    main->mnuHelpAbout->trigger();
    QTRY_COMPARE(seams.modalShown, QStringList({"frmAbout"}));
    QCOMPARE(frmAbout::defaultInstance(), frmAbout::defaultInstance());
    QVERIFY(!seams.ended());
}

void tst_flows::exitAndCloseBoxEndTheProgram_data()
{
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("Exit") << true;
    QTest::newRow("close box") << false;
}

// Exit and the close box must each end the program exactly once and show no message. The active
// form is set to the open viewer first, so the end is reached with a viewer open.
void tst_flows::exitAndCloseBoxEndTheProgram()
{
    QFETCH(bool, byMenu);
    IsolatedSettings settings;
    SeamRecorder seams;
    DataRoot root;
    frmMain *main = startProgram(seams, root);
    QVERIFY(main);
    main->setPrpActiveForm(gfrmViewer.data());
    if (byMenu)
        main->mnuFileExit->trigger();
    else
        main->close();
    QTRY_COMPARE(seams.endCount, 1);
    QVERIFY(seams.messages.isEmpty());
}

QTEST_MAIN(tst_flows)
#include "tst_flows.moc"
