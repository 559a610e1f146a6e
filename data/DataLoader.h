#pragma once
// The data-file loader: reads the month's data file (gstrDataFolder + gstrDataFile),
// keeps the rows that have a client id, sorts them by the sort keys in use, then
// by "Date On" and "Time On", and makes the new chart table ModMain::gudtCharts.
#include "data/ChartTable.h"
#include "data/DataFileReader.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace DataLoader {

// The order of the sort as readable text, for example "[METER ID] ASC,[FIELD NAME] DESC":
// every key that is not "NOTHING", with its order. Empty when no key is in use.
QString mstr_KeyOrder();
// The group columns as readable text, for example
// "[METER ID] + ' ' AS FIELD0,[FIELD NAME] + ' ' AS FIELD1": the first
// gintKeyCount keys. Empty when gintKeyCount is not 1 to 4.
QString mstr_KeyFields();
// Loads the data file into a new chart table. On any failure shows the
// "Data Error" message, ends the program through the seam and returns false;
// the table in gudtCharts is then left as it was.
bool mbln_FillArray();
// Why the last mbln_FillArray failed (Failure::None after a complete load),
// with a detail such as the row and column of a bad number.
DataFile::Failure lastFailure();
QString lastFailureDetail();

// What a load does, independent of the application state.
struct SortKey {
    QString column;
    bool descending = false;
};
struct LoadPlan {
    std::vector<SortKey> keys;  // in order of precedence; "Date On", "Time On" follow
    QStringList groupColumns;   // the columns of group values 0..3
};
// The plan of the current sort state; false when it names no usable sort.
bool currentPlan(LoadPlan &plan);

struct LoadResult {
    ChartTablePtr table;  // null on failure
    DataFile::Failure failure = DataFile::Failure::None;
    QString detail;
};
LoadResult load(const QString &path, const LoadPlan &plan);

} // namespace DataLoader
