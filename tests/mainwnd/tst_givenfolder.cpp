// A folder handed to the program: on the command line at start-up, dropped on
// the main window, or chosen from File → Recent Months. The wizard starts past
// its first steps; each step's checks and messages stay as they are.
#include "mainwnd/GivenFolder.h"
#include "mainwnd/Main.h"
#include "mainwnd/Remembered.h"
#include "mainwnd/frmMain.h"
#include "mainwnd/frmSplash.h"
#include "ground/ModMain.h"
#include "ground/WindowRefs.h"
#include "wizard/frmDialog2.h"
#include "wizard/frmSetup.h"
#include "sortkeys/frmDialog3.h"
#include "support/ProgramWindows.h"
#include "support/TestSeams.h"
#include "viewer/frmViewer.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace ModMain;

namespace {

// A data root with two months: 2001-09 with a data file, 2001-11 without one.
struct DataRoot {
    QTemporaryDir dir;
    DataRoot()
    {
        // Builds 2001-09 together with its Images subfolder, then writes charts.txt as a
        // CRLF-terminated header row and one chart row, which makes 2001-09 the only month with a
        // data file.
        QDir().mkpath(path() + "2001-09/Images");
        QFile file(path() + "2001-09/charts.txt");
        file.open(QIODevice::WriteOnly);
        file.write("CLIENT ID,METER ID,FIELD NAME,Date On,Time On,FILE NAME\r\n"
                   "C1,100,North,2001-09-01,08:00,c1.tif\r\n");
        file.close();
        // 2001-11 is left empty, so it is a month folder without a data file; targetFor takes such
        // a folder for a root of its own.
        QDir().mkpath(path() + "2001-11");
    }
    // The trailing '/' lets callers append a month name directly, and it makes expected strings
    // such as "<root>2001-11/" compare exactly as written.
    QString path() const { return dir.path() + '/'; }
};

// Each dialog shown is noted by name with what it showed, and left the way
// the script says: "ok" (confirm as it stands) or "quit".
struct Walk {
    // The names of the dialogs in the order they were shown; frmSetup entries carry the path the
    // dialog opened with, and frmDialog3 entries carry gstrDataFolder at that moment.
    QStringList shown;
    // Defaults to quitting, so every test that wants the wizard to go on sets "ok".
    QString answer = QStringLiteral("quit");
    explicit Walk(SeamRecorder &seams)
    {
        // This replaces any earlier hook and captures this, so the Walk must outlive every modal
        // shown while it is installed; dialogs of any other type are neither recorded nor
        // answered.
        seams.onShowModal = [this](QDialog *d) {
            if (auto *s = qobject_cast<frmSetup *>(d)) {
                shown << "frmSetup " + s->txtDataPath->text();
                answer == "ok" ? s->imgOk_Click() : s->imgQuit_Click();
            } else if (auto *m = qobject_cast<frmDialog2 *>(d)) {
                shown << "frmDialog2";
                answer == "ok" ? m->ImgOk_Click() : m->ImgQuit_Click();
            } else if (auto *k = qobject_cast<frmDialog3 *>(d)) {
                // gstrDataFolder is read as the sort-key dialog opens, so the entry names the
                // month folder the wizard settled on, for example "<root>2001-09/".
                shown << "frmDialog3 " + gstrDataFolder;
                answer == "ok" ? k->Image2_Click() : k->Image3_Click();
            }
        };
    }
};

} // namespace

class tst_givenfolder : public QObject
{
    Q_OBJECT
private slots:
    // Main and the dialogs work through globals such as gstrDataFolder and gfrmViewer, so both are
    // reset before every row.
    void init() { resetState(); resetWindowRefs(); }
    void cleanup();
    void targetFor_data();
    void targetFor();
    void startUp_data();
    void startUp();
    void dropOnTheMainWindow_data();
    void dropOnTheMainWindow();
    void recentMonthsMenu();
    void monthDialogOpensOnTheLastMonth_data();
    void monthDialogOpensOnTheLastMonth();
};

void tst_givenfolder::cleanup()
{
    // Deletes the windows left by Main, so the next row starts with none.
    deleteProgramWindows();
}

void tst_givenfolder::targetFor_data()
{
    QTest::addColumn<QString>("folder");  // under the root; "<root>" the root itself
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("stored");  // the stored root: "<root>" or ""
    QTest::addColumn<QString>("root");    // expected
    QTest::addColumn<QString>("expectedMonth");

    // The stored root is used only together with a month: the "nothing" row has a stored root but
    // no folder and no month, and it yields an empty target.
    QTest::newRow("a root") << "<root>" << "" << "" << "<root>" << "";
    QTest::newRow("a month with a data file") << "2001-09" << "" << "" << "<root>" << "2001-09";
    // 2001-11 has no charts.txt, so it becomes the root "<root>2001-11/" with no month, and the
    // trailing slash is added.
    QTest::newRow("a month without a data file is taken for a root") << "2001-11" << "" << "" << "<root>2001-11/" << "";
    QTest::newRow("a root and --month") << "<root>" << "2001-11" << "" << "<root>" << "2001-11";
    QTest::newRow("--month on the stored root") << "" << "2001-09" << "<root>" << "<root>" << "2001-09";
    QTest::newRow("--month without any root") << "" << "2001-09" << "" << "" << "";
    QTest::newRow("nothing") << "" << "" << "<root>" << "" << "";
    // A missing folder is not rejected here; it is returned as a root with a trailing slash, and
    // any checks are left to the wizard.
    QTest::newRow("a folder that does not exist") << "gone" << "" << "" << "<root>gone/" << "";
}

void tst_givenfolder::targetFor()
{
    QFETCH(QString, folder);
    QFETCH(QString, month);
    QFETCH(QString, stored);
    QFETCH(QString, root);
    QFETCH(QString, expectedMonth);
    DataRoot data;
    // Takes its argument by value, so the fetched strings stay as they are.
    const auto expand = [&](QString s) { return s.replace("<root>", data.path()); };
    // An empty folder becomes a null QString rather than the data root, so the rows for "no
    // folder" really pass nothing.
    const QString given = folder == "<root>" ? data.path() : folder.isEmpty() ? QString() : data.path() + folder;
    const GivenFolder::Target t = GivenFolder::targetFor(given, month, expand(stored));
    QCOMPARE(t.root, expand(root));
    QCOMPARE(t.month, expectedMonth);
}

void tst_givenfolder::startUp_data()
{
    QTest::addColumn<QString>("folder");  // under the root; "<root>" the root itself
    QTest::addColumn<QString>("month");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("messages");

    // Each expected list gives the dialogs in the order they appear; every row ends at the
    // sort-key dialog for 2001-09, the only month with data.
    QTest::newRow("a root: the month dialog")
        << "<root>" << "" << QStringList{"frmDialog2", "frmDialog3 <root>2001-09/"} << QStringList{};
    QTest::newRow("a month: the sort-key dialog")
        << "2001-09" << "" << QStringList{"frmDialog3 <root>2001-09/"} << QStringList{};
    QTest::newRow("a root and --month") << "<root>" << "2001-09" << QStringList{"frmDialog3 <root>2001-09/"}
                                        << QStringList{};
    QTest::newRow("a month that is not there: said, then the month dialog")
        << "<root>" << "1999-01" << QStringList{"frmDialog2", "frmDialog3 <root>2001-09/"}
        << QStringList{"There is no production month \"1999-01\" under the root <root>."};
    // 2001-11 exists but has no charts.txt, so the message comes first and the data root dialog
    // then opens on the root that was given.
    QTest::newRow("a month without data file: its message, then the data root dialog")
        << "<root>" << "2001-11"
        << QStringList{"frmSetup <root>", "frmDialog2", "frmDialog3 <root>2001-09/"}
        << QStringList{"You are missing your Data File for that Production Month!"};
    // Given 2001-11 alone, it is taken for a root with no month subfolders, so frmSetup opens on
    // that folder itself.
    QTest::newRow("a folder without months: the root's message, then its dialog")
        << "2001-11" << "" << QStringList{"frmSetup <root>2001-11/", "frmDialog2", "frmDialog3 <root>2001-09/"}
        << QStringList{"There is no Production subdirectories under the root <root>2001-11/, please select a new root."};
}

void tst_givenfolder::startUp()
{
    QFETCH(QString, folder);
    QFETCH(QString, month);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, messages);
    IsolatedSettings settings;
    SeamRecorder seams;
    DataRoot data;
    const auto expand = [&](QStringList list) {
        for (QString &s : list)
            s.replace("<root>", data.path());
        return list;
    };
    // Walk installs its hook first, and the assignment below wraps it, keeping a copy of that hook
    // as inner.
    Walk walk(seams);
    walk.answer = "ok";
    // The data root dialog, when it shows, is put right by the user.
    seams.onShowModal = [&, inner = seams.onShowModal](QDialog *d) {
        if (auto *s = qobject_cast<frmSetup *>(d)) {
            walk.shown << "frmSetup " + s->txtDataPath->text();
            s->txtDataPath->setText(data.path());
            s->imgOk_Click();
            return;
        }
        inner(d);
    };
    // Every startUp row names a folder, so there is no empty case here.
    const QString given = folder == "<root>" ? data.path() : data.path() + folder;
    Main(GivenFolder::targetFor(given, month, QString()));

    QCOMPARE(walk.shown, expand(shown));
    QCOMPARE(seams.messageTexts(), expand(messages));
    // However the wizard began, the program must still be running afterwards.
    QVERIFY(!seams.ended());
    // Even the rows that started on 2001-11 or on a missing month must end on 2001-09, with the
    // data root saved as DATAPATH.
    QCOMPARE(gstrDataFolder, data.path() + "2001-09/");
    QCOMPARE(gstr_GetSetting(QString(), "DATAPATH"), data.path());
}

void tst_givenfolder::monthDialogOpensOnTheLastMonth_data()
{
    QTest::addColumn<QString>("root");   // the remembered month's root; "" none remembered
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("chosen");  // the month dialog's choice as it opens; "<first>" the list's first

    QTest::newRow("first run: the list's first") << "" << "" << "<first>";
    QTest::newRow("the month opened last") << "<root>" << "2001-11" << "2001-11";
    QTest::newRow("the root written otherwise") << "<root>./" << "2001-11" << "2001-11";
    QTest::newRow("a month of another root") << "/elsewhere/" << "2001-11" << "<first>";
    QTest::newRow("a month no longer there") << "<root>" << "1999-01" << "<first>";
}

void tst_givenfolder::monthDialogOpensOnTheLastMonth()
{
    QFETCH(QString, root);
    QFETCH(QString, month);
    QFETCH(QString, chosen);
    IsolatedSettings settings;
    SeamRecorder seams;
    DataRoot data;
    // With DATAPATH stored, Main() without a target opens the month dialog on this root.
    g_SaveSetting(data.path(), "DATAPATH");
    if (!root.isEmpty())
        Remembered::addRecentMonth({root.replace("<root>", data.path()), month});
    QString first;
    QString opened;
    // The hook only reads the month combo box and quits; it ignores every other dialog.
    seams.onShowModal = [&](QDialog *d) {
        if (auto *m = qobject_cast<frmDialog2 *>(d)) {
            first = m->cboMonth->itemText(0);
            opened = m->cboMonth->currentText();
            m->ImgQuit_Click();
        }
    };
    Main();
    // A non-empty first item shows that the month dialog did open with a filled list.
    QVERIFY(!first.isEmpty());
    QCOMPARE(opened, chosen == "<first>" ? first : chosen);
}

void tst_givenfolder::dropOnTheMainWindow_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("a month folder") << "2001-09" << true << QStringList{"frmDialog3 <root>2001-09/"};
    QTest::newRow("a data root") << "<root>" << true << QStringList{"frmDialog2", "frmDialog3 <root>2001-09/"};
    QTest::newRow("a file is refused") << "2001-09/charts.txt" << false << QStringList{};
}

// Dropped on the real window: the same as New Production Period with that folder.
void tst_givenfolder::dropOnTheMainWindow()
{
    QFETCH(QString, folder);
    QFETCH(bool, accepted);
    QFETCH(QStringList, shown);
    IsolatedSettings settings;
    SeamRecorder seams;
    DataRoot data;
    for (QString &s : shown)
        s.replace("<root>", data.path());
    g_SaveSetting(data.path(), "DATAPATH");
    Walk walk(seams);
    walk.answer = "ok";
    // With the stored root and "ok" answers, start-up runs through to a viewer, which leaves the
    // main window in place.
    Main();
    // The main window is found through the viewer's top-level window.
    frmMain *main = qobject_cast<frmMain *>(gfrmViewer->window());
    QVERIFY(main);
    // The viewers are counted before the drop, since an accepted drop must add exactly one more.
    const int viewers = main->mdiArea()->subWindowList().size();
    // The start-up dialogs are cleared, so only the dialogs caused by the drop remain.
    walk.shown.clear();

    const QString path = folder == "<root>" ? data.path() : data.path() + folder;
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    // Drag events go to the MDI area's viewport, the widget that receives them in a scroll area.
    QWidget *target = main->mdiArea()->viewport();
    const QPoint at = target->rect().center();
    // Acceptance is decided on drag enter, so a refused file never gets a drop event.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    if (accepted) {
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());
        // QTRY_COMPARE keeps processing events while it waits, so dialogs started after sendEvent
        // returns are still caught.
        QTRY_COMPARE(walk.shown, shown);
        QCOMPARE(main->mdiArea()->subWindowList().size(), viewers + 1);
    } else {
        // Pending events are run first, so any delayed wizard start caused by the refused file
        // would show up in walk.shown.
        QCoreApplication::processEvents();
        QCOMPARE(walk.shown, shown);
    }
    // In every row the drop must happen without any message.
    QCOMPARE(seams.messageTexts(), QStringList());
}

// The months opened last, newest first; one that is gone is greyed out with the reason.
void tst_givenfolder::recentMonthsMenu()
{
    IsolatedSettings settings;
    SeamRecorder seams;
    DataRoot data;
    g_SaveSetting(data.path(), "DATAPATH");
    // 2001-10 is never created under the root, so this remembered entry has gone by the time the
    // menu is built.
    Remembered::addRecentMonth({data.path(), "2001-10"});  // never there
    Walk walk(seams);
    walk.answer = "ok";
    // Start-up opens 2001-09 with "ok" answers, which makes it the newest remembered month, ahead
    // of 2001-10.
    Main();
    frmMain *main = qobject_cast<frmMain *>(gfrmViewer->window());
    QVERIFY(main);
    // Emitting aboutToShow makes the menu build its items just as it would right before opening.
    emit main->mnuFileRecent->aboutToShow();
    const QList<QAction *> items = main->mnuFileRecent->actions();
    QCOMPARE(items.size(), 2);
    QVERIFY(items[0]->text().contains("2001-09"));
    QVERIFY(items[0]->isEnabled());
    QVERIFY(items[1]->text().contains("2001-10"));
    QVERIFY(items[1]->text().contains("the month folder no longer exists"));
    QVERIFY(!items[1]->isEnabled());

    walk.shown.clear();
    // Triggering the enabled entry goes straight to the sort-key dialog for that month, without
    // showing the month dialog.
    items[0]->trigger();
    QTRY_COMPARE(walk.shown, QStringList{"frmDialog3 " + data.path() + "2001-09/"});
}

QTEST_MAIN(tst_givenfolder)
#include "tst_givenfolder.moc"
