/*
 * Decides what a data root and a month folder hold. canList guards both listers. list takes
 * sub-folder names from QDir. dataFile walks the folder with opendir and readdir on its native
 * byte path, so names that are not valid text are still matched byte for byte, and each kept name
 * is turned back into a QString with nameFromBytes.
 */
#include "wizard/MonthFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace MonthFolders {
namespace {

bool endsWithTxt(const QByteArray &name)
{
    // Needs more than four bytes, so a bare ".txt" never counts; the suffix is compared in any
    // letter case.
    return name.size() > 4 && name.right(4).toLower() == ".txt";
}

bool isRegularFile(const QByteArray &path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

bool canList(const QString &root)
{
    // An empty path would mean the working folder to QDir; it never names a root.
    if (root.isEmpty())
        return false;
    const QFileInfo info(root);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

QStringList list(const QString &root)
{
    if (!canList(root))
        return {};
    return QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

QString dataFile(const QString &monthFolder)
{
    if (!canList(monthFolder))
        return QString();
    QByteArray folder = nativePath(monthFolder);
    if (!folder.endsWith('/'))
        folder += '/';
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return QString();
    QStringList names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        // Hidden names, other suffixes and anything stat does not report as a regular file are
        // skipped; the path is folder plus raw name, hence the slash added above.
        if (name.startsWith('.') || !endsWithTxt(name) || !isRegularFile(folder + name))
            continue;
        names << nameFromBytes(name);
    }
    ::closedir(dir);
    // Case-blind order first; names equal but for case fall back to the case-sensitive compare, so
    // "A.txt" comes before "a.txt" whatever order readdir gives.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names.isEmpty() ? QString() : names.first();
}

} // namespace MonthFolders
