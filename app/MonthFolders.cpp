#include "app/MonthFolders.h"

#include <QDir>
#include <QFileInfo>

namespace MonthFolders {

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
    const QStringList files = QDir(monthFolder).entryList({QStringLiteral("*.txt")}, QDir::Files,
                                                          QDir::Name | QDir::IgnoreCase);
    return files.isEmpty() ? QString() : files.first();
}

} // namespace MonthFolders
