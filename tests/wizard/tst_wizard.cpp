// The data root and production month dialogs, driven the way a user drives them,
// and the badge buttons they are built from.
#include "wizard/BadgeButton.h"
#include "ground/ModMain.h"
#include "wizard/frmDialog2.h"
#include "wizard/frmSetup.h"
#include "sortkeys/frmDialog3.h"
#include "support/Contrast.h"
#include "support/TestSeams.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QRadioButton>
#include <cmath>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace ModMain;

namespace {

// Creates folders (entries ending in "/") and small files under base.
void makeTree(const QString &base, const QStringList &entries)
{
    // Entries that end in "/" become folders. Any other entry gets its parent folders and a
    // two-byte file. A failed QVERIFY here returns only from this helper; the failure is still
    // recorded and the calling test goes on.
    for (const QString &entry : entries) {
        const QString path = base + QLatin1Char('/') + entry;
        if (entry.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x\n");
        }
    }
}

// Reads the INI file behind IsolatedSettings directly, with keys such as "Data/Data Location".
// This checks what was actually written, not what the app's own accessors return.
QString storedSetting(const IsolatedSettings &iso, const QString &key)
{
    QSettings raw(iso.file(), QSettings::IniFormat);
    return raw.value(key).toString();
}

// Shows the dialog and makes it the active window, so focus moves can be seen.
void showActive(QDialog &dialog)
{
    // The wait for activation lets later checks of focusWidget() trust that focus moves took
    // effect.
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
}

} // namespace

class tst_wizard : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void badge_data();
    void badge();

    void setupLoadAndAcceptStoredRoot();
    void setupCheckDataPath_data();
    void setupCheckDataPath();
    void setupBrowse();
    void setupQuitAfterRejectedRoot();

    void monthList();
    void monthApply_data();
    void monthApply();
    void monthExits_data();
    void monthExits();
    void monthClosesItselfWithoutMonths();
    void monthClosesItselfWhenNewRootPending();
    void monthUnlistableRoot_data();
    void monthUnlistableRoot();
    void readableUnderADarkPalette();
};

void tst_wizard::init() { resetState(); }

// Each row pairs a badge with its accessible name and one of four ways to press it. The input word
// is turned into a real event in badge().
void tst_wizard::badge_data()
{
    QTest::addColumn<int>("badge");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("input");
    QTest::newRow("Ok by mouse") << int(BadgeButton::Badge::Ok) << "Ok" << "mouse";
    QTest::newRow("Quit by Space") << int(BadgeButton::Badge::Quit) << "Quit" << "space";
    QTest::newRow("New Root by Return") << int(BadgeButton::Badge::NewRoot) << "New Root" << "return";
    QTest::newRow("Ok by keypad Enter") << int(BadgeButton::Badge::Ok) << "Ok" << "enter";
}

void tst_wizard::badge()
{
    QFETCH(int, badge);
    QFETCH(QString, word);
    QFETCH(QString, input);
    BadgeButton button{BadgeButton::Badge(badge)};
    button.resize(64, 60);
    // The picture is compiled in and reachable.
    QVERIFY(QFile::exists(QStringLiteral(":/wizard/ok.svg")));
    QVERIFY(QFile::exists(QStringLiteral(":/wizard/newroot.svg")));

    QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(&button);
    QVERIFY(acc);
    QCOMPARE(acc->text(QAccessible::Name), word);
    QCOMPARE(acc->role(), QAccessible::Button);

    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    // Any input word other than mouse, space or return falls through to keypad Enter with
    // KeypadModifier.
    if (input == QLatin1String("mouse"))
        QTest::mouseClick(&button, Qt::LeftButton);
    else if (input == QLatin1String("space"))
        QTest::keyClick(&button, Qt::Key_Space);
    else if (input == QLatin1String("return"))
        QTest::keyClick(&button, Qt::Key_Return);
    else
        QTest::keyClick(&button, Qt::Key_Enter, Qt::KeypadModifier);
    // Exactly one clicked per press: a key that fired twice or not at all fails here.
    QCOMPARE(clicked.count(), 1);
}

// A stored root that holds a month folder, with gblnNewRoot set. The dialog must fill its text box
// from the setting and accept on Ok with no message. Accepting clears gblnNewRoot, sets
// gstrDataFolder and writes the root under "Data/Data Location".
void tst_wizard::setupLoadAndAcceptStoredRoot()
{
    IsolatedSettings iso;
    SeamRecorder seams;
    QTemporaryDir tmp;
    makeTree(tmp.path(), {QStringLiteral("2001-09/")});
    const QString root = tmp.path() + QLatin1Char('/');
    // The root is saved before the dialog is built because the constructor reads it (checked at
    // 816).
    QVERIFY(g_SaveSetting(root, QStringLiteral("DATAPATH")));
    gblnNewRoot = true;

    frmSetup dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("frmSetup"));
    QCOMPARE(dialog.txtDataPath->text(), root);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.imgOk->click();

    QVERIFY(seams.messages.isEmpty());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
    QCOMPARE(gblnDialogOk, true);
    QCOMPARE(gblnNewRoot, false);
    QCOMPARE(gstrDataFolder, root);
    QCOMPARE(storedSetting(iso, QStringLiteral("Data/Data Location")), root);
}

// In each row "@" is replaced with the temporary folder before use. An empty message means Ok must
// accept.
void tst_wizard::setupCheckDataPath_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");   // "" = accepted
    QTest::addColumn<QString>("root");      // what gstrDataFolder (and, when accepted, the setting) holds

    // @ stands for the test's own folder.
    QTest::newRow("empty") << "" << "You must select a proper data path!" << "";
    QTest::newRow("only spaces") << "   " << "You must select a proper data path!" << "";
    // A rejected path is still copied to gstrDataFolder with a slash added, and the message shows
    // it that way.
    QTest::newRow("missing folder") << "@/nowhere" << "The path @/nowhere/ does not exist." << "@/nowhere/";
    // Trailing spaces are kept, not trimmed, so "months " is a different, missing folder.
    QTest::newRow("trailing space") << "@/months " << "The path @/months / does not exist." << "@/months /";
    // A file is not a folder: it gets a slash and is reported as a missing path.
    QTest::newRow("a file, not a folder") << "@/months/2001-09/data.txt"
                                          << "The path @/months/2001-09/data.txt/ does not exist."
                                          << "@/months/2001-09/data.txt/";
    // "flat" holds only a file and a hidden folder, so it has no month folders to offer.
    QTest::newRow("no sub-folders")
        << "@/flat" << "There is no Production subdirectories under the root @/flat/, please select a new root."
        << "@/flat/";
    QTest::newRow("accepted, slash added") << "@/months" << "" << "@/months/";
    QTest::newRow("accepted as typed") << "@/months/" << "" << "@/months/";
    // The working folder and the home folder are the test's own folder.
    QTest::newRow("relative") << "months" << "" << "@/months/";
    // The dots stay in the stored root; the path is not simplified.
    QTest::newRow("relative with dots") << "./flat/../months" << "" << "@/./flat/../months/";
    // A leading "~" is expanded from HOME, which the test also points at the temporary folder.
    QTest::newRow("home") << "~/months" << "" << "@/months/";
    QTest::newRow("home alone") << "~" << "" << "@/";
    QTest::newRow("relative, missing") << "nowhere" << "The path @/nowhere/ does not exist." << "@/nowhere/";
    // "~other" is not expanded to another user's home; it is treated as a relative name.
    QTest::newRow("a user's home is not expanded") << "~other/x" << "The path @/~other/x/ does not exist."
                                                   << "@/~other/x/";
}

void tst_wizard::setupCheckDataPath()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, root);
    IsolatedSettings iso;
    SeamRecorder seams;
    QTemporaryDir tmp;
    // "flat" holds a file and a hidden folder, neither of which is a month.
    makeTree(tmp.path(), {QStringLiteral("months/2001-09/data.txt"), QStringLiteral("flat/notes.txt"),
                          QStringLiteral("flat/.cache/")});
    typed.replace(QLatin1Char('@'), tmp.path());
    message.replace(QLatin1Char('@'), tmp.path());
    root.replace(QLatin1Char('@'), tmp.path());
    gblnNewRoot = true;
    gblnDialogOk = false;
    // The working folder and HOME are saved first, and the scope guard puts them back even when a
    // failed QCOMPARE returns early.
    const QString workingBefore = QDir::currentPath();
    const QByteArray homeBefore = qgetenv("HOME");
    QVERIFY(QDir::setCurrent(tmp.path()));
    qputenv("HOME", QFile::encodeName(tmp.path()));
    const auto restore = qScopeGuard([&] {
        QDir::setCurrent(workingBefore);
        qputenv("HOME", homeBefore);
    });

    frmSetup dialog;
    showActive(dialog);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.txtDataPath->setText(typed);
    // Focus is moved to the browse button so that a rejection can be seen to put it back on the
    // text box (903).
    dialog.cmdImageFile->setFocus();
    dialog.imgOk->click();

    // gstrDataFolder is set whether the path is accepted or rejected.
    QCOMPARE(gstrDataFolder, root);
    if (message.isEmpty()) {
        QVERIFY(seams.messages.isEmpty());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(gblnDialogOk, true);
        QCOMPARE(gblnNewRoot, false);
        QCOMPARE(gstr_GetSetting(QString(), QStringLiteral("DATAPATH")), root);
    } else {
        QCOMPARE(seams.messageTexts(), QStringList{message});
        QCOMPARE(seams.messages.first().title, QStringLiteral("Pellomir"));
        QCOMPARE(seams.messages.first().icon, Seams::Icon::None);
        QCOMPARE(finished.count(), 0);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.focusWidget(), dialog.txtDataPath);
        QCOMPARE(gblnDialogOk, false);
        QCOMPARE(gblnNewRoot, true);
        // On rejection the settings file may not exist at all; if it does, the key must be empty.
        QVERIFY(!QFile::exists(iso.file()) || storedSetting(iso, QStringLiteral("Data/Data Location")).isEmpty());
        QCOMPARE(dialog.txtDataPath->text(), typed);
    }
}

// In the seam an empty folderAnswer acts as a cancelled folder picker, and the dialog must keep
// the stored text. Each browse is recorded with its title and start folder, and the start folder
// must be an existing directory.
void tst_wizard::setupBrowse()
{
    IsolatedSettings iso;
    SeamRecorder seams;
    QVERIFY(g_SaveSetting(QStringLiteral("/stored/root/"), QStringLiteral("DATAPATH")));
    frmSetup dialog;

    // Cancelled: nothing changes.
    seams.folderAnswer.clear();
    dialog.cmdImageFile->click();
    QCOMPARE(dialog.txtDataPath->text(), QStringLiteral("/stored/root/"));
    QCOMPARE(seams.folderTitles, QStringList{QStringLiteral("Browsing For Images Location")});
    QVERIFY(QFileInfo(seams.folderStarts.value(0)).isDir());

    // Chosen: the folder replaces the text; nothing is checked or stored yet.
    seams.folderAnswer = QStringLiteral("/picked/folder");
    dialog.cmdImageFile->click();
    QCOMPARE(dialog.txtDataPath->text(), QStringLiteral("/picked/folder"));
    // A picked folder only fills the text box: it is neither checked nor stored until Ok is
    // clicked.
    QCOMPARE(gstr_GetSetting(QString(), QStringLiteral("DATAPATH")), QStringLiteral("/stored/root/"));
    QVERIFY(seams.messages.isEmpty());
}

// Both ways out are run after a rejected root: the Quit badge and closing the window.
void tst_wizard::setupQuitAfterRejectedRoot()
{
    IsolatedSettings iso;
    SeamRecorder seams;
    for (const QString &how : {QStringLiteral("Quit"), QStringLiteral("window closed")}) {
        // Messages from the previous pass are cleared so that the size check at 946 counts only
        // this pass.
        seams.clear();
        gblnNewRoot = true;
        // gblnDialogOk starts true so the test can see Quit or close set it to false.
        gblnDialogOk = true;
        frmSetup dialog;
        showActive(dialog);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.txtDataPath->setText(QStringLiteral("/no/such/root"));
        dialog.imgOk->click();
        QCOMPARE(seams.messages.size(), 1);
        // Escape is no way out: the dialog has no cancel button.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(gblnDialogOk, true);

        if (how == QLatin1String("Quit"))
            dialog.imgQuit->click();
        else
            dialog.close();
        QCOMPARE(finished.count(), 1);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(gblnDialogOk, false);
        QCOMPARE(gblnNewRoot, true);
        // The "unset" default coming back shows that no DATAPATH was written.
        QCOMPARE(gstr_GetSetting(QStringLiteral("unset"), QStringLiteral("DATAPATH")), QStringLiteral("unset"));
    }
}

// Month folders are listed by name. The hidden folder and the loose file are left out, and
// "2001.11 final" is kept, so names are not checked against a date pattern. Building the dialog
// also replaces the leftover gstrDataFolder with the stored root. With months present and no new
// root pending, the timer stays off.
void tst_wizard::monthList()
{
    IsolatedSettings iso;
    SeamRecorder seams;
    QTemporaryDir tmp;
    makeTree(tmp.path(), {QStringLiteral("2001-10/"), QStringLiteral("2001-09/"), QStringLiteral("2001.11 final/"),
                          QStringLiteral(".hidden/"), QStringLiteral("stray.txt")});
    const QString root = tmp.path() + QLatin1Char('/');
    g_SaveSetting(root, QStringLiteral("DATAPATH"));
    gstrDataFolder = QStringLiteral("/left/over/");

    frmDialog2 dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("frmDialog2"));
    QStringList shown;
    for (int i = 0; i < dialog.cboMonth->count(); ++i)
        shown << dialog.cboMonth->itemText(i);
    QCOMPARE(shown, (QStringList{"2001-09", "2001-10", "2001.11 final"}));
    QCOMPARE(dialog.cboMonth->currentText(), QStringLiteral("2001-09"));
    QVERIFY(!dialog.cboMonth->isEditable());
    QCOMPARE(gstrDataFolder, root);
    QCOMPARE(gblnNewRoot, false);
    QCOMPARE(gblnDialogOk, false);
    QVERIFY(!dialog.tmrTime->isActive());
}

// An empty dataFile means the month has no usable .txt file.
void tst_wizard::monthApply_data()
{
    QTest::addColumn<QString>("month");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("dataFile");  // "" = missing

    // data1.txt beats data2.txt although it was created second, so the pick follows name order,
    // not creation order.
    QTest::newRow("first by name") << "2001-10" << QStringList{"data2.txt", "data1.txt"} << "data1.txt";
    QTest::newRow("capital extension") << "2001-10" << QStringList{"DATA.TXT", "notes.doc"} << "DATA.TXT";
    // "a.txt" comes before "B.TXT", so name order ignores case.
    QTest::newRow("name order ignores case") << "2001-10" << QStringList{"B.TXT", "a.txt"} << "a.txt";
    QTest::newRow("hidden file skipped") << "2001-10" << QStringList{".a.txt", "z.txt"} << "z.txt";
    // A folder named like a data file is not taken for one.
    QTest::newRow("folder named .txt skipped") << "2001-10" << QStringList{"a.txt/", "b.txt"} << "b.txt";
    QTest::newRow("month with a dot") << "2001.10" << QStringList{"data.txt", "Images/"} << "data.txt";
    // Only .txt files directly inside the month count: Images/x.txt is one level too deep.
    QTest::newRow("no data file") << "2001-10" << QStringList{"data.csv", "Images/x.txt"} << "";
    QTest::newRow("empty month") << "2001-10" << QStringList{} << "";
}

void tst_wizard::monthApply()
{
    QFETCH(QString, month);
    QFETCH(QStringList, files);
    QFETCH(QString, dataFile);
    IsolatedSettings iso;
    SeamRecorder seams;
    QTemporaryDir tmp;
    // "2000-01" always sorts first, so the month under test is never the default entry; index > 0
    // relies on this.
    QStringList tree{QStringLiteral("2000-01/first.txt"), month + QLatin1Char('/')};
    for (const QString &f : files)
        tree << month + QLatin1Char('/') + f;
    makeTree(tmp.path(), tree);
    const QString root = tmp.path() + QLatin1Char('/');
    g_SaveSetting(root, QStringLiteral("DATAPATH"));
    // Earlier values are planted so a failed apply can be seen to keep them.
    gstrDataFile = QStringLiteral("previous.txt");
    gblnNewRoot = true;  // a user coming back from the data root dialog

    frmDialog2 dialog;
    // Stopped because gblnNewRoot is true, and a running timer would close the dialog by itself
    // (see monthClosesItselfWhenNewRootPending).
    dialog.tmrTime->stop();
    QSignalSpy finished(&dialog, &QDialog::finished);
    const int index = dialog.cboMonth->findText(month);
    QVERIFY(index > 0);
    dialog.cboMonth->setCurrentIndex(index);
    dialog.ImgOk->click();

    QCOMPARE(finished.count(), 1);
    QCOMPARE(gblnDialogOk, true);
    // gstrDataFolder points at the chosen month even when its data file is missing.
    QCOMPARE(gstrDataFolder, root + month + QLatin1Char('/'));
    if (dataFile.isEmpty()) {
        // Without a data file the dialog still finishes, but gblnNewRoot stays true, which leads
        // back to the data root dialog. gstrDataFile and the DATAFILE setting are left untouched.
        QCOMPARE(seams.messageTexts(),
                 QStringList{QStringLiteral("You are missing your Data File for that Production Month!")});
        QCOMPARE(seams.messages.first().title, QStringLiteral("Pellomir"));
        QCOMPARE(gblnNewRoot, true);
        QCOMPARE(gstrDataFile, QStringLiteral("previous.txt"));
        QCOMPARE(gstr_GetSetting(QStringLiteral("unset"), QStringLiteral("DATAFILE")), QStringLiteral("unset"));
    } else {
        QVERIFY(seams.messages.isEmpty());
        QCOMPARE(gblnNewRoot, false);
        QCOMPARE(gstrDataFile, dataFile);
        QCOMPARE(storedSetting(iso, QStringLiteral("Data/Data File")), dataFile);
    }
}

void tst_wizard::monthExits_data()
{
    QTest::addColumn<QString>("exit");
    QTest::addColumn<bool>("newRootBefore");
    QTest::addColumn<bool>("dialogOk");
    QTest::addColumn<bool>("newRoot");
    // New Root finishes with both flags true. Quit and close finish with gblnDialogOk false, and
    // Quit leaves gblnNewRoot as it found it.
    QTest::newRow("New Root") << "newroot" << false << true << true;
    QTest::newRow("Quit") << "quit" << false << false << false;
    QTest::newRow("Quit keeps the new-root flag") << "quit" << true << false << true;
    QTest::newRow("window closed") << "close" << false << false << false;
}

void tst_wizard::monthExits()
{
    QFETCH(QString, exit);
    QFETCH(bool, newRootBefore);
    QFETCH(bool, dialogOk);
    QFETCH(bool, newRoot);
    IsolatedSettings iso;
    SeamRecorder seams;
    QTemporaryDir tmp;
    makeTree(tmp.path(), {QStringLiteral("2001-09/data.txt")});
    g_SaveSetting(tmp.path() + QLatin1Char('/'), QStringLiteral("DATAPATH"));
    gblnNewRoot = newRootBefore;
    // gblnDialogOk starts as the opposite of the expected value, so a missing assignment would be
    // caught.
    gblnDialogOk = !dialogOk;
    gstrDataFile = QStringLiteral("previous.txt");

    frmDialog2 dialog;
    dialog.tmrTime->stop();
    showActive(dialog);
    QSignalSpy finished(&dialog, &QDialog::finished);
    // Escape is not a way out here either; only the three exits below finish the dialog.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(finished.count(), 0);
    if (exit == QLatin1String("newroot"))
        dialog.imgNewRoot->click();
    else if (exit == QLatin1String("quit"))
        dialog.ImgQuit->click();
    else
        dialog.close();

    QCOMPARE(finished.count(), 1);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(gblnDialogOk, dialogOk);
    QCOMPARE(gblnNewRoot, newRoot);
    QVERIFY(seams.messages.isEmpty());
    QCOMPARE(gstrDataFile, QStringLiteral("previous.txt"));
    QCOMPARE(gstr_GetSetting(QStringLiteral("unset"), QStringLiteral("DATAFILE")), QStringLiteral("unset"));
}

// The root holds only a file and a hidden folder, so the constructor finds no months. It sets both
// flags and starts the timer, which then closes the dialog once shown, within five seconds and
// with no message.
void tst_wizard::monthClosesItselfWithoutMonths()
{
    IsolatedSettings iso;
    SeamRecorder seams;
    QTemporaryDir tmp;
    makeTree(tmp.path(), {QStringLiteral("data.txt"), QStringLiteral(".hidden/")});
    g_SaveSetting(tmp.path() + QLatin1Char('/'), QStringLiteral("DATAPATH"));

    frmDialog2 dialog;
    QCOMPARE(dialog.cboMonth->count(), 0);
    QCOMPARE(gblnNewRoot, true);
    QCOMPARE(gblnDialogOk, true);
    QVERIFY(dialog.tmrTime->isActive());

    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    QVERIFY(finished.wait(5000));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(gblnNewRoot, true);
    QCOMPARE(gblnDialogOk, true);
    QVERIFY(seams.messages.isEmpty());
}

void tst_wizard::monthClosesItselfWhenNewRootPending()
{
    IsolatedSettings iso;
    SeamRecorder seams;
    QTemporaryDir tmp;
    makeTree(tmp.path(), {QStringLiteral("2001-09/data.txt")});
    g_SaveSetting(tmp.path() + QLatin1Char('/'), QStringLiteral("DATAPATH"));
    gblnNewRoot = true;

    frmDialog2 dialog;
    QCOMPARE(dialog.cboMonth->count(), 1);
    QVERIFY(dialog.tmrTime->isActive());
    // A tick that comes before the dialog is on screen waits for the showing.
    dialog.tmrTime->stop();
    dialog.tmrTime_Timer();
    QSignalSpy finished(&dialog, &QDialog::finished);
    QCOMPARE(finished.count(), 0);
    dialog.show();
    QVERIFY(finished.wait(5000));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(gblnNewRoot, true);
    QCOMPARE(gblnDialogOk, false);  // left as it was
}

// Both a stored root that no longer exists and no stored root at all must leave the month list
// empty.
void tst_wizard::monthUnlistableRoot_data()
{
    QTest::addColumn<bool>("stored");
    QTest::newRow("stored root gone") << true;
    QTest::newRow("no root stored") << false;
}

void tst_wizard::monthUnlistableRoot()
{
    QFETCH(bool, stored);
    IsolatedSettings iso;
    SeamRecorder seams;
    QTemporaryDir tmp;
    // The working folder has sub-folders; they must not be taken for months.
    makeTree(tmp.path(), {QStringLiteral("cwd/2001-09/data.txt")});
    const QString oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tmp.path() + QStringLiteral("/cwd")));
    if (stored)
        g_SaveSetting(tmp.path() + QStringLiteral("/gone/"), QStringLiteral("DATAPATH"));
    gstrDataFile = QStringLiteral("previous.txt");

    frmDialog2 dialog;
    QCOMPARE(dialog.cboMonth->count(), 0);
    QCOMPARE(gblnNewRoot, false);
    QCOMPARE(gblnDialogOk, false);
    QVERIFY(!dialog.tmrTime->isActive());

    // OK with nothing to choose leads back to the data root dialog.
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.ImgOk->click();
    // The working folder is restored right after the click, before the QCOMPAREs below, since a
    // failed one would return early.
    QDir::setCurrent(oldCwd);
    QCOMPARE(seams.messageTexts(),
             QStringList{QStringLiteral("You are missing your Data File for that Production Month!")});
    QCOMPARE(finished.count(), 1);
    // Ok with no month sets both flags, sending the user back to the data root dialog; data file
    // and setting stay as they were.
    QCOMPARE(gblnNewRoot, true);
    QCOMPARE(gblnDialogOk, true);
    QCOMPARE(gstrDataFile, QStringLiteral("previous.txt"));
    QCOMPARE(gstr_GetSetting(QStringLiteral("unset"), QStringLiteral("DATAFILE")), QStringLiteral("unset"));
}



// Under a dark desktop palette the wizard keeps its background and its text
// stays readable on it; every dialog has a name for screen readers.
void tst_wizard::readableUnderADarkPalette()
{
    IsolatedSettings iso;
    SeamRecorder seams;
    const QPalette before = QApplication::palette();
    QApplication::setPalette(darkDesktopPalette());
    // The guard puts the application palette back even if a check fails partway.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });

    frmSetup setup;
    frmDialog2 month;
    frmDialog3 keys;
    for (QDialog *dialog : std::initializer_list<QDialog *>{&setup, &month, &keys}) {
        const QColor background = dialog->palette().color(QPalette::Window);
        // Each dialog keeps its own fixed window colour in spite of the dark desktop palette.
        QCOMPARE(background, QColor(148, 165, 163));
        QVERIFY2(!dialog->accessibleName().isEmpty(), qPrintable(dialog->objectName()));
        const QList<QWidget *> texts = dialog->findChildren<QWidget *>();
        int checked = 0;
        for (QWidget *w : texts) {
            // Only labels and radio buttons are checked in this pass, using their palette text
            // colour.
            if (!qobject_cast<QLabel *>(w) && !qobject_cast<QRadioButton *>(w))
                continue;
            if (w->parentWidget() && w->parentWidget()->objectName() == QLatin1String("fraMessage"))
                continue;  // the wait frame has colours of its own
            // The contrast of palette text against the dialog background must be at least 4.5 to
            // 1; the failure message names the widget, its dialog and the ratio.
            const double ratio = contrast(w->palette().color(QPalette::WindowText), background);
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 in %2: %3:1")
                                                  .arg(w->objectName(), dialog->objectName())
                                                  .arg(ratio, 0, 'f', 1)));
            ++checked;
        }
        // At least two widgets must be checked, so a dialog whose labels went missing cannot pass
        // by checking nothing.
        QVERIFY(checked >= 2);
        // The entry boxes (text boxes and lists): their text on their own face, as drawn.
        dialog->show();
        int boxes = 0;
        for (QWidget *w : texts) {
            auto *edit = qobject_cast<QLineEdit *>(w);
            auto *combo = qobject_cast<QComboBox *>(w);
            if ((!edit && !combo) || !w->isVisible())
                continue;
            // Boxes are given text of wide letters so that their text colour appears in the
            // drawing. A list gets an item only when it is empty, so one that already has items
            // keeps them.
            if (edit)
                edit->setText(QStringLiteral("MWMWMWMWMWMW"));
            else if (combo->count() == 0)
                combo->addItem(QStringLiteral("MWMWMWMWMWMW"));
            const double ratio = drawnContrast(w, 3, combo ? 20 : 0);
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 in %2: %3:1")
                                                  .arg(w->objectName(), dialog->objectName())
                                                  .arg(ratio, 0, 'f', 1)));
            ++boxes;
        }
        dialog->hide();
        // Every dialog must have at least one visible text box or list that was measured.
        QVERIFY(boxes >= 1);
    }
}

QTEST_MAIN(tst_wizard)
#include "tst_wizard.moc"
