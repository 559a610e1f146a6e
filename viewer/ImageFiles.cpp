/*
 * Turns a chart's file name into the paths of its front image, prepared overlay, traces and back
 * images in the Images folder. The name is checked first with hasImageName and isSafeFileName, and
 * the folder is then resolved, allowing a letter-case difference in its last part. Each role's
 * name from kRoles is tried exactly. Only when some name is missing is the folder listed once,
 * matching names case-insensitively. Every accepted path must be a regular file whose canonical
 * path starts with the folder's canonical path.
 */
#include "viewer/ImageFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace ImageFiles {

namespace {

struct RoleSpec {
    bool fromBase;          // base name (name less its last four characters) + suffix
    const char *suffix;
};

// Indexed by Role, so the order must follow the enum. For "chart.jpg", TraceRed gives "chart.bs"
// and BackSecond gives "chartb.jpg".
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
    // An empty folder stays empty, so callers can tell that no folder was given.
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
    // Without the trailing slash, QFileInfo sees the folder's last part as a file name, which
    // gives both the parent and the name to match.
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
        // Of several case variants the lowest in plain comparison wins, so the result does not
        // depend on listing order.
        if (n.compare(want, Qt::CaseInsensitive) == 0 && (best.isEmpty() || n < best))
            best = n;
    }
    return best.isEmpty() ? f : withSlash(parent.path() + QLatin1Char('/') + best);
}

// path is usable when it is a regular file whose real place lies inside the
// folder (whose real path is given, ending in "/").
bool insideFolder(const QString &path, const QString &canonicalFolder)
{
    if (canonicalFolder.isEmpty() || !gbln_FileExists(path))
        return false;
    const QString real = QFileInfo(path).canonicalFilePath();
    // Because canonicalFolder ends in "/", a folder "/data/Images/" does not accept
    // "/data/ImagesOld/x.jpg".
    return !real.isEmpty() && real.startsWith(canonicalFolder);
}

} // namespace

bool hasImageName(const QString &name)
{
    if (name.isEmpty())
        return false;
    if (name.compare(QLatin1String("N/A"), Qt::CaseInsensitive) == 0)
        return false;
    // A name shorter than four characters is compared whole, so "LOS" is still usable.
    if (name.left(4).compare(QLatin1String("LOST"), Qt::CaseInsensitive) == 0)
        return false;
    return true;
}

bool isSafeFileName(const QString &name)
{
    // ".." is refused anywhere in the name, including "a..jpg".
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
    // A name of four characters or fewer, such as ".jpg", has no base, so its companion roles get
    // no name.
    if (name.size() <= 4)
        return {};
    return name.left(name.size() - 4) + QLatin1String(entry.suffix);
}

Found findChartFiles(const QString &imagesFolder, const QString &name)
{
    Found found;
    if (!isUsableName(name))
        return found;
    const QString folder = existingFolder(imagesFolder);
    const QString canonical = withSlash(QFileInfo(folder).canonicalFilePath());
    // An empty canonical path means the folder was not found; a lone "/" would allow the whole
    // root.
    if (canonical.size() <= 1)
        return found;

    std::array<QString, RoleCount> wanted;
    bool anyMissing = false;
    for (int r = 0; r < RoleCount; ++r) {
        wanted[size_t(r)] = fileNameFor(name, Role(r));
        // A role with no name is skipped without counting as missing, so it never forces the
        // folder listing.
        if (wanted[size_t(r)].isEmpty())
            continue;
        const QString exact = folder + wanted[size_t(r)];
        if (insideFolder(exact, canonical))
            found.path[size_t(r)] = exact;
        else
            anyMissing = true;
    }
    if (!anyMissing)
        return found;

    // One pass over the folder for every name still missing; of several names
    // that differ only in case the first in plain text order is taken.
    std::array<QString, RoleCount> best;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QString n = it.fileName();
        for (int r = 0; r < RoleCount; ++r) {
            if (!found.path[size_t(r)].isEmpty() || wanted[size_t(r)].isEmpty())
                continue;
            // The equal-length test is a quick filter before the case-insensitive compare and the
            // file-system check.
            if (n.size() == wanted[size_t(r)].size() && n.compare(wanted[size_t(r)], Qt::CaseInsensitive) == 0
                && (best[size_t(r)].isEmpty() || n < best[size_t(r)]) && insideFolder(folder + n, canonical))
                best[size_t(r)] = n;
        }
    }
    for (int r = 0; r < RoleCount; ++r) {
        if (found.path[size_t(r)].isEmpty() && !best[size_t(r)].isEmpty())
            found.path[size_t(r)] = folder + best[size_t(r)];
    }
    return found;
}

bool gbln_FileExists(const QString &path)
{
    // An empty path or one holding NUL is refused before the file system is asked.
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

} // namespace ImageFiles
