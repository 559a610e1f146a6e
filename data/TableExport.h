#pragma once
// Writes rows of a chart table as a CSV file (RFC 4180, UTF-8, CRLF line ends).
// A table read from a data file is written with every column of that file, its
// own names in its own order, each cell as written there (after decoding): the
// file is read again, after checking it is the file the table was read from. A
// table built otherwise is written with the chart fields. A cell a spreadsheet
// would run as a formula is written with a single quote before it.
#include "data/ChartTable.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <vector>

namespace TableExport {

// One CSV field, quoted when it holds a comma, a quote, a line break or blanks
// at its ends.
QByteArray csvField(QByteArrayView utf8);
// A cell that starts with =, +, -, @, a tab or a carriage return gets a single
// quote before it, unless it is a plain number (-3.5, +12).
QByteArray guardedCell(QByteArrayView utf8);

// The data file's columns and the cells of some of its rows, UTF-8.
struct FileRows {
    QList<QByteArray> columns;
    std::vector<QList<QByteArray>> rows;  // in the order asked for
    QString message;                      // why they could not be had
    bool ok = false;
};
// The cells of the table rows given (table indices), from the table's data file.
FileRows readRows(const ChartTable &table, const std::vector<int> &rows);

struct Result {
    bool ok = false;
    QString message;  // why it failed
};
// Writes the header and the rows (table indices, in the order given).
Result write(const ChartTable &table, const std::vector<int> &rows, QIODevice &out);
// Writes the file whole or not at all (an existing file stays until the new one
// is complete and on the disk).
Result writeFile(const ChartTable &table, const std::vector<int> &rows, const QString &path);

} // namespace TableExport
