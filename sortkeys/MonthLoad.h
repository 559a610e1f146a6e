#pragma once
// The step that loads the chosen month: turns a sort choice into a load plan,
// runs the loader on the month's data file and returns the month as a value.
// It shows nothing and may run on any thread; the sort-key dialog turns a
// failure into the "Data Error" message. fillArray() is the same step from the
// shared state, as the "FILLARRAY" form action runs it.
#include "data/DataLoader.h"
#include "data/LoadControl.h"
#include "data/Month.h"

#include <QString>
#include <array>

namespace MonthLoad {

// A sort choice: the column of each key in upper case ("NOTHING" when not in
// use), its order ("ASC" or "DESC") and the number of keys in use.
struct SortChoice {
    std::array<QString, 4> columns;
    std::array<QString, 4> orders;
    int keyCount = 0;
};
// The choice held in the shared state (gstrSortKeys, gstrKeyOrders, gintKeyCount).
SortChoice sharedChoice();

// The order of the sort as readable text, for example "[METER ID] ASC,[FIELD NAME] DESC":
// every key that is not "NOTHING", with its order. Empty when no key is in use.
QString mstr_KeyOrder();
// The group columns as readable text, for example
// "[METER ID] + ' ' AS FIELD0,[FIELD NAME] + ' ' AS FIELD1": the first
// gintKeyCount keys. Empty when gintKeyCount is not 1 to 4.
QString mstr_KeyFields();
// The plan of a choice; false when it names no usable sort.
bool planOf(const SortChoice &choice, DataLoader::LoadPlan &plan);
// The plan of the shared sort state.
bool currentPlan(DataLoader::LoadPlan &plan);

struct Loaded {
    MonthPtr month;  // null on failure
    DataFile::Failure failure = DataFile::Failure::None;
    QString detail;
};
// Loads dataFile in dataFolder (ending in "/" or not) sorted by choice.
// control, when given, can stop the load and is told how far it came.
Loaded load(const SortChoice &choice, const QString &dataFolder, const QString &dataFile,
            DataLoader::LoadControl *control = nullptr);

// "Data Error": the message for any failed load, then the end of the program.
void showDataError();

// Loads the month of the shared state (gstrDataFolder, gstrDataFile, the sort
// state). On success the table becomes ModMain::gudtCharts; on any failure
// shows the "Data Error" message and ends the program through the seam, and
// gudtCharts is left as it was. Returns what the loader returned.
DataLoader::LoadResult fillArray();
// fillArray() as the "FILLARRAY" form action runs it: true when a table was loaded.
bool mbln_FillArray();

} // namespace MonthLoad
