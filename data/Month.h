#pragma once
// A loaded production month as one value: its chart table, the sort plan it
// was loaded with, the group columns of its tree, its folders and its name.
// The month-load step makes it; the main window hands it to each viewer it
// opens, and the viewer and its commands work from it alone.
#include "data/ChartTable.h"
#include "data/DataLoader.h"

#include <QString>
#include <QStringList>
#include <memory>

struct Month {
    ChartTablePtr table;              // never null in a month made by make()
    DataLoader::LoadPlan plan;        // the keys in use, in order, and the group columns
    int keyCount = 0;                 // keys in use, 1 to 4 (0 for an empty month)
    QStringList groupColumns;         // the columns of group values 0..keyCount-1
    QString dataFolder;               // the month's folder, ending in "/"
    QString dataFile;                 // the data file's name in that folder
    QString imagesFolder;             // dataFolder + "Images/"
    QString name;                     // the month folder's own name, "" when none

    // The month of a table loaded from dataFile in dataFolder with plan.
    static Month make(ChartTablePtr table, DataLoader::LoadPlan plan, const QString &dataFolder,
                      const QString &dataFile);
    // The folder's last name, "" for an empty folder or the root.
    static QString nameOfFolder(const QString &folder);
};
using MonthPtr = std::shared_ptr<const Month>;

// Drops a reference to a table or a month. When it was the last one, the
// table is taken apart on a worker thread: freeing a month of a million
// charts takes long enough to stall the windows.
void releaseAway(ChartTablePtr table);
void releaseAway(MonthPtr month);
