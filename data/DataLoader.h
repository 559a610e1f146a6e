#pragma once
// The data-file loader: reads the month's data file (gstrDataFolder + gstrDataFile),
// keeps the rows that have a client id, sorts them by the sort keys in use, then
// by "Date On" and "Time On", and makes the new chart table ModMain::gudtCharts.
#include <QString>

namespace DataLoader {

// The order of the sort as readable text, for example "[METER ID] ASC,[FIELD NAME] DESC".
QString mstr_KeyOrder();
// The group columns as readable text, for example
// "[METER ID] + ' ' AS FIELD0,[FIELD NAME] + ' ' AS FIELD1".
QString mstr_KeyFields();
// Loads the data file into a new chart table. On any failure shows the
// "Data Error" message, ends the program through the seam and returns false.
bool mbln_FillArray();

} // namespace DataLoader
