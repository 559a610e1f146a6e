#pragma once
// The step that loads the chosen month: turns the shared sort state into a load
// plan, runs the loader on gstrDataFolder + gstrDataFile, and either makes the
// new table ModMain::gudtCharts or shows "Data Error" and ends the program.
#include "data/DataLoader.h"

#include <QString>

namespace MonthLoad {

// The order of the sort as readable text, for example "[METER ID] ASC,[FIELD NAME] DESC":
// every key that is not "NOTHING", with its order. Empty when no key is in use.
QString mstr_KeyOrder();
// The group columns as readable text, for example
// "[METER ID] + ' ' AS FIELD0,[FIELD NAME] + ' ' AS FIELD1": the first
// gintKeyCount keys. Empty when gintKeyCount is not 1 to 4.
QString mstr_KeyFields();
// The plan of the current sort state; false when it names no usable sort.
bool currentPlan(DataLoader::LoadPlan &plan);

// Loads the month into a new chart table. On any failure shows the "Data Error"
// message and ends the program through the seam; gudtCharts is then left as it
// was. Returns what the loader returned (the table is also in gudtCharts).
DataLoader::LoadResult fillArray();
// fillArray() as the sort-key dialog calls it: true when a table was loaded.
bool mbln_FillArray();

} // namespace MonthLoad
