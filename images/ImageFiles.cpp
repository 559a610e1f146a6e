#include "images/ImageFiles.h"

#include "ground/FileNames.h"
#include "ground/Log.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace ImageFiles {

namespace {

struct RoleSpec {
    bool fromBase;          // base name (name less its last four characters) + suffix
    const char *suffix;
};

constexpr std::array<RoleSpec, RoleCount> kRoles{{
    {false, ""},
    {true, "a.jpg"},
    {true, ".rs"},
    {true, ".bs"},
    {true, ".gs"},
    {true, ".jbac"},
    {true, "b.jpg"},
    {true, ".tif"},
}};

QString withSlash(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

// The folder as it exists on disk: when the exact path is missing, its last
// part may differ in letter case ("IMAGES" delivered for "Images").
QString existingFolder(const QString &folder)
{
    const QString f = withSlash(folder);
    if (f.isEmpty() || QFileInfo(f).isDir())
        return f;
    QString trimmed = f;
    trimmed.chop(1);
    const QFileInfo info(trimmed);
    const QDir parent = info.dir();
    if (!parent.exists())
        return f;
    const QString want = info.fileName();
    QString best;
    QDirIterator it(parent.path(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        const QString n = it.fileName();
        if (n.compare(want, Qt::CaseInsensitive) == 0 && (best.isEmpty() || n < best))
            best = n;
    }
    return best.isEmpty() ? f : withSlash(parent.path() + QLatin1Char('/') + best);
}

// The real place of a path, by its bytes; empty when it does not exist.
QByteArray realPathOf(const QString &path)
{
    char buffer[PATH_MAX];
    const char *real = ::realpath(FileNames::nativePath(path).constData(), buffer);
    return real ? QByteArray(real) : QByteArray();
}

} // namespace

QByteArray realFolderOf(const QString &folder)
{
    QByteArray real = realPathOf(folder);
    if (!real.isEmpty() && !real.endsWith('/'))
        real += '/';
    return real;
}

bool isFileInside(const QString &path, const QByteArray &realFolder)
{
    if (realFolder.isEmpty() || !gbln_FileExists(path))
        return false;
    const QByteArray real = realPathOf(path);
    return !real.isEmpty() && real.startsWith(realFolder);
}

bool hasImageName(const QString &name)
{
    if (name.isEmpty())
        return false;
    if (name.compare(QLatin1String("N/A"), Qt::CaseInsensitive) == 0)
        return false;
    if (name.left(4).compare(QLatin1String("LOST"), Qt::CaseInsensitive) == 0)
        return false;
    return true;
}

bool isSafeFileName(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return !QDir::isAbsolutePath(name);
}

bool isUsableName(const QString &name) { return hasImageName(name) && isSafeFileName(name); }

QString fileNameFor(const QString &name, Role role)
{
    if (role < 0 || role >= RoleCount)
        return {};
    const RoleSpec &entry = kRoles[size_t(role)];
    if (!entry.fromBase)
        return name;
    if (name.size() <= 4)
        return {};
    return name.left(name.size() - 4) + QLatin1String(entry.suffix);
}

QString FolderIndex::keyOf(const QString &name)
{
    // Most names are plain ASCII, which has one form and simple case.
    bool ascii = true;
    for (const QChar ch : name) {
        if (ch.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return name.toLower();
    return name.normalized(QString::NormalizationForm_D)
        .toCaseFolded()
        .normalized(QString::NormalizationForm_C);
}

bool readFolder(const QByteArray &nativeFolder,
                const std::function<bool(int folderFd, const char *name, unsigned char type)> &each)
{
    DIR *dir = nativeFolder.isEmpty() ? nullptr : ::opendir(nativeFolder.constData());
    if (!dir)
        return false;
    const int fd = ::dirfd(dir);
    bool complete = false;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            complete = errno == 0;
            break;
        }
        const char *raw = entry->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        if (!each(fd, raw, entry->d_type))
            break;
    }
    ::closedir(dir);
    return complete;
}

bool FolderIndex::stampOf(const QString &folder, Stamp &stamp)
{
    struct stat st {};
    if (::stat(FileNames::nativePath(folder).constData(), &st) != 0)
        return false;
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

void FolderIndex::list(const QString &folder, const Stamp &stamp)
{
    m_folder = folder;
    m_stamp = stamp;
    m_listedAtNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    m_names.clear();
    m_lossy.clear();
    m_complete = false;
    ++m_listings;
    // Every entry is kept, read without a look at each; whether it is a
    // regular file inside the folder is asked when it is wanted.
    m_complete = readFolder(FileNames::nativePath(folder), [this](int, const char *raw, unsigned char) {
        // Held by its bytes; one that is not UTF-8 is found by its
        // Windows-1252 reading, or by its lossy UTF-8 spelling.
        const QString n = FileNames::nameFromBytes(QByteArray(raw));
        if (FileNames::hasForeignBytes(n)) {
            m_names[keyOf(FileNames::readableName(n))].append(n);
            m_lossy[keyOf(FileNames::lossyName(n))].append(n);
        } else {
            m_names[keyOf(n)].append(n);
        }
        return true;
    });
    for (auto *map : {&m_names, &m_lossy}) {
        for (QStringList &names : *map) {
            if (names.size() > 1)
                names.sort(Qt::CaseSensitive);
        }
    }
}

bool FolderIndex::Stamp::listedWellAfter(qint64 listedAtNs) const
{
    constexpr qint64 kTrustAfterNs = qint64(2) * 1000000000;
    return listedAtNs - std::max(modifiedNs, changedNs) >= kTrustAfterNs;
}

bool FolderIndex::listingMayBeStale() const
{
    return !m_stamp.listedWellAfter(m_listedAtNs);
}

// A miss lists a young folder again, but not within one display: only once the
// clock tick of the last listing is over.
bool FolderIndex::relistOnMiss() const
{
    constexpr qint64 kTickNs = qint64(20) * 1000000;
    return listingMayBeStale() && QDateTime::currentMSecsSinceEpoch() * 1000000 - m_listedAtNs > kTickNs;
}

bool FolderIndex::refresh(const QString &folder)
{
    Stamp now;
    if (!stampOf(folder, now)) {
        m_folder.clear();
        m_names.clear();
        m_lossy.clear();
        m_complete = false;
        return false;
    }
    if (folder != m_folder || !(now == m_stamp))
        list(folder, now);
    return true;
}

QStringList FolderIndex::candidates(const QString &wanted)
{
    if (m_folder.isEmpty())
        return {};
    const QString key = keyOf(wanted);
    auto found = m_names.constFind(key);
    if (found == m_names.cend() && relistOnMiss()) {
        list(m_folder, m_stamp);
        found = m_names.constFind(key);
    }
    if (found == m_names.cend())
        return wanted.contains(QChar::ReplacementCharacter) ? lossyCandidates(key) : QStringList();
    QStringList names = *found;
    if (const qsizetype exact = names.indexOf(wanted); exact > 0)
        names.move(exact, 0);
    return names;
}

// A name spelled with U+FFFD for bytes that were not UTF-8 stands for a name
// on disk only when every name it could stand for reads the same (differing at
// most in case): "donn\xe9es" and "donn\xe8es" both spell "donn\uFFFDes".
QStringList FolderIndex::lossyCandidates(const QString &key) const
{
    const auto found = m_lossy.constFind(key);
    if (found == m_lossy.cend())
        return {};
    const QString reading = keyOf(FileNames::readableName(found->first()));
    for (const QString &n : *found) {
        if (keyOf(FileNames::readableName(n)) != reading)
            return {};
    }
    return *found;
}

Found findChartFiles(const QString &imagesFolder, const QString &name, FolderIndex &index)
{
    Found found;
    if (!isUsableName(name)) {
        if (hasImageName(name))
            qCInfo(lcImages).noquote() << "image name refused: it could lead out of the Images folder:" << name;
        return found;
    }
    const QString folder = existingFolder(imagesFolder);
    QByteArray canonical = realPathOf(folder);
    if (canonical.isEmpty() || canonical == "/")
        return found;
    canonical += '/';

    const bool listed = index.refresh(folder);
    for (int r = 0; r < RoleCount; ++r) {
        const QString wanted = fileNameFor(name, Role(r));
        if (wanted.isEmpty())
            continue;
        // A listing too young to trust may lack a name just added.
        if (!index.trusted()) {
            const QString exact = folder + wanted;
            if (isFileInside(exact, canonical)) {
                found.path[size_t(r)] = exact;
                continue;
            }
        }
        if (!listed)
            continue;
        // The exact name, else of several names that differ only in case the
        // first in plain text order that is a regular file inside the folder.
        for (const QString &n : index.candidates(wanted)) {
            if (isFileInside(folder + n, canonical)) {
                found.path[size_t(r)] = folder + n;
                break;
            }
            qCInfo(lcImages).noquote() << "image file refused: not a regular file inside the Images folder:"
                                       << FileNames::readableName(n);
        }
    }
    return found;
}

Found findChartFiles(const QString &imagesFolder, const QString &name)
{
    FolderIndex index;
    return findChartFiles(imagesFolder, name, index);
}

bool gbln_FileExists(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return false;
    struct stat st {};
    return ::stat(FileNames::nativePath(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace ImageFiles
