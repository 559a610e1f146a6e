/*
 * Tests the ModMain settings store. Setting codes map, in any letter case, to a section and key;
 * values survive a round trip exactly, and defaults, unknown codes and writes the store cannot
 * make each have their own case. A separate test checks that resetState clears the shared state.
 * Each settings test uses IsolatedSettings to work on a private settings file.
 */
#include "app/ModMain.h"
#include "support/TestSeams.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

using namespace ModMain;

class tst_settings : public QObject
{
    Q_OBJECT
private slots:
    void mapping_data();
    void mapping();
    void roundTripAnyCase();
    void defaultsAndStoredEmpty();
    void unknownCode();
    void refusedWrite();
    void stateReset();
};

void tst_settings::mapping_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    // Codes match in any letter case ("datapath", "SortKey1"), but a leading space makes "
    // DATAPATH" unknown, as is SORTKEY5, one past the four keys.
    QTest::newRow("DATAFILE") << "DATAFILE" << "Data" << "Data File";
    QTest::newRow("DATAPATH") << "datapath" << "Data" << "Data Location";
    QTest::newRow("SORTKEY1") << "SortKey1" << "Sort Keys" << "Key 1";
    QTest::newRow("SORTKEY4") << "SORTKEY4" << "Sort Keys" << "Key 4";
    QTest::newRow("KEYORDER2") << "keyorder2" << "Sort Keys" << "Key 2 Order";
    QTest::newRow("KEYORDER4") << "KEYORDER4" << "Sort Keys" << "Key 4 Order";
    QTest::newRow("unknown") << "SORTKEY5" << "" << "";
    QTest::newRow("padded") << " DATAPATH" << "" << "";
}

void tst_settings::mapping()
{
    QFETCH(QString, code);
    QFETCH(QString, section);
    QFETCH(QString, key);
    const SettingKey k = settingKeyFor(code);
    QCOMPARE(k.section, section);
    QCOMPARE(k.key, key);
}

void tst_settings::roundTripAnyCase()
{
    IsolatedSettings iso;
    QVERIFY(g_SaveSetting(QStringLiteral("/data/root/"), QStringLiteral("DATAPATH")));
    QCOMPARE(gstr_GetSetting(QString(), QStringLiteral("datapath")), QStringLiteral("/data/root/"));
    // Stored where the table says, in the program's own settings file.
    QSettings raw(iso.file(), QSettings::IniFormat);
    QCOMPARE(raw.value(QStringLiteral("Data/Data Location")).toString(), QStringLiteral("/data/root/"));
    // Values are kept exactly: spaces and case.
    QVERIFY(g_SaveSetting(QStringLiteral("  Meter Id "), QStringLiteral("sortkey1")));
    // The leading and trailing spaces of "  Meter Id " come back as stored, and the default "x" is
    // ignored.
    QCOMPARE(gstr_GetSetting(QStringLiteral("x"), QStringLiteral("SORTKEY1")), QStringLiteral("  Meter Id "));
}

void tst_settings::defaultsAndStoredEmpty()
{
    IsolatedSettings iso;
    QCOMPARE(gstr_GetSetting(QStringLiteral("Nothing"), QStringLiteral("SORTKEY2")), QStringLiteral("Nothing"));
    // A stored empty value is read back as empty, not replaced by the default.
    QVERIFY(g_SaveSetting(QString(), QStringLiteral("DATAPATH")));
    const QString stored = gstr_GetSetting(QStringLiteral("default"), QStringLiteral("DATAPATH"));
    QVERIFY(stored.isEmpty());
}

void tst_settings::unknownCode()
{
    IsolatedSettings iso;
    QVERIFY(!g_SaveSetting(QStringLiteral("v"), QStringLiteral("SORTKY1")));
    // For an unknown code the read gives an empty string rather than the default, and the refused
    // write creates no file.
    QCOMPARE(gstr_GetSetting(QStringLiteral("default"), QStringLiteral("SORTKY1")), QString());
    QVERIFY(!QFile::exists(iso.file()));
}

void tst_settings::refusedWrite()
{
    IsolatedSettings iso;
    // A directory where the settings file belongs: the store cannot write.
    QVERIFY(QDir().mkpath(iso.file()));
    // The failed write returns false, and the read then falls back to its default "d".
    QVERIFY(!g_SaveSetting(QStringLiteral("/x/"), QStringLiteral("DATAPATH")));
    QCOMPARE(gstr_GetSetting(QStringLiteral("d"), QStringLiteral("DATAPATH")), QStringLiteral("d"));
}

// No IsolatedSettings here: resetState works on the in-memory state only.
void tst_settings::stateReset()
{
    gstrDataFolder = QStringLiteral("/x/");
    gintZoom = 42;
    gstrSortKeys[0] = QStringLiteral("METER ID");
    gblnNewRoot = true;
    resetState();
    QVERIFY(gstrDataFolder.isEmpty());
    QCOMPARE(gintZoom, qint16(0));
    QVERIFY(gstrSortKeys[0].isEmpty());
    QVERIFY(!gblnNewRoot);
    // After the reset gudtCharts is not null but an empty table.
    QVERIFY(gudtCharts && gudtCharts->isEmpty());
}

QTEST_GUILESS_MAIN(tst_settings)
#include "tst_settings.moc"
