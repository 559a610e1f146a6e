#include "ground/ModMain.h"

#include "ground/BoundedFile.h"
#include "ground/Log.h"
#include "ground/Seams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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

SettingsWriteFault &writeFault()
{
    static SettingsWriteFault fault;
    return fault;
}

bool faultAt(SettingsWriteStep step) { return writeFault() && writeFault()(step); }

// A fresh name beside target, on the same file system, so a rename can replace it.
QString siblingName(const QString &target)
{
    return target + QStringLiteral(".new-")
           + QString::number(QRandomGenerator::global()->generate64(), 36);
}

// Flushes a file (or folder) to the disk.
bool syncToDisk(const QString &name)
{
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

// Gives the new file the old one's permissions and a modification time later
// than the old one's by at least a millisecond, so that no reader takes the new
// file for the old one it read before.
bool takeOverFrom(const QString &name, const struct stat *old)
{
    if (!old)
        return true;
    if (::chmod(QFile::encodeName(name).constData(), old->st_mode & 07777) != 0)
        return false;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 oldMs = qint64(old->st_mtim.tv_sec) * 1000 + old->st_mtim.tv_nsec / 1000000;
    const qint64 nowMs = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    const qint64 ms = std::max(nowMs, oldMs + 1);
    struct timespec times[2];
    times[0].tv_sec = ms / 1000;
    times[0].tv_nsec = (ms % 1000) * 1000000;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(name).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

using Values = QMap<QString, QVariant>;

Values valuesOf(const QSettings &store)
{
    Values out;
    for (const QString &key : store.allKeys())
        out.insert(key, store.value(key));
    return out;
}

// The new text: every value of the old file plus the new one, written by the
// settings format into a file of its own (named `draft`). The values the result
// must hold come back in `expected`.
bool draftWith(const QString &draft, const QString &oldFile, const QString &key, const QString &value,
               Values &expected)
{
    if (faultAt(SettingsWriteStep::Read))
        return false;
    if (!oldFile.isEmpty()) {
        const QSettings old(oldFile, QSettings::IniFormat);
        if (old.status() == QSettings::AccessError)
            return false;
        expected = valuesOf(old);
    }
    expected.insert(key, value);
    QSettings store(draft, QSettings::IniFormat);
    // The draft is ours alone: written in place, without a lock or a copy of
    // its own, so the write needs no more room than the text.
    store.setAtomicSyncRequired(false);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        store.setValue(it.key(), it.value());
    store.sync();
    return store.status() != QSettings::AccessError && !faultAt(SettingsWriteStep::Write);
}

// Reads the draft afresh, under a name the settings format has never seen (so
// nothing it remembers stands in for the disk), and checks every value.
bool draftHolds(const QString &name, const Values &expected)
{
    if (faultAt(SettingsWriteStep::Verify))
        return false;
    QSettings check(name, QSettings::IniFormat);
    if (check.status() == QSettings::AccessError)
        return false;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (check.value(it.key()) != it.value())
            return false;
    }
    return true;
}

} // namespace

void setSettingsWriteFault(SettingsWriteFault fault) { writeFault() = std::move(fault); }

// The old file is never written: the new text is made in a draft beside it,
// checked, flushed to the disk and renamed over the old file in one step. A
// failure anywhere (a full disk, a refused write) leaves the old file as it was.
bool g_SaveSetting(const QString &value, const QString &code) { return g_SaveValue(settingKeyFor(code), value); }

bool g_SaveValue(const SettingKey &k, const QString &value)
{
    if (!k.isValid())
        return false;
    const QString path = settingsFile();
    if (!storeOpenable(path))
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!lockFree(path))
        return false;

    // Through a link the file it points to is replaced, and the link stays.
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.canonicalFilePath() : path;
    if (target.isEmpty())
        return false;
    struct stat oldStat {};
    const bool hadFile = ::stat(QFile::encodeName(target).constData(), &oldStat) == 0;

    const QString draft = siblingName(target);
    const QString checked = siblingName(target);
    Values expected;
    const char *step = "write the draft";
    bool ok = draftWith(draft, hadFile ? target : QString(), storePath(k), value, expected);
    ok = ok && (step = "rename the draft", ::rename(QFile::encodeName(draft).constData(), QFile::encodeName(checked).constData()) == 0);
    ok = ok && (step = "read the draft back", draftHolds(checked, expected));
    ok = ok && (step = "sync the draft", takeOverFrom(checked, hadFile ? &oldStat : nullptr) && syncToDisk(checked));
    ok = ok && (step = "replace the store", !faultAt(SettingsWriteStep::Commit)
         && ::rename(QFile::encodeName(checked).constData(), QFile::encodeName(target).constData()) == 0);
    if (!ok) {
        qCWarning(lcSettings).noquote() << "settings write of" << code << "failed at:" << step;
        QFile::remove(draft);
        QFile::remove(checked);
        return false;
    }
    syncToDisk(QFileInfo(target).absolutePath());
    return true;
}

QString gstr_GetSetting(const QString &defaultValue, const QString &code)
{
    const SettingKey k = settingKeyFor(code);
    if (!k.isValid())
        return QString();
    return gstr_GetValue(k, defaultValue);
}

QString gstr_GetValue(const SettingKey &k, const QString &defaultValue)
{
    if (!k.isValid())
        return defaultValue;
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
