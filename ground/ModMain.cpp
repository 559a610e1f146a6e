#include "ground/ModMain.h"

#include "ground/BoundedFile.h"
#include "ground/Seams.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>

namespace ModMain {

void resetState()
{
    gstrDataFolder.clear();
    gstrDataFile.clear();
    gstrImagesFolder.clear();
    gstrCurFileName.clear();
    gintKeyCount = 0;
    gintZoom = 0;
    gstrSortKeys = {};
    gstrKeyOrders = {};
    gblnNewRoot = false;
    gblnDialogOk = false;
    gudtCharts.reset();
}

SettingKey settingKeyFor(const QString &code)
{
    struct Row {
        const char *code;
        const char *section;
        const char *key;
    };
    static constexpr Row table[] = {
        {"DATAFILE", "Data", "Data File"},
        {"DATAPATH", "Data", "Data Location"},
        {"SORTKEY1", "Sort Keys", "Key 1"},
        {"SORTKEY2", "Sort Keys", "Key 2"},
        {"SORTKEY3", "Sort Keys", "Key 3"},
        {"SORTKEY4", "Sort Keys", "Key 4"},
        {"KEYORDER1", "Sort Keys", "Key 1 Order"},
        {"KEYORDER2", "Sort Keys", "Key 2 Order"},
        {"KEYORDER3", "Sort Keys", "Key 3 Order"},
        {"KEYORDER4", "Sort Keys", "Key 4 Order"},
    };
    const QString upper = code.toUpper();
    for (const Row &row : table) {
        if (upper == QLatin1String(row.code))
            return {QString::fromLatin1(row.section), QString::fromLatin1(row.key)};
    }
    return {};
}

namespace {

QString storePath(const SettingKey &k) { return k.section + QLatin1Char('/') + k.key; }

// The settings file: $XDG_CONFIG_HOME/Pellomir/Pellomir.conf.
QString settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Pellomir/Pellomir.conf");
}

// Our settings file is a few hundred bytes; anything far larger is not ours.
constexpr qint64 kMaxSettingsFileSize = 1 << 20;

// The store can be opened without blocking: no file yet, or a regular file of a
// sane size (through a link or not). A folder, a pipe or a device in its place
// could hang or exhaust the reader, so it counts as damaged.
bool storeOpenable(const QString &path)
{
    const BoundedFile::Error e = BoundedFile::open(path, kMaxSettingsFileSize).error();
    if (e == BoundedFile::Error::CannotOpen)  // not readable by us: judged by its type alone
        return QFileInfo(path).isFile() && QFileInfo(path).size() <= kMaxSettingsFileSize;
    return e == BoundedFile::Error::None || e == BoundedFile::Error::Missing;
}

// Another writer holds the lock only for the moment of its write. A lock left
// behind by a process that died, or one older than a couple of seconds, is
// stale and taken over; the write never waits longer than a moment.
bool lockFree(const QString &path)
{
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(2000);
    if (!lock.tryLock(250))
        return false;
    lock.unlock();
    return true;
}

} // namespace

bool g_SaveSetting(const QString &value, const QString &code)
{
    const SettingKey k = settingKeyFor(code);
    if (!k.isValid())
        return false;
    const QString path = settingsFile();
    if (!storeOpenable(path))
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!lockFree(path))
        return false;
    {
        QSettings store(path, QSettings::IniFormat);
        if (!store.isWritable())
            return false;
        store.setValue(storePath(k), value);
        store.sync();
        if (store.status() == QSettings::AccessError)
            return false;
    }
    // A store that held damaged text reports a format error even when the
    // write went through: read the value back to know.
    QSettings check(path, QSettings::IniFormat);
    const QVariant stored = check.value(storePath(k));
    return stored.typeId() == QMetaType::QString && stored.toString() == value;
}

QString gstr_GetSetting(const QString &defaultValue, const QString &code)
{
    const SettingKey k = settingKeyFor(code);
    if (!k.isValid())
        return QString();
    const QString path = settingsFile();
    // A store that cannot be read, or a value that is not text, counts as
    // nothing stored: the caller gets its default rather than a blank.
    if (!storeOpenable(path))
        return defaultValue;
    QSettings store(path, QSettings::IniFormat);
    if (store.status() != QSettings::NoError)
        return defaultValue;
    const QVariant v = store.value(storePath(k));
    if (!v.isValid() || v.typeId() != QMetaType::QString)
        return defaultValue;
    return v.toString();
}

} // namespace ModMain

namespace modDisplay {
void g_GetScreenSize(qint32 &width, qint32 &height)
{
    const QSize s = Seams::screenSize();
    width = s.width();
    height = s.height();
}
} // namespace modDisplay
