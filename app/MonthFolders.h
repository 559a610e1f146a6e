#pragma once
// The layout of a data root as the wizard sees it: every ordinary (not hidden)
// sub-folder of the root is one production month, and a month's data file is its
// first ordinary file whose name ends in ".txt" in any letter case. Both lists are
// in ascending order of name, without regard to case.
#include <QString>
#include <QStringList>

namespace MonthFolders {

// True when root names a folder whose entries can be listed.
bool canList(const QString &root);
// Names (not paths) of the months under root; empty when root is empty or cannot
// be listed.
QStringList list(const QString &root);
// Name (not path) of the month folder's data file, or "" when it has none.
QString dataFile(const QString &monthFolder);

} // namespace MonthFolders
