// The sort-key dialog: opening from the settings, the matching rule of the key
// lists, the rules a choice must obey, saving, and the load on confirmation.
#include "wizard/BadgeButton.h"
#include "ground/ModMain.h"
#include "sortkeys/MonthLoad.h"
#include "sortkeys/frmDialog3.h"
#include "data/DataFileReader.h"
#include "data/LoadControl.h"
#include "support/TestSeams.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QThread>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <unistd.h>

using namespace ModMain;

namespace {

// The text each list shows. For these editable lists, QComboBox::currentText() returns the line
// edit's text, which need not be one of the entries.
QStringList shownKeys(const frmDialog3 &d)
{
    QStringList out;
    for (QComboBox *c : d.cboSortKey)
        out << c->currentText();
    return out;
}

// The entry each list actually has selected. Comparing this with shownKeys() checks that the shown
// text and the selection agree.
QStringList selectedKeys(const frmDialog3 &d)
{
    QStringList out;
    for (QComboBox *c : d.cboSortKey)
        out << c->itemText(c->currentIndex());
    return out;
}

// optSortKey holds the order buttons in pairs: index 2i is key i+1 ascending and 2i+1 is key i+1
// descending. A pair with both or neither button checked yields a marker string, so the comparison
// makes it visible.
QStringList orders(const frmDialog3 &d)
{
    QStringList out;
    for (int i = 0; i < 4; ++i) {
        // Exactly one button of each pair is on.
        if (d.optSortKey[2 * i]->isChecked() == d.optSortKey[2 * i + 1]->isChecked())
            out << QStringLiteral("both or neither");
        else
            out << (d.optSortKey[2 * i]->isChecked() ? QStringLiteral("ASC") : QStringLiteral("DESC"));
    }
    return out;
}

// Chooses entries from the lists, as with the mouse.
void choose(frmDialog3 &d, const QStringList &keys)
{
    // findText() matches exactly and case-sensitively by default, so keys must be spelled exactly
    // as the entries are. A failing QVERIFY here returns only from this helper; the calling test
    // carries on and fails at its own checks.
    for (int i = 0; i < 4; ++i) {
        const int pos = d.cboSortKey[i]->findText(keys.at(i));
        QVERIFY2(pos >= 0, qPrintable(keys.at(i)));
        d.cboSortKey[i]->setCurrentIndex(pos);
    }
}

QStringList storedSortKeys(const IsolatedSettings &iso)
{
    // Reads the INI file directly, bypassing g_SaveSetting, so the test sees what actually reached
    // disk. The result has eight strings, key then order for keys 1 to 4; an absent value reads as
    // an empty string.
    QSettings raw(iso.file(), QSettings::IniFormat);
    QStringList out;
    for (int n = 1; n <= 4; ++n)
        out << raw.value(QStringLiteral("Sort Keys/Key %1").arg(n)).toString()
            << raw.value(QStringLiteral("Sort Keys/Key %1 Order").arg(n)).toString();
    return out;
}

// A month folder whose data file has every key column; the data folder and
// file point at it. Rows are: meter, field name, file name.
class MonthFile
{
public:
    MonthFile()
    {
        // The three rows are chosen so that different sorts give different orders: meter M2 comes
        // first in the file, the two M1 rows differ in field name, and LSD runs L3, L2, L1.
        QFile f(m_dir.path() + QStringLiteral("/data.txt"));
        // If the open fails, the globals stay unset, so the test fails later at the load instead
        // of here.
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write("Client ID,METER ID,FIELD NAME,FIELD CODE,BATTERY NAME,BATTERY CODE,POOL NAME,POOL CODE,"
                "GROUP NUMBER,Description,SYSTEM CODE,OPERATOR CODE,GL CODE,LSD,Date On,Time On,FILE NAME\r\n"
                "C1,M2,Alpha,F1,B1,BC1,P1,PC1,G1,D1,S1,O1,GL1,L3,2001-09-01,08:00,c1.tif\r\n"
                "C1,M1,Alpha,F1,B1,BC1,P1,PC1,G1,D1,S1,O1,GL1,L2,2001-09-02,08:00,c2.tif\r\n"
                "C1,M1,Beta,F1,B1,BC1,P1,PC1,G1,D1,S1,O1,GL1,L1,2001-09-03,08:00,c3.tif\r\n");
        // The globals point into m_dir, which is removed along with this object. The object must
        // therefore outlive every load that uses them.
        ModMain::gstrDataFolder = m_dir.path() + QLatin1Char('/');
        ModMain::gstrDataFile = QStringLiteral("data.txt");
    }

private:
    QTemporaryDir m_dir;
};

// The image file names of the loaded table, in table order.
QStringList loadedOrder()
{
    QStringList out;
    // Returns an empty list when no table has been loaded.
    if (!ModMain::gudtCharts)
        return out;
    for (int row = 0; row < ModMain::gudtCharts->count(); ++row)
        out << ModMain::gudtCharts->record(row).strFileName;
    return out;
}

// A month big enough to be read in several windows.
class BigMonthFile
{
public:
    BigMonthFile()
    {
        QFile f(m_dir.path() + QStringLiteral("/data.txt"));
        if (!f.open(QIODevice::WriteOnly))
            return;
        // Forty thousand rows, each padded with 60 filler bytes, make the loader call read more
        // than once. The SecondRead gate relies on that second call.
        QByteArray text = "Client ID,METER ID,FIELD NAME,Date On,Time On,FILE NAME,Comments\r\n";
        const QByteArray filler(60, 'x');
        // Meters cycle through 97 values, field names through 13 and days through 28. The image
        // names c0.tif to c39999.tif stay unique.
        for (int row = 0; row < 40000; ++row)
            text += "C1,M" + QByteArray::number(row % 97) + ",F" + QByteArray::number(row % 13) + ",2001-09-"
                    + QByteArray::number(1 + row % 28) + ",08:00,c" + QByteArray::number(row) + ".tif," + filler
                    + "\r\n";
        f.write(text);
        ModMain::gstrDataFolder = m_dir.path() + QLatin1Char('/');
        ModMain::gstrDataFile = QStringLiteral("data.txt");
    }

private:
    QTemporaryDir m_dir;
};

// Holds the loader's reading at one point, once, until the test opens it: so
// that the test acts while the load stands exactly there.
class ReadGate
{
public:
    enum class At { FirstRead, SecondRead, End };
    // All state is static because the hook given to DataFile::setReadFunction is a plain function
    // pointer with no object behind it.
    explicit ReadGate(At at)
    {
        s_at = at;
        s_calls = 0;
        s_armed = true;
        // Draining both semaphores drops any permits an earlier gate left behind, so this gate
        // signals and opens only on its own permits.
        s_reached.acquire(s_reached.available());
        s_open.acquire(s_open.available());
        DataFile::setReadFunction(&read);
    }
    // Disarms and removes the hook, so later loads read straight through even if this gate never
    // fired.
    ~ReadGate()
    {
        s_armed = false;
        DataFile::setReadFunction(nullptr);
    }
    // The load stands at the gate (false after 10 s).
    bool waitReached() { return s_reached.tryAcquire(1, 10000); }
    // Peeks without taking the permit, unlike waitReached(), so a timer can poll it repeatedly.
    bool reached() const { return s_reached.available() > 0; }
    void open() { s_open.release(); }

private:
    // Runs on the loader's thread. FirstRead and SecondRead hold before that call reads anything.
    // End holds after a read that returns 0, meaning end of file. The exchange makes each gate
    // hold at most once.
    static long read(int fd, void *buffer, size_t count)
    {
        const int call = ++s_calls;
        if (((s_at == At::FirstRead && call == 1) || (s_at == At::SecondRead && call == 2)) && s_armed.exchange(false))
            hold();
        const long n = long(::read(fd, buffer, count));
        if (s_at == At::End && n == 0 && s_armed.exchange(false))
            hold();
        return n;
    }
    // Signals the waiting test, then blocks the loader until open() releases a permit.
    static void hold()
    {
        s_reached.release();
        s_open.acquire();
    }
    static inline At s_at = At::FirstRead;
    static inline std::atomic<int> s_calls{0};
    static inline std::atomic<bool> s_armed{false};
    static inline QSemaphore s_reached{0};
    static inline QSemaphore s_open{0};
};

// An absent file reads as an empty array, so before-and-after comparisons work either way.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Focus checks and key clicks need the dialog to be the active window, not merely shown.
void showActive(QDialog &dialog)
{
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
}

} // namespace

class tst_sortkeys : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void opensWithDefaultsAndConfirms();
    void opensFromStoredSettings();
    void matchingRule_data();
    void matchingRule();
    void checkKeys_data();
    void checkKeys();
    void confirmShowsWaitAndLoads();
    void keysInertWhileLoading_data();
    void keysInertWhileLoading();
    void quitChangesNothing_data();
    void quitChangesNothing();
    void formActionProtocol();
    void cancelLeavesEverythingAsItWas_data();
    void cancelLeavesEverythingAsItWas();
    void noModalWindowWhileLoading();
    void keysSavedOffTheWindowThread();
    void failedLoadIsADataError();
};

void tst_sortkeys::init()
{
    resetState();
    gblnDialogOk = true;  // the dialog only ever opens after a confirmed month
}

void tst_sortkeys::opensWithDefaultsAndConfirms()
{
    IsolatedSettings iso;
    SeamRecorder seams;
    MonthFile month;
    frmDialog3 dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("frmDialog3"));
    // Thirteen key entries plus "Nothing".
    QCOMPARE(dialog.cboSortKey[0]->count(), 14);
    QCOMPARE(frmDialog3::keyEntries(),
             (QStringList{"Meter Id", "Field Name", "Field Code", "Battery Name", "Battery Code", "Pool Name",
                          "Pool Code", "Group Number", "Description", "System Code", "Operator Code", "GL Code",
                          "LSD", "Nothing"}));
    QCOMPARE(shownKeys(dialog), (QStringList{"Meter Id", "Nothing", "Nothing", "Nothing"}));
    QCOMPARE(orders(dialog), (QStringList{"ASC", "ASC", "ASC", "ASC"}));
    QVERIFY(!dialog.fraMessage->isVisibleTo(&dialog));

    QSignalSpy finished(&dialog, &QDialog::finished);
    // Image2 acts as the confirm button, and waitForLoad() blocks until the load has ended.
    dialog.Image2->click();
    dialog.waitForLoad();
    QCOMPARE(seams.messageTexts(), QStringList());  // no rule message, and the month loaded
    QVERIFY(!seams.ended());
    // The sort is by meter only. The two M1 rows (c2, c3) come before M2 (c1), and the two M1 rows
    // keep their file order.
    QCOMPARE(loadedOrder(), (QStringList{"c2.tif", "c3.tif", "c1.tif"}));
    QCOMPARE(finished.count(), 1);
    // The settings file holds the entry names as shown. The globals hold upper-case names with
    // "NOTHING", and gintKeyCount is 1 here: the one key that is not Nothing.
    QCOMPARE(storedSortKeys(iso), (QStringList{"Meter Id", "ASC", "Nothing", "ASC", "Nothing", "ASC", "Nothing", "ASC"}));
    QCOMPARE(gstrSortKeys, (std::array<QString, 4>{"METER ID", "NOTHING", "NOTHING", "NOTHING"}));
    QCOMPARE(gstrKeyOrders, (std::array<QString, 4>{"ASC", "ASC", "ASC", "ASC"}));
    QCOMPARE(gintKeyCount, qint16(1));
    QCOMPARE(gblnDialogOk, true);
}

void tst_sortkeys::opensFromStoredSettings()
{
    IsolatedSettings iso;
    SeamRecorder seams;
    g_SaveSetting(QStringLiteral("LSD"), QStringLiteral("SORTKEY1"));
    g_SaveSetting(QStringLiteral("meter id"), QStringLiteral("SORTKEY2"));    // other letter case
    g_SaveSetting(QStringLiteral("Well Name"), QStringLiteral("SORTKEY3"));   // no such entry
    g_SaveSetting(QString(), QStringLiteral("SORTKEY4"));                     // stored empty
    g_SaveSetting(QStringLiteral("DESC"), QStringLiteral("KEYORDER1"));
    g_SaveSetting(QStringLiteral("asc"), QStringLiteral("KEYORDER2"));        // lower case is not "ASC"
    g_SaveSetting(QStringLiteral("ASC"), QStringLiteral("KEYORDER3"));
    // KEYORDER4 not stored: "ASC".

    frmDialog3 dialog;
    // Traced key by key. LSD matches exactly, and "meter id" matches case-insensitively. "Well
    // Name" and the empty value match nothing, so unmatched key n falls back to entry n counting
    // from 0: key 3 gets Battery Name and key 4 gets Battery Code.
    QCOMPARE(shownKeys(dialog), (QStringList{"LSD", "Meter Id", "Battery Name", "Battery Code"}));
    QCOMPARE(selectedKeys(dialog), shownKeys(dialog));
    // The order rule: a missing value gives ASC, and exactly "ASC" gives ASC. Any other stored
    // text, even "asc", gives DESC.
    QCOMPARE(orders(dialog), (QStringList{"DESC", "DESC", "ASC", "ASC"}));
    QVERIFY(seams.messages.isEmpty());
}

void tst_sortkeys::matchingRule_data()
{
    QTest::addColumn<int>("key");  // 1 to 4
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("typed");  // typed into the list's text field, else set as a whole
    QTest::addColumn<QString>("selected");

    // The rows follow the same rule as stored settings: a whole-entry match that ignores case,
    // with no trimming and no prefix match. Anything else gets that key's fallback: key 1 Field
    // Name, key 2 Field Code, key 3 Battery Name, key 4 Battery Code.
    QTest::newRow("other case") << 2 << "pOOL cODE" << false << "Pool Code";
    QTest::newRow("exact") << 3 << "GL Code" << false << "GL Code";
    QTest::newRow("unknown on key 1") << 1 << "Well" << false << "Field Name";
    QTest::newRow("unknown on key 2") << 2 << "Well" << false << "Field Code";
    QTest::newRow("empty on key 3") << 3 << "" << false << "Battery Name";
    QTest::newRow("surrounding blank on key 4") << 4 << " LSD" << false << "Battery Code";
    QTest::newRow("part of an entry on key 4") << 4 << "Met" << false << "Battery Code";
    QTest::newRow("typing a letter") << 2 << "l" << true << "Field Code";
    QTest::newRow("typing over the whole entry") << 1 << "x" << true << "Field Name";
}

void tst_sortkeys::matchingRule()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(bool, typed);
    QFETCH(QString, selected);
    IsolatedSettings iso;
    SeamRecorder seams;
    frmDialog3 dialog;
    QComboBox *combo = dialog.cboSortKey[key - 1];
    if (typed) {
        // Selecting everything first makes the typed text replace the whole entry, as a user
        // typing over it would.
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), text);
    } else {
        combo->lineEdit()->setText(text);
    }
    QCOMPARE(combo->itemText(combo->currentIndex()), selected);
    QCOMPARE(combo->currentText(), selected);
    // Edited text is never added to the list as a new entry.
    QCOMPARE(combo->count(), 14);  // nothing typed is added to the list
}

void tst_sortkeys::checkKeys_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("message");  // "" = passes
    QTest::addColumn<int>("focusKey");
    QTest::addColumn<QStringList>("keysAfter");

    const QString N = QStringLiteral("Nothing");
    const QString M = QStringLiteral("Meter Id");
    // The duplicate message names the earlier key first, and focus then goes to the later key.
    auto dup = [](int m, int n) { return QStringLiteral("SortKey %1 = SortKey %2, please change one!").arg(m).arg(n); };
    const QString key3 = QStringLiteral("The SortKey 3 must be Nothing if SortKey 2 = Nothing!");
    const QString key4 = QStringLiteral("The SortKey 4 must be Nothing if SortKey 2 or 3 = Nothing!");
    const QString meter = QStringLiteral("One Key must be Meter ID");

    // The rows also fix the order in which the rules apply. "First Nothing" wins over the Meter Id
    // rule (all Nothing), a duplicate wins over the gap rules (duplicate before the gap), and a
    // repeated Nothing never counts as a duplicate.
    QTest::newRow("only Meter Id") << QStringList{M, N, N, N} << "" << 0 << QStringList{M, N, N, N};
    QTest::newRow("Meter Id last") << QStringList{"LSD", "Pool Name", "GL Code", M} << "" << 0
                                   << QStringList{"LSD", "Pool Name", "GL Code", M};
    QTest::newRow("1 = 2") << QStringList{M, M, N, N} << dup(1, 2) << 2 << QStringList{M, M, N, N};
    QTest::newRow("1 = 4") << QStringList{M, "LSD", "Pool Code", M} << dup(1, 4) << 4
                           << QStringList{M, "LSD", "Pool Code", M};
    QTest::newRow("2 = 3") << QStringList{M, "Field Name", "Field Name", N} << dup(2, 3) << 3
                           << QStringList{M, "Field Name", "Field Name", N};
    QTest::newRow("2 = 4") << QStringList{M, "LSD", "Pool Name", "LSD"} << dup(2, 4) << 4
                           << QStringList{M, "LSD", "Pool Name", "LSD"};
    QTest::newRow("3 = 4") << QStringList{M, "LSD", "GL Code", "GL Code"} << dup(3, 4) << 4
                           << QStringList{M, "LSD", "GL Code", "GL Code"};
    QTest::newRow("first Nothing") << QStringList{N, M, N, N} << "The First SortKey cannot be Nothing!" << 1
                                   << QStringList{N, M, N, N};
    QTest::newRow("all Nothing") << QStringList{N, N, N, N} << "The First SortKey cannot be Nothing!" << 1
                                 << QStringList{N, N, N, N};
    // The gap rules reset the offending key to Nothing and leave the others as they are. Only
    // these rows have keysAfter differ from keys.
    QTest::newRow("key 3 after Nothing") << QStringList{M, N, "LSD", N} << key3 << 3 << QStringList{M, N, N, N};
    QTest::newRow("key 4 after Nothing in 3") << QStringList{M, "LSD", N, "GL Code"} << key4 << 4
                                              << QStringList{M, "LSD", N, N};
    QTest::newRow("key 4 after Nothing in 2 and 3") << QStringList{M, N, N, "GL Code"} << key4 << 4
                                                    << QStringList{M, N, N, N};
    QTest::newRow("duplicate before the gap") << QStringList{M, N, M, "LSD"} << dup(1, 3) << 3
                                              << QStringList{M, N, M, "LSD"};
    QTest::newRow("no Meter Id") << QStringList{"Field Name", N, N, N} << meter << 1
                                 << QStringList{"Field Name", N, N, N};
    QTest::newRow("no Meter Id, four keys") << QStringList{"Field Name", "LSD", "Pool Name", "GL Code"} << meter << 1
                                            << QStringList{"Field Name", "LSD", "Pool Name", "GL Code"};
}

void tst_sortkeys::checkKeys()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, message);
    QFETCH(int, focusKey);
    QFETCH(QStringList, keysAfter);
    IsolatedSettings iso;
    SeamRecorder seams;
    MonthFile month;
    // A marker value: a rejected choice must leave it at 3, proving nothing was saved.
    gintKeyCount = 3;

    frmDialog3 dialog;
    showActive(dialog);
    choose(dialog, keys);
    // Focus starts on Image3, away from every list, so landing on the offending list proves the
    // dialog moved it there.
    dialog.Image3->setFocus();
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.Image2->click();
    dialog.waitForLoad();

    if (message.isEmpty()) {
        QCOMPARE(seams.messageTexts(), QStringList());
        QVERIFY(!seams.ended());
        QCOMPARE(gudtCharts->count(), 3);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(storedSortKeys(iso).at(0), keys.at(0));
        return;
    }
    QCOMPARE(seams.messageTexts(), QStringList{message});
    QCOMPARE(seams.messages.first().title, QStringLiteral("Pellomir"));
    QCOMPARE(seams.messages.first().icon, Seams::Icon::None);
    QCOMPARE(finished.count(), 0);
    QVERIFY(dialog.isVisible());
    QCOMPARE(shownKeys(dialog), keysAfter);
    QCOMPARE(selectedKeys(dialog), keysAfter);
    QWidget *focus = dialog.focusWidget();
    QComboBox *expected = dialog.cboSortKey[focusKey - 1];
    // An editable QComboBox passes focus on to its line edit, so either widget counts.
    QVERIFY2(focus == expected || focus == expected->lineEdit(),
             qPrintable(focus ? focus->objectName() : QStringLiteral("no focus")));
    // Nothing was saved.
    QVERIFY(!QFile::exists(iso.file()) || storedSortKeys(iso).at(0).isEmpty());
    QCOMPARE(gintKeyCount, qint16(3));
    QVERIFY(!dialog.fraMessage->isVisibleTo(&dialog));
}

void tst_sortkeys::confirmShowsWaitAndLoads()
{
    IsolatedSettings iso;
    SeamRecorder seams;
    QTemporaryDir tmp;
    {
        QFile f(tmp.path() + QStringLiteral("/data.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Client ID,METER ID,FIELD NAME,Date On,Time On,FILE NAME\r\n"
                "C1,M2,Alpha,2001-09-01,08:00,c1.tif\r\n"
                "C1,M1,Alpha,2001-09-02,08:00,c2.tif\r\n"
                "C1,M1,Beta,2001-09-03,08:00,c3.tif\r\n");
    }
    gstrDataFolder = tmp.path() + QLatin1Char('/');
    gstrDataFile = QStringLiteral("data.txt");

    frmDialog3 dialog;
    choose(dialog, {"Meter Id", "Field Name", "Nothing", "Nothing"});
    // optSortKey[3] is the descending button of key 2.
    dialog.optSortKey[3]->setChecked(true);  // key 2 descending

    // While the month loads: the frame with its progress and Cancel, the keys
    // not yet saved, nothing in the shared state changed.
    ReadGate gate(ReadGate::At::FirstRead);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.Image2->click();
    // The gate holds the loader before its first read, so the checks below see the dialog mid-load
    // rather than racing the loader.
    QVERIFY(gate.waitReached());
    QCOMPARE(dialog.loadState(), frmDialog3::LoadState::Loading);
    QVERIFY(dialog.fraMessage->isVisibleTo(&dialog));
    QCOMPARE(dialog.Label2->text(), QStringLiteral("Please Wait!"));
    QCOMPARE(dialog.lblMessage->text(), QStringLiteral("Now Sorting Data File ..."));
    QVERIFY(dialog.prgLoad->isVisibleTo(&dialog));
    QVERIFY(dialog.cmdCancel->isVisibleTo(&dialog) && dialog.cmdCancel->isEnabled());
    QVERIFY(!dialog.Image2->isEnabled() && !dialog.Frame[0]->isEnabled());
    // The shared key order is still unwritten while the load is under way.
    QCOMPARE(gstrKeyOrders[1], QString());
    // No application-wide busy cursor has been set.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);  // the other windows stay usable
    gate.open();
    dialog.waitForLoad();

    // And gone afterwards.
    QVERIFY(!dialog.fraMessage->isVisibleTo(&dialog));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(dialog.prpFormAction(), QStringLiteral("TERMINATE"));
    QCOMPARE(dialog.loadState(), frmDialog3::LoadState::Loaded);
    QVERIFY(dialog.month());
    QCOMPARE(dialog.month()->table, gudtCharts);
    // The group columns are the keys in use, in upper case, without the Nothing keys.
    QCOMPARE(dialog.month()->groupColumns, (QStringList{"METER ID", "FIELD NAME"}));
    QCOMPARE(dialog.month()->dataFolder, gstrDataFolder);
    QCOMPARE(dialog.month()->imagesFolder, gstrDataFolder + QStringLiteral("Images/"));

    QCOMPARE(storedSortKeys(iso), (QStringList{"Meter Id", "ASC", "Field Name", "DESC", "Nothing", "ASC", "Nothing", "ASC"}));
    QCOMPARE(gstrSortKeys, (std::array<QString, 4>{"METER ID", "FIELD NAME", "NOTHING", "NOTHING"}));
    QCOMPARE(gstrKeyOrders, (std::array<QString, 4>{"ASC", "DESC", "ASC", "ASC"}));
    QCOMPARE(gintKeyCount, qint16(2));
    QCOMPARE(gblnDialogOk, true);

    // The loader ran on the keys just saved: meter ascending, then field name
    // descending.
    QCOMPARE(MonthLoad::mstr_KeyOrder(), QStringLiteral("[METER ID] ASC,[FIELD NAME] DESC"));
    QVERIFY(seams.messages.isEmpty());
    QVERIFY(!seams.ended());
    // Meter ascending puts both M1 rows before M2. Within M1, field name descending puts Beta (c3)
    // before Alpha (c2).
    QCOMPARE(loadedOrder(), (QStringList{"c3.tif", "c2.tif", "c1.tif"}));
}

void tst_sortkeys::keysInertWhileLoading_data()
{
    QTest::addColumn<bool>("wheel");
    QTest::newRow("a key press") << false;
    QTest::newRow("a wheel turn") << true;
}

// Input queued before the click reaches the dialog only while it loads: it must
// not change a key between the check and the save.
void tst_sortkeys::keysInertWhileLoading()
{
    QFETCH(bool, wheel);
    IsolatedSettings iso;
    SeamRecorder seams;
    seams.runEventsForReal = true;
    MonthFile month;
    frmDialog3 dialog;
    showActive(dialog);
    choose(dialog, {"LSD", "Meter Id", "Nothing", "Nothing"});
    QComboBox *key1 = dialog.cboSortKey[0];
    // One step down the list from "LSD" is "Nothing".
    if (wheel) {
        const QPoint at = key1->rect().center();
        // An angle delta of -120 is one wheel notch towards the user, which moves the list one
        // step down.
        QCoreApplication::postEvent(key1, new QWheelEvent(at, key1->mapToGlobal(at), QPoint(), QPoint(0, -120),
                                                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
    } else {
        QCoreApplication::postEvent(key1, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    }
    // A space on optSortKey[1] would check key 1's descending button. Both posted events wait in
    // the queue and are delivered only while the load is under way, after the keys were checked.
    QCoreApplication::postEvent(dialog.optSortKey[1], new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier));
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.Image2->click();
    dialog.waitForLoad();

    QCOMPARE(seams.messageTexts(), QStringList());
    QVERIFY(!seams.ended());
    QCOMPARE(finished.count(), 1);
    // Both key 1's entry and its ascending order must survive the queued input.
    QCOMPARE(storedSortKeys(iso), (QStringList{"LSD", "ASC", "Meter Id", "ASC", "Nothing", "ASC", "Nothing", "ASC"}));
    QCOMPARE(gintKeyCount, qint16(2));
    // LSD ascending gives L1 (c3), then L2 (c2), then L3 (c1).
    QCOMPARE(loadedOrder(), (QStringList{"c3.tif", "c2.tif", "c1.tif"}));
}

void tst_sortkeys::quitChangesNothing_data()
{
    QTest::addColumn<bool>("byWindowSystem");
    QTest::newRow("Quit") << false;
    QTest::newRow("window closed") << true;
}

void tst_sortkeys::quitChangesNothing()
{
    QFETCH(bool, byWindowSystem);
    IsolatedSettings iso;
    SeamRecorder seams;
    g_SaveSetting(QStringLiteral("LSD"), QStringLiteral("SORTKEY1"));
    // Captured after the save, so the file exists and its bytes serve as the baseline.
    const QByteArray settingsBefore = [&] {
        QFile f(iso.file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    gstrSortKeys = {"LSD", "METER ID", "NOTHING", "NOTHING"};
    gstrKeyOrders = {"DESC", "ASC", "ASC", "ASC"};
    gintKeyCount = 2;
    const ChartTablePtr table = gudtCharts;

    frmDialog3 dialog;
    showActive(dialog);
    choose(dialog, {"Meter Id", "Pool Name", "Nothing", "Nothing"});
    QSignalSpy finished(&dialog, &QDialog::finished);
    // Escape does not finish this dialog.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(finished.count(), 0);
    if (byWindowSystem)
        dialog.close();
    else
        dialog.Image3->click();

    QCOMPARE(finished.count(), 1);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(gblnDialogOk, false);
    QVERIFY(seams.messages.isEmpty());
    QVERIFY(!seams.ended());
    QFile f(iso.file());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), settingsBefore);
    QCOMPARE(gstrSortKeys, (std::array<QString, 4>{"LSD", "METER ID", "NOTHING", "NOTHING"}));
    QCOMPARE(gstrKeyOrders, (std::array<QString, 4>{"DESC", "ASC", "ASC", "ASC"}));
    QCOMPARE(gintKeyCount, qint16(2));
    // Pointer identity: the very same table object, not merely equal content.
    QCOMPARE(gudtCharts, table);
}

void tst_sortkeys::formActionProtocol()
{
    IsolatedSettings iso;
    SeamRecorder seams;
    frmDialog3 dialog;
    g_SaveSetting(QStringLiteral("Pool Name"), QStringLiteral("SORTKEY1"));

    // Any letter case runs the step; the value is kept as given.
    dialog.setPrpFormAction(QStringLiteral("Initialize"));
    QCOMPARE(dialog.cboSortKey[0]->currentText(), QStringLiteral("Pool Name"));
    QCOMPARE(dialog.prpFormAction(), QStringLiteral("Initialize"));

    // Runs the save step in mixed case, and the globals receive the upper-case name.
    dialog.setPrpFormAction(QStringLiteral("saveKeys"));
    QCOMPARE(gintKeyCount, qint16(1));
    QCOMPARE(gstrSortKeys[0], QStringLiteral("POOL NAME"));

    // A value naming no step runs nothing and is still kept.
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.setPrpFormAction(QStringLiteral("TERMINATE now"));
    QCOMPARE(dialog.prpFormAction(), QStringLiteral("TERMINATE now"));
    QCOMPARE(finished.count(), 0);
    // Any letter case of TERMINATE finishes the dialog.
    dialog.setPrpFormAction(QStringLiteral("terminate"));
    QCOMPARE(finished.count(), 1);
}

void tst_sortkeys::cancelLeavesEverythingAsItWas_data()
{
    QTest::addColumn<ReadGate::At>("at");
    QTest::newRow("before reading") << ReadGate::At::FirstRead;
    QTest::newRow("mid-read") << ReadGate::At::SecondRead;
    QTest::newRow("read, before the sort") << ReadGate::At::End;
}

// Cancel at each point of a load: the stored keys, the shared state and the
// chart table are as they were, and the dialog is back with the keys chosen.
void tst_sortkeys::cancelLeavesEverythingAsItWas()
{
    QFETCH(ReadGate::At, at);
    IsolatedSettings iso;
    SeamRecorder seams;
    BigMonthFile month;
    g_SaveSetting(QStringLiteral("LSD"), QStringLiteral("SORTKEY1"));
    const QByteArray settingsBefore = fileBytes(iso.file());
    gstrSortKeys = {"LSD", "METER ID", "NOTHING", "NOTHING"};
    gstrKeyOrders = {"DESC", "ASC", "ASC", "ASC"};
    gintKeyCount = 2;
    // The test installs an empty table of its own, so identity after the Cancel shows the load did
    // not replace it.
    const ChartTablePtr table = ChartTable::fromRecords({});
    gudtCharts = table;

    frmDialog3 dialog;
    const QStringList chosen{"Meter Id", "Field Name", "Nothing", "Nothing"};
    choose(dialog, chosen);
    dialog.optSortKey[3]->setChecked(true);
    QSignalSpy finished(&dialog, &QDialog::finished);
    {
        // The gate is scoped so its hook is gone before the second confirm below, which then reads
        // the file straight through.
        ReadGate gate(at);
        dialog.Image2->click();
        QVERIFY(gate.waitReached());
        QVERIFY(dialog.loadControl());
        // The click disables Cancel at once while the loader is still held. Opening the gate then
        // lets the loader find the cancellation.
        dialog.cmdCancel->click();
        QVERIFY(!dialog.cmdCancel->isEnabled());
        gate.open();
        dialog.waitForLoad();
    }
    QCOMPARE(dialog.loadState(), frmDialog3::LoadState::Cancelled);
    QCOMPARE(finished.count(), 0);
    QVERIFY(seams.messages.isEmpty());
    QVERIFY(!seams.ended());
    QCOMPARE(fileBytes(iso.file()), settingsBefore);
    QCOMPARE(gstrSortKeys, (std::array<QString, 4>{"LSD", "METER ID", "NOTHING", "NOTHING"}));
    QCOMPARE(gstrKeyOrders, (std::array<QString, 4>{"DESC", "ASC", "ASC", "ASC"}));
    QCOMPARE(gintKeyCount, qint16(2));
    QCOMPARE(gudtCharts, table);
    QVERIFY(!dialog.month());
    QVERIFY(!dialog.fraMessage->isVisibleTo(&dialog));
    QVERIFY(dialog.Image2->isEnabled() && dialog.Image3->isEnabled() && dialog.Frame[0]->isEnabled());
    QCOMPARE(selectedKeys(dialog), chosen);
    QCOMPARE(orders(dialog), (QStringList{"ASC", "DESC", "ASC", "ASC"}));

    // Confirmed again, it loads.
    dialog.Image2->click();
    dialog.waitForLoad();
    QCOMPARE(dialog.loadState(), frmDialog3::LoadState::Loaded);
    QCOMPARE(finished.count(), 1);
    // Every row of the big file loads on the second attempt.
    QCOMPARE(gudtCharts->count(), 40000);
    QCOMPARE(gintKeyCount, qint16(2));
    QCOMPARE(gstrKeyOrders[1], QStringLiteral("DESC"));
}

// Through the program's own modal loop, with another window on screen: while
// the month loads no window is modal, so the other one answers; after a
// Cancel the dialog is modal again.
void tst_sortkeys::noModalWindowWhileLoading()
{
    IsolatedSettings iso;
    SeamRecorder seams;
    MonthFile month;
    QWidget other;
    other.show();
    ReadGate gate(ReadGate::At::FirstRead);
    // rounds counts how often the program shows the dialog modally, and seen records whether a
    // window is modal at each step.
    int rounds = 0;
    QStringList seen;
    seams.onShowModal = [&](QDialog *d) {
        auto *keys = qobject_cast<frmDialog3 *>(d);
        QVERIFY(keys);
        ++rounds;
        // A zero-delay timer fires only once exec() below has started its event loop, so the check
        // sees the dialog already modal.
        QTimer::singleShot(0, keys, [&, keys] {
            seen << QStringLiteral("modal before OK: %1").arg(QGuiApplication::modalWindow() != nullptr);
            keys->Image2_Click();
        });
        // Only the first round cancels; the second round runs its load to the end.
        if (rounds == 1) {
            auto *poll = new QTimer(keys);
            poll->setInterval(5);
            QObject::connect(poll, &QTimer::timeout, keys, [&, keys, poll] {
                // Waits until the loader is held at the gate and the dialog is still on screen.
                if (!gate.reached() || !keys->isVisible())
                    return;
                poll->stop();
                seen << QStringLiteral("modal while loading: %1").arg(QGuiApplication::modalWindow() != nullptr);
                // Cancel is clicked before the gate opens, so the loader meets the cancellation
                // when it resumes. The program then shows the dialog again, which is round 2, and
                // the gate, spent, lets that load through.
                keys->cmdCancel->click();
                gate.open();
            });
            poll->start();
        }
        keys->exec();
    };
    const SortKeyResult result = showSortKeyDialog();
    QCOMPARE(rounds, 2);
    QCOMPARE(seen, (QStringList{"modal before OK: 1", "modal while loading: 0", "modal before OK: 1"}));
    QVERIFY(result.month);
    QCOMPARE(result.month->table, gudtCharts);
    QVERIFY(result.waitScreen);
}

// The keys are written to disk on the load's thread, not the window's: each
// setting is a safe write, slow enough to freeze the window. A Cancel that comes
// once the load has ended and the keys are being saved changes nothing.
void tst_sortkeys::keysSavedOffTheWindowThread()
{
    IsolatedSettings iso;
    SeamRecorder seams;
    MonthFile month;
    QSemaphore reached, open;
    std::atomic<bool> onWindowThread{false};
    std::atomic<bool> first{true};
    QThread *windowThread = QThread::currentThread();
    // The hook is called for each step of a settings write, and only the Read step is watched. The
    // first Read call blocks whichever thread runs it until the test releases open. Every call
    // returns false.
    setSettingsWriteFault([&](SettingsWriteStep step) {
        if (step != SettingsWriteStep::Read)
            return false;
        if (QThread::currentThread() == windowThread)
            onWindowThread = true;
        if (first.exchange(false)) {
            reached.release();
            open.acquire();
        }
        return false;
    });
    frmDialog3 dialog;
    choose(dialog, {"Meter Id", "Field Name", "Nothing", "Nothing"});
    dialog.Image2->click();
    // The save has begun, which here means the load itself is over.
    QVERIFY(reached.tryAcquire(1, 10000));
    // Cancel is disabled once saving begins. QTRY_VERIFY keeps processing events until that change
    // shows up on the window.
    QTRY_VERIFY(!dialog.cmdCancel->isEnabled());
    QCOMPARE(dialog.lblMessage->text(), QStringLiteral("Saving Sorting Key Configuration ..."));
    // A disabled button's click() does nothing, so the slot is called directly to prove it also
    // ignores a Cancel during saving.
    dialog.cmdCancel_Click();
    QCOMPARE(dialog.loadState(), frmDialog3::LoadState::Loading);
    open.release();
    dialog.waitForLoad();
    setSettingsWriteFault(nullptr);
    QCOMPARE(dialog.loadState(), frmDialog3::LoadState::Loaded);
    // No settings read ran on the test's window thread.
    QVERIFY(!onWindowThread);
    QCOMPARE(storedSortKeys(iso), (QStringList{"Meter Id", "ASC", "Field Name", "ASC", "Nothing", "ASC", "Nothing", "ASC"}));
    QCOMPARE(gintKeyCount, qint16(2));
    QCOMPARE(dialog.month()->table, gudtCharts);
}

// A load that fails still ends as "Data Error", with the keys saved.
void tst_sortkeys::failedLoadIsADataError()
{
    IsolatedSettings iso;
    SeamRecorder seams;
    QTemporaryDir tmp;
    gstrDataFolder = tmp.path() + QLatin1Char('/');
    // The folder is a freshly made empty directory, so this file does not exist.
    gstrDataFile = QStringLiteral("missing.txt");
    const ChartTablePtr table = gudtCharts;
    frmDialog3 dialog;
    choose(dialog, {"Meter Id", "LSD", "Nothing", "Nothing"});
    dialog.Image2->click();
    dialog.waitForLoad();
    QCOMPARE(dialog.loadState(), frmDialog3::LoadState::Failed);
    QCOMPARE(seams.messages.size(), 1);
    QCOMPARE(seams.messages[0].text, QStringLiteral("There appears to be a problem with the DataFile!\r\n"
                                                    "Please obtain a new DataFile from Tolvane."));
    QCOMPARE(seams.messages[0].title, QStringLiteral("Data Error"));
    // seams.ended() reports true after the Data Error message.
    QVERIFY(seams.ended());
    QCOMPARE(gudtCharts, table);
    // The keys reached disk even though the load failed.
    QCOMPARE(storedSortKeys(iso).mid(0, 4), (QStringList{"Meter Id", "ASC", "LSD", "ASC"}));
    QCOMPARE(gintKeyCount, qint16(2));
}

QTEST_MAIN(tst_sortkeys)
#include "tst_sortkeys.moc"
