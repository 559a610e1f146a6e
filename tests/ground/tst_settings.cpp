#include "ground/ModMain.h"
#include "support/TestSeams.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QtTest>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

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
    void damagedStore_data();
    void damagedStore();
    void failedWriteKeepsTheFile_data();
    void failedWriteKeepsTheFile();
    void fullDiskKeepsTheFile();
    void entrySpliced_data();
    void entrySpliced();
    void foreignLineKept();
    void twoInstancesLoseNothing();
    void stateReset();
};

void tst_settings::mapping_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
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
    QCOMPARE(gstr_GetSetting(QStringLiteral("x"), QStringLiteral("SORTKEY1")), QStringLiteral("  Meter Id "));
}

void tst_settings::defaultsAndStoredEmpty()
{
    IsolatedSettings iso;
    QCOMPARE(gstr_GetSetting(QStringLiteral("Nothing"), QStringLiteral("SORTKEY2")), QStringLiteral("Nothing"));
    QVERIFY(g_SaveSetting(QString(), QStringLiteral("DATAPATH")));
    const QString stored = gstr_GetSetting(QStringLiteral("default"), QStringLiteral("DATAPATH"));
    QVERIFY(stored.isEmpty());
}

void tst_settings::unknownCode()
{
    IsolatedSettings iso;
    QVERIFY(!g_SaveSetting(QStringLiteral("v"), QStringLiteral("SORTKY1")));
    QCOMPARE(gstr_GetSetting(QStringLiteral("default"), QStringLiteral("SORTKY1")), QString());
    QVERIFY(!QFile::exists(iso.file()));
}

void tst_settings::refusedWrite()
{
    IsolatedSettings iso;
    // A directory where the settings file belongs: the store cannot write.
    QVERIFY(QDir().mkpath(iso.file()));
    QVERIFY(!g_SaveSetting(QStringLiteral("/x/"), QStringLiteral("DATAPATH")));
    QCOMPARE(gstr_GetSetting(QStringLiteral("d"), QStringLiteral("DATAPATH")), QStringLiteral("d"));
}

enum class Damage { RandomBytes, Directory, Pipe, LinkToDevice, LinkToFile, StaleLock, HeldLock };
Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(ModMain::SettingsWriteStep)

void tst_settings::damagedStore_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<bool>("writable");
    QTest::newRow("random bytes") << Damage::RandomBytes << true;
    QTest::newRow("directory") << Damage::Directory << false;
    QTest::newRow("pipe") << Damage::Pipe << false;
    QTest::newRow("link to a pipe") << Damage::LinkToDevice << false;
    QTest::newRow("link to a file") << Damage::LinkToFile << true;
    QTest::newRow("stale lock") << Damage::StaleLock << true;
    // Held by a writer we cannot see: the write gives up after a moment instead
    // of waiting for the lock to age.
    QTest::newRow("lock held elsewhere") << Damage::HeldLock << false;
}

// A damaged store never blocks or crashes: each value reads as its default, and
// a write either goes through (and reads back) or reports false.
void tst_settings::damagedStore()
{
    QFETCH(Damage, damage);
    QFETCH(bool, writable);
    IsolatedSettings iso;
    const QString file = iso.file();
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    int heldLock = -1;
    const auto release = qScopeGuard([&] {
        if (heldLock >= 0)
            ::close(heldLock);
    });
    switch (damage) {
    case Damage::RandomBytes: {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray junk;
        for (int i = 0; i < 4096; ++i)
            junk.append(char((i * 7919 + 13) % 251));
        f.write(junk);
        break;
    }
    case Damage::Directory:
        QVERIFY(QDir().mkpath(file));
        break;
    case Damage::Pipe:
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        break;
    case Damage::LinkToDevice: {
        // A link to something that is not a file (a pipe of our own, so that a
        // write through the link could harm nothing outside the test).
        const QString pipe = iso.path() + QStringLiteral("/pipe");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QVERIFY(QFile::link(pipe, file));
        break;
    }
    case Damage::LinkToFile: {
        const QString real = iso.path() + QStringLiteral("/elsewhere.conf");
        QFile f(real);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Sort%20Keys]\nKey%202=LSD\n");
        f.close();
        QVERIFY(QFile::link(real, file));
        break;
    }
    case Damage::HeldLock: {
        // Another writer in the middle of its save holds the lock.
        heldLock = ::open(QFile::encodeName(file + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT, 0600);
        QVERIFY(heldLock >= 0);
        QCOMPARE(::flock(heldLock, LOCK_EX), 0);
        break;
    }
    case Damage::StaleLock: {
        // Left by a writer on another machine an hour ago.
        QFile f(file + QStringLiteral(".lock"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("1\nelsewhere\nPellomir\n");
        f.close();
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        break;
    }
    }
    const QString expectedKey2 = damage == Damage::LinkToFile ? QStringLiteral("LSD") : QStringLiteral("Nothing");
    QCOMPARE(gstr_GetSetting(QStringLiteral("Nothing"), QStringLiteral("SORTKEY2")), expectedKey2);
    QCOMPARE(gstr_GetSetting(QStringLiteral("Meter Id"), QStringLiteral("SORTKEY1")), QStringLiteral("Meter Id"));
    QCOMPARE(g_SaveSetting(QStringLiteral("DESC"), QStringLiteral("KEYORDER1")), writable);
    QCOMPARE(gstr_GetSetting(QStringLiteral("ASC"), QStringLiteral("KEYORDER1")),
             writable ? QStringLiteral("DESC") : QStringLiteral("ASC"));
}

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// The data root and the four keys as a user has stored them.
void storeKnownSettings()
{
    QVERIFY(g_SaveSetting(QStringLiteral("/data/root/"), QStringLiteral("DATAPATH")));
    const QStringList keys{"Meter Id", "Field Name", "LSD", "Nothing"};
    for (int n = 1; n <= 4; ++n) {
        QVERIFY(g_SaveSetting(keys.at(n - 1), QStringLiteral("SORTKEY%1").arg(n)));
        QVERIFY(g_SaveSetting(QStringLiteral("DESC"), QStringLiteral("KEYORDER%1").arg(n)));
    }
}

void verifyKnownSettings()
{
    QCOMPARE(gstr_GetSetting(QString(), QStringLiteral("DATAPATH")), QStringLiteral("/data/root/"));
    QCOMPARE(gstr_GetSetting(QString(), QStringLiteral("SORTKEY1")), QStringLiteral("Meter Id"));
    QCOMPARE(gstr_GetSetting(QString(), QStringLiteral("SORTKEY3")), QStringLiteral("LSD"));
    QCOMPARE(gstr_GetSetting(QString(), QStringLiteral("KEYORDER4")), QStringLiteral("DESC"));
}

// Only the settings file and its lock file remain.
QStringList leftOver(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeOne(QStringLiteral("Pellomir.conf.lock"));
    return names;
}

} // namespace

void tst_settings::failedWriteKeepsTheFile_data()
{
    QTest::addColumn<SettingsWriteStep>("step");
    QTest::newRow("reading the old values") << SettingsWriteStep::Read;
    QTest::newRow("writing the new value") << SettingsWriteStep::Write;
    QTest::newRow("reading it back") << SettingsWriteStep::Verify;
    QTest::newRow("replacing the old file") << SettingsWriteStep::Commit;
}

// A write that fails at any step reports false and leaves the file as it was,
// byte for byte, with nothing of the attempt left beside it.
void tst_settings::failedWriteKeepsTheFile()
{
    QFETCH(SettingsWriteStep, step);
    IsolatedSettings iso;
    storeKnownSettings();
    if (QTest::currentTestFailed())
        return;
    const QByteArray before = fileBytes(iso.file());
    const QString folder = QFileInfo(iso.file()).absolutePath();

    setSettingsWriteFault([step](SettingsWriteStep at) { return at == step; });
    const bool saved = g_SaveSetting(QStringLiteral("/new/root/"), QStringLiteral("DATAPATH"));
    setSettingsWriteFault({});

    QVERIFY(!saved);
    QCOMPARE(fileBytes(iso.file()), before);
    QCOMPARE(leftOver(folder), QStringList{"Pellomir.conf"});
    verifyKnownSettings();
    // And the next write goes through.
    QVERIFY(g_SaveSetting(QStringLiteral("/new/root/"), QStringLiteral("DATAPATH")));
    QCOMPARE(gstr_GetSetting(QString(), QStringLiteral("DATAPATH")), QStringLiteral("/new/root/"));
    QCOMPARE(gstr_GetSetting(QString(), QStringLiteral("SORTKEY3")), QStringLiteral("LSD"));
}

// On a real full disk (a 16 KiB memory file system, which needs root to mount):
// with any number of free pages a write either goes through whole or fails and
// leaves the file byte for byte; nothing stored before is ever lost.
void tst_settings::fullDiskKeepsTheFile()
{
    QTemporaryDir mountPoint;
    QVERIFY(mountPoint.isValid());
    const QByteArray where = QFile::encodeName(mountPoint.path());
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=16k,mode=0700") != 0)
        QSKIP("mounting a small file system is not permitted here");
    const auto unmount = qScopeGuard([&] { ::umount2(where.constData(), MNT_DETACH); });

    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", where);
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", previous); });
    const QString file = mountPoint.path() + QStringLiteral("/Pellomir/Pellomir.conf");
    storeKnownSettings();
    if (QTest::currentTestFailed())
        return;

    // Fill the disk, then free one page more on every round.
    const QString fillerName = mountPoint.path() + QStringLiteral("/filler");
    const int filler = ::open(QFile::encodeName(fillerName).constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(filler >= 0);
    const QByteArray page(4096, 'x');
    while (::write(filler, page.constData(), size_t(page.size())) == page.size()) {
    }
    QCOMPARE(errno, ENOSPC);
    const off_t full = ::lseek(filler, 0, SEEK_END) / 4096 * 4096;

    bool wentThrough = false;
    for (int freePages = 0; freePages <= 3 && !wentThrough; ++freePages) {
        QCOMPARE(::ftruncate(filler, full - off_t(freePages) * 4096), 0);
        const QByteArray before = fileBytes(file);
        const QString value = QStringLiteral("/new/root/%1/").arg(freePages);
        wentThrough = g_SaveSetting(value, QStringLiteral("SORTKEY2"));
        if (wentThrough) {
            QCOMPARE(gstr_GetSetting(QString(), QStringLiteral("SORTKEY2")), value);
        } else {
            QCOMPARE(fileBytes(file), before);
            QCOMPARE(gstr_GetSetting(QString(), QStringLiteral("SORTKEY2")), QStringLiteral("Field Name"));
        }
        verifyKnownSettings();
        QCOMPARE(leftOver(QFileInfo(file).absolutePath()), QStringList{"Pellomir.conf"});
    }
    ::close(filler);
    // With room enough the write goes through.
    QVERIFY(wentThrough);
}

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
    QVERIFY(!gudtCharts); // no month loaded
}

void tst_settings::entrySpliced_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("empty file") << QByteArray() << QByteArray("[Sort%20Keys]\nKey%201=LSD\n");
    QTest::newRow("replaced in place, the rest kept")
        << QByteArray("[Data]\nx=1\n[Sort%20Keys]\nKey%201=Old\r\nKey%202=X\n; note\n")
        << QByteArray("[Data]\nx=1\n[Sort%20Keys]\nKey%201=LSD\r\nKey%202=X\n; note\n");
    QTest::newRow("added at the end of its section")
        << QByteArray("[Sort%20Keys]\nKey%202=X\n\n[Data]\ny=2")
        << QByteArray("[Sort%20Keys]\nKey%202=X\nKey%201=LSD\n\n[Data]\ny=2\n");
    QTest::newRow("new section after the others")
        << QByteArray("[Data]\ny=2\n") << QByteArray("[Data]\ny=2\n\n[Sort%20Keys]\nKey%201=LSD\n");
    QTest::newRow("a later copy of the key goes")
        << QByteArray("[Sort%20Keys]\nKey%201=A\nKey%201=B\n") << QByteArray("[Sort%20Keys]\nKey%201=LSD\n");
    QTest::newRow("same key in another section stays")
        << QByteArray("[Other]\nKey%201=A\n") << QByteArray("[Other]\nKey%201=A\n\n[Sort%20Keys]\nKey%201=LSD\n");
    QTest::newRow("unreadable bytes kept")
        << QByteArray("[General]\nk=,\0\n\xff\xfe\n", 18)
        << QByteArray("[General]\nk=,\0\n\xff\xfe\n\n[Sort%20Keys]\nKey%201=LSD\n", 45);
}

void tst_settings::entrySpliced()
{
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, expected);
    QCOMPARE(settingsWithEntry(old, "[Sort%20Keys]", "Key%201=LSD"), expected);
}

// A line another program left that the settings format cannot read is kept as
// it is, and every save of ours still goes through.
void tst_settings::foreignLineKept()
{
    IsolatedSettings iso;
    QVERIFY(QDir().mkpath(QFileInfo(iso.file()).absolutePath()));
    const QByteArray foreign("k=,\0\n", 6);
    {
        QFile f(iso.file());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(foreign);
    }
    storeKnownSettings();
    if (QTest::currentTestFailed())
        return;
    verifyKnownSettings();
    QVERIFY(g_SaveSetting(QStringLiteral("/later/"), QStringLiteral("DATAPATH")));
    QCOMPARE(gstr_GetSetting(QString(), QStringLiteral("DATAPATH")), QStringLiteral("/later/"));
    QVERIFY(fileBytes(iso.file()).startsWith(foreign));
}

namespace {
// The keys each of two processes saves, round after round.
const QStringList kCodesOf[2] = {{"SORTKEY1", "SORTKEY2", "SORTKEY3", "SORTKEY4", "DATAPATH"},
                                 {"KEYORDER1", "KEYORDER2", "KEYORDER3", "KEYORDER4", "DATAFILE"}};
constexpr int kRounds = 25;

// One of the two processes: after each save every value it saved before still
// reads back. Exit status 1 names a lost value.
int saveInterleaved(int which)
{
    const QStringList &codes = kCodesOf[which];
    for (int round = 0; round < kRounds; ++round) {
        for (qsizetype i = 0; i < codes.size(); ++i) {
            if (!g_SaveSetting(QString::number(round), codes[i])) {
                fprintf(stderr, "save of %s failed\n", qPrintable(codes[i]));
                return 1;
            }
            for (qsizetype j = 0; j < codes.size(); ++j) {
                const QString expected = QString::number(j <= i ? round : round - 1);
                if ((round > 0 || j <= i) && gstr_GetSetting(QString(), codes[j]) != expected) {
                    fprintf(stderr, "%s lost: %s\n", qPrintable(codes[j]), qPrintable(gstr_GetSetting(QString(), codes[j])));
                    return 1;
                }
            }
        }
    }
    return 0;
}
} // namespace

// Two instances saving different keys at the same time: every save of each
// holds, and the file ends with the last value of every key.
void tst_settings::twoInstancesLoseNothing()
{
    IsolatedSettings iso;
    QProcess writers[2];
    for (int w = 0; w < 2; ++w) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), iso.path());
        writers[w].setProcessEnvironment(env);
        writers[w].setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writers[w].start(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--save-interleaved"), QString::number(w)});
    }
    for (QProcess &p : writers) {
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }
    for (const QStringList &codes : kCodesOf)
        for (const QString &code : codes)
            QCOMPARE(gstr_GetSetting(QString(), code), QString::number(kRounds - 1));
    QCOMPARE(leftOver(QFileInfo(iso.file()).absolutePath()), QStringList{"Pellomir.conf"});
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--save-interleaved") == 0)
        return saveInterleaved(QByteArray(argv[2]).toInt());
    tst_settings test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settings.moc"
