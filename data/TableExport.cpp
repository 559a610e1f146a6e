/*
 * Exports chosen table rows as CSV. readRows gathers the header and the asked-for rows. When the
 * table has no source path, it rebuilds them from the chart fields. Otherwise it scans the source
 * file again, after checking that its size, device, inode and modification time still match what
 * the table recorded. write turns the rows into CRLF lines, pads short rows to the header width
 * and guards data cells but not the header, writing about a megabyte at a time. writeFile runs
 * write inside a SafeWrite draft that is committed only on success.
 */
#include "data/TableExport.h"

#include "data/CsvScanner.h"
#include "data/DataFileReader.h"
#include "ground/SafeWrite.h"

#include <QLocale>

namespace TableExport {
namespace {

using DataFile::CsvScanner;
using DataFile::RawCell;

// Copies the raw cell into a buffer sized by maxSize, then shrinks it to the bytes copyTo wrote.
// Valid UTF-8 is returned as it is. Otherwise the bytes are converted from Windows-1252 into a
// second buffer sized by windows1252Size.
QByteArray decoded(const RawCell &cell)
{
    QByteArray bytes(qsizetype(cell.maxSize()), Qt::Uninitialized);
    bytes.resize(qsizetype(cell.copyTo(bytes.data())));
    if (DataFile::isUtf8(bytes.constData(), size_t(bytes.size())))
        return bytes;
    QByteArray utf8(qsizetype(DataFile::windows1252Size(bytes.constData(), size_t(bytes.size()))), Qt::Uninitialized);
    DataFile::windows1252ToUtf8(bytes.constData(), size_t(bytes.size()), utf8.data());
    return utf8;
}

// Accepts an optional sign, then digits with an optional fraction, needing at least one digit in
// all, then an optional exponent that needs its own digit, and nothing after. "-3.5", "+12", ".5"
// and "1e-3" pass. "1e", "-", "1,5" and " 1" fail.
bool isPlainNumber(QByteArrayView s)
{
    qsizetype i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    qsizetype digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        const qsizetype from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        if (i == from)
            return false;
    }
    return i == s.size();
}

// With guard set, each cell goes through guardedCell before csvField, so a guarded cell that also
// needs quoting carries its single quote inside the double quotes.
QByteArray line(const QList<QByteArray> &cells, bool guard)
{
    QByteArray out;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i)
            out += ',';
        out += csvField(guard ? guardedCell(cells[i]) : cells[i]);
    }
    out += "\r\n";
    return out;
}

QByteArray numberText(double value)
{
    // -0.0 compares equal to 0, so it is written as "0" too. Other values use the shortest 'g'
    // text that reads back as the same double.
    if (value == 0)
        return QByteArrayLiteral("0");
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

// A table built without a data file: the chart fields, by the table of fields.
FileRows fieldRows(const ChartTable &table, const std::vector<int> &rows)
{
    FileRows out;
    // Only fields with a column name make header columns. Group fields add no cell in the row loop
    // below.
    for (const ChartField &f : kChartFields)
        if (f.column)
            out.columns << QByteArray(f.column);
    for (int row : rows) {
        QList<QByteArray> cells;
        for (const ChartField &f : kChartFields) {
            switch (f.kind) {
            case ChartField::Text: cells << table.utf8(row, TextField(f.index)).toByteArray(); break;
            case ChartField::Number: cells << numberText(table.number(row, NumberField(f.index))); break;
            case ChartField::Whole: cells << QByteArray::number(table.whole(row, WholeField(f.index))); break;
            case ChartField::Group: break;
            }
        }
        out.rows.push_back(cells);
    }
    out.ok = true;
    return out;
}

QString changedMessage()
{
    return QStringLiteral("The data file has changed since the month was loaded. Load the month again.");
}

} // namespace

// A space or tab at either end forces quotes, since a reader could otherwise trim it. So does any
// comma, double quote, CR or LF. Inside quotes each double quote is doubled, so a"b becomes
// "a""b". Empty input stays empty and unquoted.
QByteArray csvField(QByteArrayView utf8)
{
    bool quote = !utf8.isEmpty() && (utf8.front() == ' ' || utf8.back() == ' ' || utf8.front() == '\t' || utf8.back() == '\t');
    for (char c : utf8) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            quote = true;
            break;
        }
    }
    if (!quote)
        return utf8.toByteArray();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// Prefixes a single quote only when the first byte is one of = + - @ tab CR and the whole text is
// not a plain number. For example "-3.5" stays, "-A1" becomes "'-A1" and "=1+1" becomes "'=1+1".
QByteArray guardedCell(QByteArrayView utf8)
{
    if (utf8.isEmpty() || !QByteArrayView("=+-@\t\r").contains(utf8.front()) || isPlainNumber(utf8))
        return utf8.toByteArray();
    return '\'' + utf8.toByteArray();
}

FileRows readRows(const ChartTable &table, const std::vector<int> &rows)
{
    // Any index outside the table rejects the whole request before the file is opened.
    for (int row : rows)
        if (row < 0 || row >= table.count())
            return {{}, {}, QStringLiteral("A row to export is not in the table."), false};
    const ChartTable::Source &from = table.source();
    if (from.path.isEmpty())
        return fieldRows(table, rows);

    // Which asked-for places each row of the file fills.
    std::vector<std::vector<int>> placesOf;
    // placesOf is indexed by file row and sized to the largest wanted file row plus one. A
    // duplicate index gets its own place, so each copy is filled. Rows beyond the last wanted one
    // are scanned and dropped.
    for (size_t i = 0; i < rows.size(); ++i) {
        const quint32 fileRow = table.fileRow(rows[i]);
        if (fileRow >= placesOf.size())
            placesOf.resize(size_t(fileRow) + 1);
        placesOf[fileRow].push_back(int(i));
    }
    FileRows out;
    out.rows.resize(rows.size());
    DataFile::TextSource source;
    if (source.open(from.path) != DataFile::Failure::None)
        return {{}, {}, QStringLiteral("The data file %1 cannot be read.").arg(from.path), false};
    // The source must match the recorded path, size, device, inode and modification time exactly.
    // Otherwise the file rows stored in the table could point at other data.
    if (ChartTable::Source{from.path, qint64(source.fileSize()), source.device(), source.inode(), source.modifiedNs()} != from)
        return {{}, {}, changedMessage(), false};

    qint64 fileRow = -1;  // -1: the header
    QList<QByteArray> cells;
    const auto onCell = [&](int, const RawCell &cell) { cells << decoded(cell); };
    size_t pos = 0;
    // The scanner works on the current window. Incomplete means the window ends inside a row, so
    // the source is advanced to the scanner's position and a new scanner starts there. Any other
    // status that is neither Row nor End is reported as a changed file.
    for (;;) {
        CsvScanner scanner(source.data() + pos, source.data() + source.size(), source.atEnd());
        CsvScanner::Status status;
        for (;;) {
            cells.clear();
            status = scanner.nextRow(onCell);
            if (status != CsvScanner::Status::Row)
                break;
            if (fileRow < 0)
                out.columns = cells;
            else if (size_t(fileRow) < placesOf.size())
                for (int place : placesOf[size_t(fileRow)])
                    out.rows[size_t(place)] = cells;
            ++fileRow;
        }
        if (status == CsvScanner::Status::End)
            break;
        if (status != CsvScanner::Status::Incomplete)
            return {{}, {}, changedMessage(), false};
        if (source.advance(size_t(scanner.position() - source.data())) != DataFile::Failure::None)
            return {{}, {}, changedMessage(), false};
        pos = 0;
    }
    // The file ended before the last wanted file row, so some places are still empty.
    if (fileRow < qint64(placesOf.size()))
        return {{}, {}, changedMessage(), false};
    out.ok = true;
    return out;
}

Result write(const ChartTable &table, const std::vector<int> &rows, QIODevice &out)
{
    const FileRows file = readRows(table, rows);
    if (!file.ok)
        return {false, file.message};
    // Column names are written unguarded.
    QByteArray chunk = line(file.columns, false);
    // cells is taken by value so it can be padded with empty cells to the header width. Longer
    // rows are written as they are.
    for (QList<QByteArray> cells : file.rows) {
        while (cells.size() < file.columns.size())
            cells << QByteArray();
        chunk += line(cells, true);
        // The buffer is flushed whenever it reaches 1 << 20 bytes (1 MiB), which bounds memory on
        // large exports. A short write ends the export with the device's error text.
        if (chunk.size() >= (1 << 20)) {
            if (out.write(chunk) != chunk.size())
                return {false, out.errorString()};
            chunk.clear();
        }
    }
    if (out.write(chunk) != chunk.size())
        return {false, out.errorString()};
    return {true, QString()};
}

Result writeFile(const ChartTable &table, const std::vector<int> &rows, const QString &path)
{
    SafeWrite::Draft draft(path);
    if (!draft.open())
        return {false, draft.errorString()};
    const Result written = write(table, rows, draft.device());
    // The draft's own error is preferred when it has one, since a device failure explains more
    // than write's message. The draft is cancelled rather than committed.
    if (!written.ok) {
        const QString why = draft.errorString().isEmpty() ? written.message : draft.errorString();
        draft.cancel();
        return {false, why};
    }
    if (!draft.commit())
        return {false, draft.errorString()};
    return {true, QString()};
}

} // namespace TableExport
