/*
 * Builds a ChartTable from its parts and reads values back out of it: field texts and group values
 * are cut from the shared UTF-8 buffer by slot, and record() walks kChartFields to fill every
 * field of a ChartRecord. fromRecords packs whole records into the same compact layout a loader
 * produces. That layout has one buffer of all slot texts, per-row slot ends, a WideEnds entry for
 * rows of more than 64 KiB of text, and the group values stored as given in the extra slots.
 */
#include "data/ChartTable.h"

#include <cstdlib>
#include <cstring>
#include <new>

ChartTable::ChartTable(Parts parts)
    : m_text(std::move(parts.text)), m_rows(std::move(parts.rows)), m_wide(std::move(parts.wide)),
      m_order(std::move(parts.order)),
      m_groups(parts.groups), m_source(std::move(parts.source))
{
}

QString ChartTable::text(int row, TextField f) const
{
    const QByteArrayView v = utf8(row, f);
    return QString::fromUtf8(v.data(), v.size());
}

QString ChartTable::groupValue(int row, int level) const
{
    const GroupSource g = m_groups[size_t(level)];
    // A key not in use reads as "" for every row.
    if (g.slot < 0)
        return QString();
    const QByteArrayView v = slot(rowAt(row), g.slot);
    QString out = QString::fromUtf8(v.data(), v.size());
    // An empty cell stays "", so only non-empty cells get the blank.
    if (g.appendBlank && !v.isEmpty())
        out += QLatin1Char(' ');
    return out;
}

bool ChartTable::sameGroupValue(int rowA, int rowB, int level) const
{
    // The blank is added to every non-empty value alike, so the stored texts decide.
    const GroupSource g = m_groups[size_t(level)];
    // With no key in use every row has "", so all rows fall in one group.
    if (g.slot < 0)
        return true;
    return slot(rowAt(rowA), g.slot) == slot(rowAt(rowB), g.slot);
}

ChartRecord ChartTable::record(int row) const
{
    ChartRecord r;
    for (const ChartField &f : kChartFields) {
        switch (f.kind) {
        case ChartField::Text: r.*f.text = text(row, TextField(f.index)); break;
        case ChartField::Number: r.*f.number = number(row, NumberField(f.index)); break;
        case ChartField::Whole: r.*f.whole = whole(row, WholeField(f.index)); break;
        case ChartField::Group: r.*f.text = groupValue(row, f.index); break;
        }
    }
    return r;
}

std::shared_ptr<const ChartTable> ChartTable::fromRecords(const QList<ChartRecord> &records)
{
    // Group values are kept as given, in the four extra slots.
    std::vector<QByteArray> utf8;
    utf8.reserve(size_t(records.size()) * kTextSlotCount);
    // Starting at 1 keeps malloc from being asked for zero bytes on an empty list, where it may
    // return null and be taken for failure.
    size_t total = 1;
    for (const ChartRecord &r : records) {
        // Text slots: the text fields, then the group values in the extra slots.
        std::array<const QString *, kTextSlotCount> texts{};
        for (const ChartField &f : kChartFields) {
            if (f.kind == ChartField::Text)
                texts[size_t(f.index)] = &(r.*f.text);
            else if (f.kind == ChartField::Group)
                texts[size_t(kTextFieldCount + f.index)] = &(r.*f.text);
        }
        for (const QString *s : texts) {
            utf8.push_back(s->toUtf8());
            total += size_t(utf8.back().size());
        }
    }
    char *buffer = static_cast<char *>(std::malloc(total));
    if (!buffer)
        throw std::bad_alloc();
    Parts parts;
    parts.text = Buffer(buffer, std::free);
    parts.rows.reserve(size_t(records.size()));
    size_t at = 0;
    size_t next = 0;
    for (const ChartRecord &r : records) {
        Row row;
        row.setStart(at);
        // fileRow is the record's place in the list, since the rows are built in list order.
        row.fileRow = quint32(parts.rows.size());
        WideEnds ends{};
        quint32 end = 0;
        for (int s = 0; s < kTextSlotCount; ++s) {
            const QByteArray &u = utf8[next++];
            std::memcpy(buffer + at + end, u.constData(), size_t(u.size()));
            end += quint32(u.size());
            ends[size_t(s)] = end;
            // The 16-bit end wraps once a row passes 65,535 bytes, e.g. 70,000 stores 4,464.
            // slotText then reads the full ends from the row's WideEnds instead.
            row.end[size_t(s)] = quint16(end);
        }
        if (end > 0xFFFF) {
            parts.wide.push_back(ends);
            // Set after push_back, so wide() is 1 + the entry's index and 0 stays "not wide".
            row.setWide(quint32(parts.wide.size()));
        }
        at += end;
        for (const ChartField &f : kChartFields) {
            if (f.kind == ChartField::Number)
                row.number[size_t(f.index)] = r.*f.number;
            else if (f.kind == ChartField::Whole)
                row.whole[size_t(f.index)] = r.*f.whole;
        }
        parts.rows.push_back(row);
    }
    for (int level = 0; level < kGroupCount; ++level)
        parts.groups[size_t(level)] = GroupSource{qint8(kTextFieldCount + level), false};
    // parts.order stays empty, so the table order is the records' order.
    return std::make_shared<const ChartTable>(std::move(parts));
}
