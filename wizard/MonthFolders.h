#pragma once
// The layout of a data root as the wizard sees it: every ordinary (not hidden)
// sub-folder of the root is one production month, and a month's data file is its
// first ordinary file whose name ends in ".txt" in any letter case. Both lists are
// in ascending order of name, without regard to case.
//
// File names are bytes, held as ground/FileNames holds them.
#include "ground/FileNames.h"

#include <QByteArray>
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

// File names as bytes (see ground/FileNames.h), named here for the month's callers.
using FileNames::nameFromBytes;
using FileNames::nativePath;
using FileNames::readableName;
using FileNames::ReachablePath;

} // namespace MonthFolders
