#include "data/DataLoader.h"

#include "data/CellValues.h"
#include "data/ChartSort.h"
#include "data/CsvScanner.h"
#include "data/RowOrder.h"

#include <QHash>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

namespace DataLoader {
namespace {

using DataFile::Failure;
using DataFile::RawCell;


constexpr int kNumericCount = kNumberFieldCount + kWholeFieldCount;

// Where a numeric field's value goes among the numbers a row keeps.
int numericIndex(const ChartField &f) { return f.index + (f.kind == ChartField::Whole ? kNumberFieldCount : 0); }

QString columnKey(const QString &name) { return name.trimmed().toCaseFolded(); }

// What one header column feeds.
struct CellRole {
    int column = -1;
    int textSlot = -1;  // ChartTable text slot
    int numeric = -1;   // NumberField, or kNumberFieldCount + WholeField
};

// A header holds no more columns and bytes than this: beyond, it is no header.
constexpr int kMaxColumns = 4096;
constexpr size_t kMaxHeaderBytes = size_t(1) << 20;

// A cell's text, read as UTF-8 when it is, else as Windows-1252.
QString cellText(const RawCell &cell)
{
    QByteArray bytes(qsizetype(cell.maxSize()), Qt::Uninitialized);
    bytes.resize(qsizetype(cell.copyTo(bytes.data())));
    if (DataFile::isUtf8(bytes.constData(), size_t(bytes.size())))
        return QString::fromUtf8(bytes);
    QByteArray utf8(qsizetype(DataFile::windows1252Size(bytes.constData(), size_t(bytes.size()))), Qt::Uninitialized);
    DataFile::windows1252ToUtf8(bytes.constData(), size_t(bytes.size()), utf8.data());
    return QString::fromUtf8(utf8);
}

class Loader
{
public:
    Loader(const LoadPlan &plan, LoadControl *control) : m_plan(plan), m_control(control) {}

    LoadResult run(const QString &path)
    {
        LoadResult result;
        try {
            result.failure = load(path);
        } catch (const std::bad_alloc &) {
            result.failure = Failure::OutOfMemory;
        }
        if (result.failure == Failure::None)
            result.table = std::make_shared<const ChartTable>(std::move(m_parts));
        result.detail = m_detail;
        return result;
    }

private:
    Failure load(const QString &path)
    {
        using DataFile::CsvScanner;
        m_parts = ChartTable::Parts();
        m_detail.clear();
        m_cellOf.clear();
        m_roles.clear();
        m_keySlots.clear();
        DataFile::TextSource source;
        m_source = &source;
        if (const Failure f = source.open(path); f != Failure::None)
            return f;
        if (m_control)
            m_control->bytesTotal.store(int64_t(source.fileSize()), std::memory_order_relaxed);
        m_parts.source = {path, qint64(source.fileSize()), source.device(), source.inode(), source.modifiedNs()};

        // The header names the columns.
        std::vector<QString> names;
        size_t pos = 0;
        for (;;) {
            CsvScanner scanner(source.data(), source.data() + source.size(), source.atEnd());
            names.clear();
            int columns = 0;
            const CsvScanner::Status status = scanner.nextRow([&](int, const RawCell &cell) {
                if (++columns <= kMaxColumns)
                    names.push_back(columnKey(cellText(cell)));
            });
            if (status == CsvScanner::Status::Incomplete) {
                if (source.size() >= kMaxHeaderBytes)
                    return headerTooLarge();
                if (const Failure f = source.advance(size_t(scanner.position() - source.data())); f != Failure::None)
                    return f;
                continue;
            }
            if (status == CsvScanner::Status::UnterminatedQuote) {
                m_detail = QStringLiteral("quote opened in the header is never closed");
                return Failure::UnterminatedQuote;
            }
            if (status == CsvScanner::Status::Malformed)
                return malformed(1, scanner.badColumn());
            pos = size_t(scanner.position() - source.data());
            if (columns > kMaxColumns || pos > kMaxHeaderBytes)
                return headerTooLarge();
            break;
        }
        if (const Failure f = resolveColumns(names); f != Failure::None)
            return f;

        // The rows: kept text packed into one buffer, as large as the file at most
        // (UTF-8; it grows for converted text), which is only touched as it fills.
        m_text = LargeArray<char>();
        m_text.reserve(source.fileSize() + 1);
        m_parts.rows.reserve(source.fileSize() / 128 + 16);
        const int columns = int(m_cellOf.size());
        const int *cellOf = m_cellOf.data();
        RawCell *cells = m_cells.data();
        // A row's cells are not cleared between rows: those of columns the row
        // does not reach count as absent.
        const auto onCell = [&](int column, const RawCell &cell) {
            m_rowColumns = column + 1;
            if (column < columns) {
                const int j = cellOf[column];
                if (j >= 0)
                    cells[j] = cell;
            }
        };
        m_row = 1;
        for (;;) {
            CsvScanner scanner(source.data() + pos, source.data() + source.size(), source.atEnd());
            CsvScanner::Status status;
            for (;;) {
                const char *rowBegin = scanner.position();
                m_rowColumns = 0;
                status = scanner.nextRow(onCell);
                if (status != CsvScanner::Status::Row)
                    break;
                ++m_row;
                if (const Failure f = addRow(rowBegin, size_t(scanner.position() - rowBegin)); f != Failure::None)
                    return f;
            }
            if (status == CsvScanner::Status::End)
                break;
            if (status == CsvScanner::Status::Malformed)
                return malformed(m_row + 1, scanner.badColumn());
            if (status == CsvScanner::Status::UnterminatedQuote) {
                m_detail = QStringLiteral("quote opened after row %1 is never closed").arg(m_row);
                return Failure::UnterminatedQuote;
            }
            // The window ends inside a row: move on and read that row again.
            if (cancelled())
                return Failure::Cancelled;
            if (m_control)
                m_control->bytesRead.fetch_add(int64_t(scanner.position() - source.data()), std::memory_order_relaxed);
            if (const Failure f = source.advance(size_t(scanner.position() - source.data())); f != Failure::None)
                return f;
            pos = 0;
        }
        m_source = nullptr;
        if (m_parts.rows.empty())
            return Failure::NoRows;

        if (cancelled())
            return Failure::Cancelled;
        if (m_control) {
            m_control->bytesRead.store(int64_t(source.fileSize()), std::memory_order_relaxed);
            m_control->setPhase(LoadPhase::Sorting);
        }
        std::vector<ChartSort::Term> terms;
        for (size_t k = 0; k < m_plan.keys.size(); ++k)
            terms.push_back({m_keySlots[k], m_plan.keys[k].descending});
        terms.push_back({int(TextField::DateOn), false});
        terms.push_back({int(TextField::TimeOn), false});
        m_parts.order = ChartSort::sortOrder(m_text.data(), m_parts.rows, m_parts.wide, terms);
        if (cancelled())
            return Failure::Cancelled;
        if (m_control)
            m_control->setPhase(LoadPhase::Ordering);
        // Rows in sorted order in memory as well, so that the table is read
        // front to back.
        RowOrder::applyOrder(m_text, m_parts.rows, m_parts.wide, m_parts.order);

        m_text.shrinkToFit();
        size_t bytes = 0;
        char *text = m_text.release(bytes);
        m_parts.text = ChartTable::Buffer(text, [bytes](char *p) { LargeMemory::release(p, bytes); });
        return Failure::None;
    }

    bool cancelled() const { return m_control && m_control->isCancelled(); }

    Failure headerTooLarge()
    {
        m_detail = QStringLiteral("the header has more than %1 columns or %2 bytes").arg(kMaxColumns).arg(kMaxHeaderBytes);
        return Failure::HeaderTooLarge;
    }

    Failure malformed(qint64 row, int column)
    {
        m_detail = QStringLiteral("row %1, column %2: text after the closing quote").arg(row).arg(column + 1);
        return Failure::Malformed;
    }

    // Room for more rows and text, within the memory there is.
    bool ensureRoom(size_t textBytes)
    {
        const size_t budget = m_budget ? m_budget : (m_budget = DataFile::memoryBudget());
        const auto fits = [&](size_t text, size_t rows) {
            return text + rows * sizeof(ChartTable::Row) + (m_source ? m_source->footprint() : 0) <= budget;
        };
        if (m_text.size() + textBytes > m_text.capacity()) {
            const size_t grown = std::max(m_text.capacity() * 2, m_text.size() + textBytes);
            if (!fits(grown, m_parts.rows.capacity()))
                return false;
            m_text.reserve(grown);
        }
        if (m_parts.rows.size() == m_parts.rows.capacity()) {
            const size_t grown = m_parts.rows.capacity() * 2 + 16;
            if (!fits(m_text.capacity(), grown) || grown > size_t(std::numeric_limits<int>::max()))
                return false;
            m_parts.rows.reserve(grown);
        }
        return true;
    }

    // The cell index of a header column, made on first use.
    CellRole &roleOf(int column)
    {
        int &j = m_cellOf[size_t(column)];
        if (j < 0) {
            j = int(m_roles.size());
            m_roles.push_back(CellRole{column, -1, -1});
        }
        return m_roles[size_t(j)];
    }

    Failure resolveColumns(const std::vector<QString> &names)
    {
        // The first of equal names counts.
        QHash<QString, int> columnOf;
        columnOf.reserve(qsizetype(names.size()));
        for (int c = 0; c < int(names.size()); ++c) {
            if (!columnOf.contains(names[size_t(c)]))
                columnOf.insert(names[size_t(c)], c);
        }
        m_cellOf.assign(names.size(), -1);
        const auto find = [&](const QString &name) { return columnOf.value(columnKey(name), -1); };
        m_slotCell.fill(-1);
        m_numericCell.fill(-1);
        for (const ChartField &field : kChartFields) {
            if (!field.column)
                continue;  // group values come from the plan
            const int column = find(QString::fromLatin1(field.column));
            if (column < 0)
                continue;  // the field stays empty in every record
            CellRole &role = roleOf(column);
            if (field.kind == ChartField::Text)
                role.textSlot = field.index;
            else
                role.numeric = numericIndex(field);
        }
        for (const char *required : {"CLIENT ID", "Date On", "Time On"}) {
            if (find(QString::fromLatin1(required)) < 0)
                return missing(QString::fromLatin1(required));
        }
        m_clientCell = m_cellOf[size_t(find(QStringLiteral("CLIENT ID")))];

        // Key and group columns: their text is what the sort and the group values
        // use; a column that is not a text field gets one of the extra slots.
        int extra = kTextFieldCount;
        const auto slotOf = [&](const QString &name, int &slot) {
            const int column = find(name);
            if (column < 0)
                return missing(name);
            CellRole &role = roleOf(column);
            if (role.textSlot < 0) {
                if (extra == ChartTable::kTextSlotCount) {
                    m_detail = QStringLiteral("too many key columns");
                    return Failure::BadSortPlan;
                }
                role.textSlot = extra++;
            }
            slot = role.textSlot;
            return Failure::None;
        };
        for (const SortKey &key : m_plan.keys) {
            int slot = -1;
            if (const Failure f = slotOf(key.column, slot); f != Failure::None)
                return f;
            m_keySlots.push_back(slot);
        }
        for (int level = 0; level < int(m_plan.groupColumns.size()) && level < kGroupCount; ++level) {
            int slot = -1;
            if (const Failure f = slotOf(m_plan.groupColumns[level], slot); f != Failure::None)
                return f;
            m_parts.groups[size_t(level)] = ChartTable::GroupSource{qint8(slot), true};
        }

        for (int j = 0; j < int(m_roles.size()); ++j) {
            if (m_roles[size_t(j)].textSlot >= 0)
                m_slotCell[size_t(m_roles[size_t(j)].textSlot)] = j;
            if (m_roles[size_t(j)].numeric >= 0)
                m_numericCell[size_t(m_roles[size_t(j)].numeric)] = j;
        }
        m_cells.assign(m_roles.size(), RawCell());
        m_cellColumn.clear();
        for (const CellRole &role : m_roles)
            m_cellColumn.push_back(role.column);
        return Failure::None;
    }

    Failure missing(const QString &name)
    {
        m_detail = QStringLiteral("no column \"%1\"").arg(name);
        return Failure::MissingColumn;
    }

    // The value of a cell without copying when possible, else copied to buffer.
    static QByteArrayView valueOf(const RawCell &cell, std::vector<char> &buffer)
    {
        return cell.simple() ? cell.simpleView() : copiedValue(cell, buffer);
    }
    static QByteArrayView copiedValue(const RawCell &cell, std::vector<char> &buffer)
    {
        buffer.resize(cell.maxSize());
        return QByteArrayView(buffer.data(), qsizetype(cell.copyTo(buffer.data())));
    }

    Failure badNumber(int cell, QByteArrayView value, qint64 row)
    {
        const int column = m_roles[size_t(cell)].column;
        const char *name = "";
        for (const ChartField &f : kChartFields)
            if ((f.kind == ChartField::Number || f.kind == ChartField::Whole) && numericIndex(f) == m_roles[size_t(cell)].numeric)
                name = f.column;
        m_detail = QStringLiteral("row %1, column %2 (\"%3\"): \"%4\" does not convert")
                       .arg(row)
                       .arg(column + 1)
                       .arg(QString::fromLatin1(name), QString::fromUtf8(value.first(std::min<qsizetype>(value.size(), 80))));
        return Failure::BadNumber;
    }

    bool present(int cell) const { return m_cellColumn[size_t(cell)] < m_rowColumns; }

    // Converts and packs one row; rows without a client id are left out.
    Failure addRow(const char *rawBegin, size_t rawSize)
    {
        const RawCell &client = m_cells[size_t(m_clientCell)];
        if (!present(m_clientCell))
            return Failure::None;
        {
            const QByteArrayView id = valueOf(client, m_scratch);
            if (id.isEmpty() || (id.size() == 1 && id[0] == ' '))
                return Failure::None;
        }

        ChartTable::Row row;
        for (int k = 0; k < kNumericCount; ++k) {
            const int j = m_numericCell[size_t(k)];
            if (j < 0 || !present(j))
                continue;
            const QByteArrayView value = valueOf(m_cells[size_t(j)], m_scratch);
            double number = 0;
            if (!CellValues::parseDecimal(value, number)) {
                if (CellValues::isBlank(value))
                    continue;  // an empty cell leaves the field at 0
                return badNumber(j, value, m_row);
            }
            if (k < kNumberFieldCount) {
                row.number[size_t(k)] = number;
            } else if (!CellValues::toWhole(number, row.whole[size_t(k - kNumberFieldCount)])) {
                return badNumber(j, value, m_row);
            }
        }

        // UTF-8 text is kept as it is, never longer than the raw row. A row with
        // a field that is not UTF-8 is put together aside (a Windows-1252 byte
        // becomes up to three), then kept.
        const bool utf8 = DataFile::isUtf8(rawBegin, rawSize);
        if (utf8 && !ensureRoom(rawSize))
            return Failure::TooLarge;
        if (!utf8)
            m_rowText.resize(3 * rawSize);
        char *out = utf8 ? m_text.data() + m_text.size() : m_rowText.data();
        size_t end = 0;
        ChartTable::WideEnds ends;
        for (int s = 0; s < ChartTable::kTextSlotCount; ++s) {
            const int j = m_slotCell[size_t(s)];
            if (j >= 0 && present(j))
                end += utf8 ? m_cells[size_t(j)].copyTo(out + end) : copyConverted(m_cells[size_t(j)], out + end);
            ends[size_t(s)] = quint32(end);
            row.end[size_t(s)] = quint16(end);
        }
        if (!utf8) {
            if (!ensureRoom(end))
                return Failure::TooLarge;
            std::memcpy(m_text.data() + m_text.size(), m_rowText.data(), end);
        }
        if (end > 0xFFFF) {
            if (end > 0xFFFFFFFFu) {
                m_detail = QStringLiteral("row %1 is too long").arg(m_row);
                return Failure::TooLarge;
            }
            m_parts.wide.push_back(ends);
            row.wide = quint32(m_parts.wide.size());
        }
        row.start = m_text.size();
        row.fileRow = quint32(m_row - 2);
        m_text.setSize(m_text.size() + end);
        m_parts.rows.push_back(row);
        return Failure::None;
    }

    // A field's value as UTF-8: as it is when it is UTF-8, else converted from
    // Windows-1252. out has room for three bytes per byte of the cell.
    size_t copyConverted(const RawCell &cell, char *out)
    {
        const QByteArrayView v = valueOf(cell, m_scratch);
        if (DataFile::isUtf8(v.data(), size_t(v.size()))) {
            std::memcpy(out, v.data(), size_t(v.size()));
            return size_t(v.size());
        }
        return size_t(DataFile::windows1252ToUtf8(v.data(), size_t(v.size()), out) - out);
    }

    const LoadPlan &m_plan;
    LoadControl *m_control = nullptr;
    ChartTable::Parts m_parts;
    QString m_detail;
    std::vector<int> m_cellOf;        // header column -> cell index, -1 when unused
    std::vector<CellRole> m_roles;    // per cell index
    std::vector<RawCell> m_cells;     // the current row's cells, per cell index
    std::vector<int> m_cellColumn;    // header column of each cell index
    int m_rowColumns = 0;             // cells in the current row
    int m_clientCell = -1;
    std::array<int, ChartTable::kTextSlotCount> m_slotCell{};  // text slot -> cell index or -1
    std::array<int, kNumericCount> m_numericCell{};            // numeric field -> cell index or -1
    std::vector<int> m_keySlots;                               // text slot of each sort key
    LargeArray<char> m_text;           // the rows' kept text
    std::vector<char> m_scratch;       // values with doubled quotes
    std::vector<char> m_rowText;       // a row's text while it is converted
    DataFile::TextSource *m_source = nullptr;
    size_t m_budget = 0;
    qint64 m_row = 0;                  // rows read, the header being row 1
};

} // namespace
} // namespace DataLoader

namespace DataLoader {

LoadResult load(const QString &path, const LoadPlan &plan, LoadControl *control)
{
    return Loader(plan, control).run(path);
}

} // namespace DataLoader
