#pragma once
// Writes rows of a chart table as a CSV file (RFC 4180, UTF-8, CRLF line ends)
// with the data file's column names, so that loading the file with the same
// sort keys gives the same table. Numbers are written in their shortest exact
// form; text exactly as stored, quoted when it holds a comma, a quote, a line
// break or blanks at its ends.
#include "data/ChartTable.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <vector>

namespace TableExport {

// The column names written, in order: the 34 data columns, then each group
// column (sort key in use) that is not one of them.
QStringList columnNames(const QStringList &groupColumns);

// One CSV field.
QByteArray csvField(QByteArrayView utf8);

// Writes the header and the rows (table indices, in the order given). The group
// columns are the sort keys the table was loaded with; a key column's cells are
// written as read from the data file.
bool write(const ChartTable &table, const std::vector<int> &rows, const QStringList &groupColumns,
           QIODevice &out);

struct Result {
    bool ok = false;
    QString message;  // why it failed
};
// Writes the file whole or not at all (an existing file stays until the new one
// is complete).
Result writeFile(const ChartTable &table, const std::vector<int> &rows, const QStringList &groupColumns,
                 const QString &path);

} // namespace TableExport
