// Help → Keyboard Shortcuts lists every command of the menus with the keys its
// action has, and Ctrl+Q exits.
#include "mainwnd/ShortcutsDialog.h"
#include "mainwnd/frmMain.h"
#include "ground/ModMain.h"
#include "ground/WindowRefs.h"
#include "support/TestSeams.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QtTest>

class tst_shortcuts : public QObject
{
    Q_OBJECT
private slots:
    void init() { ModMain::resetState(); ModMain::resetWindowRefs(); }
    void listsEveryCommandWithItsKeys();
    void followsTheActions();
    void exitAndMnemonics();
};

void tst_shortcuts::listsEveryCommandWithItsKeys()
{
    IsolatedSettings settings;
    SeamRecorder seams;
    frmMain main;
    // The dialog is built from the main window's menu bar. Its table holds the command in column 0
    // and its keys in column 1.
    ShortcutsDialog dialog(main.menuBar());
    // Every menu action with keys is a row, with exactly those keys.
    QHash<QString, QString> byCommand;
    // Rows are keyed by command text; a repeated command name would keep only its last row.
    for (int r = 0; r < dialog.table->rowCount(); ++r)
        byCommand.insert(dialog.table->item(r, 0)->text(), dialog.table->item(r, 1)->text());
    int withKeys = 0;
    for (QAction *top : main.menuBar()->actions()) {
        for (QAction *a : top->menu()->actions()) {
            // Separators, submenu entries and actions with no keys are not checked here.
            if (a->isSeparator() || a->menu() || a->shortcuts().isEmpty())
                continue;
            ++withKeys;
            // The name is the menu title, " › ", then the item text, with every '&' removed; for
            // example "&File" and "E&xit" give "File › Exit".
            QString name = top->text() + " › " + a->text();
            name.remove('&');
            QVERIFY2(byCommand.contains(name), qPrintable(name));
            QStringList keys;
            for (const QKeySequence &k : a->shortcuts())
                keys << k.toString(QKeySequence::NativeText);
            // An action with several keys shows them as native text, in the action's order, joined
            // by ", ".
            QCOMPARE(byCommand.value(name), keys.join(", "));
        }
    }
    // At least five must be checked, so menus without keys cannot make the loop pass with nothing
    // checked.
    QVERIFY(withKeys >= 5);
    QCOMPARE(byCommand.value("File › Exit"), QKeySequence(Qt::CTRL | Qt::Key_Q).toString(QKeySequence::NativeText));
    QVERIFY(byCommand.contains("Help › About"));
    QVERIFY(!byCommand.contains("File › Recent Months"));
}

void tst_shortcuts::followsTheActions()
{
    IsolatedSettings settings;
    SeamRecorder seams;
    frmMain main;
    // F1 is set after the window is built; rowsFor reads the action as it is now, so rows follow
    // the current shortcuts.
    main.mnuHelpAbout->setShortcut(QKeySequence(Qt::Key_F1));
    const QList<ShortcutsDialog::Row> rows = ShortcutsDialog::rowsFor(main.menuBar());
    const auto about = std::find_if(rows.begin(), rows.end(), [](const auto &r) { return r.command == "Help › About"; });
    QVERIFY(about != rows.end());
    QCOMPARE(about->keys, QString("F1"));
    // From the menu: the dialog opens modally.
    main.mnuHelpShortcuts->trigger();
    // QTRY_COMPARE keeps polling until the modal record appears.
    QTRY_COMPARE(seams.modalShown, QStringList{"frmShortcuts"});
}

void tst_shortcuts::exitAndMnemonics()
{
    IsolatedSettings settings;
    SeamRecorder seams;
    auto *main = new frmMain;
    // WA_DeleteOnClose makes the exit delete the window, which the QPointer then reads as null.
    main->setAttribute(Qt::WA_DeleteOnClose);
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QPointer<frmMain> alive = main;
    // Every item of the File and Help menus has a mnemonic, and no two in a menu share one.
    for (QMenu *menu : {main->mnuFile, main->mnuHelp}) {
        QSet<QChar> letters;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            // The mnemonic is the character after the first '&'; the text must not end on that
            // '&'.
            const qsizetype amp = a->text().indexOf('&');
            QVERIFY2(amp >= 0 && amp + 1 < a->text().size(), qPrintable(a->text()));
            // The letter is lowercased, so 'X' and 'x' count as the same mnemonic.
            const QChar letter = a->text().at(amp + 1).toLower();
            QVERIFY2(!letters.contains(letter), qPrintable(a->text()));
            letters.insert(letter);
        }
    }
    // The window is activated first so the Ctrl+Q click reaches its shortcuts.
    main->activateWindow();
    QTest::keyClick(main, Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!alive);
    // The program's end must run exactly once.
    QCOMPARE(seams.endCount, 1);
}

QTEST_MAIN(tst_shortcuts)
#include "tst_shortcuts.moc"
