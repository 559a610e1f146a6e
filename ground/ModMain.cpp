#include "ground/ModMain.h"

#include "ground/BoundedFile.h"
#include "ground/Log.h"
#include "ground/SafeWrite.h"
#include "ground/Seams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

// Held across a whole save (read, draft, rename), so that two instances saving
// at once each build on the other's result. An flock on a file beside the
// settings, which stays there: the system lets the lock go when its holder
// dies, so no lock is ever stale, and waiters are woken in turn. The wait runs
// on a thread of its own so that a holder that never lets go costs a save, not
// the window: after a couple of seconds the save gives up, and the waiting
// thread lets the lock go as soon as it gets it.
class SettingsLock
{
public:
    explicit SettingsLock(const QString &settingsPath)
    {
        const int fd = ::open(QFile::encodeName(settingsPath + QStringLiteral(".lock")).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return;
        }
        auto wait = std::make_shared<Wait>();
        wait->fd = fd;
        std::thread([wait] {
            const bool locked = ::flock(wait->fd, LOCK_EX) == 0;
            std::lock_guard<std::mutex> guard(wait->mutex);
            wait->done = true;
            wait->locked = locked;
            if (wait->abandoned || !locked)
                ::close(wait->fd);
            wait->woken.notify_all();
        }).detach();
        std::unique_lock<std::mutex> guard(wait->mutex);
        if (wait->woken.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] { return wait->done; })) {
            if (wait->locked)
                m_fd = fd;
        } else {
            wait->abandoned = true;
        }
    }
    ~SettingsLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool held() const { return m_fd >= 0; }

private:
    static constexpr int kWaitMs = 2000;
    struct Wait {
        std::mutex mutex;
        std::condition_variable woken;
        int fd = -1;
        bool done = false, locked = false, abandoned = false;
    };
    int m_fd = -1;
};

SettingsWriteFault &writeFault()
{
    static SettingsWriteFault fault;
    return fault;
}

bool faultAt(SettingsWriteStep step) { return writeFault() && writeFault()(step); }

// The section line and the key line of one value, spelled by the settings
// format itself (escapes, quotes, encoding): it writes them into a scratch file
// of its own beside the settings, which is read and removed.
bool encodedEntry(const QString &folder, const SettingKey &k, const QString &value, QByteArray &section,
                  QByteArray &entry)
{
    const QString scratch = folder + QStringLiteral("/.Pellomir.entry-")
                            + QString::number(QRandomGenerator::global()->generate64(), 36);
    {
        QSettings store(scratch, QSettings::IniFormat);
        store.setAtomicSyncRequired(false);
        store.setValue(storePath(k), value);
        store.sync();
    }
    QFile file(scratch);
    const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    QFile::remove(scratch);
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 2 || !lines[0].startsWith('[') || !lines[1].contains('='))
        return false;
    section = lines[0];
    entry = lines[1];
    return true;
}

// Reads the settings file as it is, bytes and all; false when it cannot.
bool currentText(const QString &path, QByteArray &text)
{
    BoundedFile file = BoundedFile::open(path, kMaxSettingsFileSize);
    if (file.error() == BoundedFile::Error::Missing)
        return true;
    if (!file.isOpen())
        return false;
    QFile in;
    if (!in.open(file.release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return false;
    text = in.readAll();
    return in.error() == QFileDevice::NoError;
}

} // namespace

QByteArray settingsWithEntry(const QByteArray &old, const QByteArray &section, const QByteArray &entry)
{
    const QByteArray key = entry.left(entry.indexOf('=')).trimmed();
    QList<QByteArray> lines = old.split('\n');
    const bool endsWithBreak = old.endsWith('\n');
    if (endsWithBreak || old.isEmpty())
        lines.removeLast();
    bool inSection = false, replaced = false;
    qsizetype insertAt = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray t = lines[i].trimmed();
        if (t.startsWith('[')) {
            inSection = t == section;
            if (inSection && insertAt < 0)
                insertAt = i + 1;
            continue;
        }
        const qsizetype eq = t.indexOf('=');
        if (!inSection || eq < 0 || t.left(eq).trimmed() != key) {
            if (inSection && !t.isEmpty() && insertAt >= 0 && !replaced)
                insertAt = std::max(insertAt, i + 1);
            continue;
        }
        if (replaced) {
            lines.removeAt(i--);  // a later copy of the same key would hide ours
            continue;
        }
        lines[i] = lines[i].endsWith('\r') ? entry + '\r' : entry;
        replaced = true;
    }
    if (!replaced && insertAt >= 0) {
        lines.insert(insertAt, entry);
    } else if (!replaced) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QByteArray();
        lines << section << entry;
    }
    return lines.join('\n') + '\n';
}

void setSettingsWriteFault(SettingsWriteFault fault) { writeFault() = std::move(fault); }

// The old file is never written: the new text is made in a draft beside it,
// checked, flushed to the disk and renamed over the old file in one step. A
// failure anywhere (a full disk, a refused write) leaves the old file as it was.
// Every line but the one saved is kept byte for byte, so a line the settings
// format cannot read (another program's) neither gets lost nor stops a save.
bool g_SaveSetting(const QString &value, const QString &code) { return g_SaveValue(settingKeyFor(code), value); }

bool g_SaveValue(const SettingKey &k, const QString &value)
{
    if (!k.isValid())
        return false;
    const QString path = settingsFile();
    if (!storeOpenable(path))
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    const SettingsLock lock(path);
    if (!lock.held() || faultAt(SettingsWriteStep::Read))
        return false;
    QByteArray old, section, entry;
    if (!currentText(path, old) || !encodedEntry(folder, k, value, section, entry))
        return false;
    const QByteArray text = settingsWithEntry(old, section, entry);

    SafeWrite::Draft draft(path);
    draft.setFault([](SafeWrite::Step step) {
        switch (step) {
        case SafeWrite::Step::Write: return faultAt(SettingsWriteStep::Write);
        case SafeWrite::Step::Verify: return faultAt(SettingsWriteStep::Verify);
        case SafeWrite::Step::Rename: return faultAt(SettingsWriteStep::Commit);
        default: return false;
        }
    });
    // Read afresh, under a name the settings format has never seen (so nothing
    // it remembers stands in for the disk): the bytes, and the value saved.
    draft.setCheck([&](const QString &name) {
        QFile back(name);
        if (!back.open(QIODevice::ReadOnly) || back.readAll() != text)
            return false;
        const QVariant v = QSettings(name, QSettings::IniFormat).value(storePath(k));
        return v.typeId() == QMetaType::QString && v.toString() == value;
    });
    const bool ok = draft.open() && draft.device().write(text) == text.size() && draft.commit();
    if (!ok)
        qCWarning(lcSettings).noquote() << "settings write of" << k.section + QLatin1Char('/') + k.key << "failed:" << draft.errorString();
    return ok;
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
