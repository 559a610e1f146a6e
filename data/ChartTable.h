#pragma once
// The chart table: the charts of the loaded month in the order of the sort keys.
// It is immutable once built and shared read-only (ChartTablePtr); a reload makes
// a new table, so a viewer keeps the month it was opened on.
//
// Storage is compact: all text lives in one UTF-8 buffer and each row holds
// offsets into it, so a month of a million charts costs about as much memory as
// its data file. Readers ask for one field (text(), number(), ...) or for the
// whole record (record()).
#include "data/ChartRecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <array>
#include <memory>
#include <vector>

// The text fields of ChartRecord, in record order.
enum class TextField : quint8 {
    ClientID, MeterID, WellID, LSD, FieldName, Description, OrificeUnit, LineUnit, DateOn, TimeOn,
    TempUnit, FlowTime, RotateTime, StatUnit, DiffUnit, VolUnit, FileName, FieldCode, BatteryName,
    BatteryCode, PoolName, PoolCode, GroupNumber, SystemCode, OperatorCode, GLCode,
};
inline constexpr int kTextFieldCount = 26;

// The Double fields, in record order.
enum class NumberField : quint8 { OrificeSize, LineSize, Temperature, StatPress, DiffPress, Volume };
inline constexpr int kNumberFieldCount = 6;

// The Long fields, in record order.
enum class WholeField : quint8 { ChartNo, IntegCount };
inline constexpr int kWholeFieldCount = 2;

// Number of group values (strField0..strField3).
inline constexpr int kGroupCount = 4;

class ChartTable
{
public:
    // A piece of the text buffer. For group values the top bit of length says
    // "followed by one blank".
    struct Span {
        quint32 offset = 0;
        quint32 length = 0;
        static constexpr quint32 kBlankFlag = 0x80000000u;
        quint32 size() const { return length & ~kBlankFlag; }
        bool blank() const { return (length & kBlankFlag) != 0; }
    };
    struct Row {
        std::array<Span, kTextFieldCount> text{};
        std::array<Span, kGroupCount> group{};
        std::array<double, kNumberFieldCount> number{};
        std::array<qint32, kWholeFieldCount> whole{};
    };

    ChartTable() = default;
    ChartTable(QByteArray text, std::vector<Row> rows);

    int count() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }

    ChartRecord record(int row) const;
    QString text(int row, TextField f) const;
    QByteArrayView utf8(int row, TextField f) const;
    double number(int row, NumberField f) const { return m_rows[size_t(row)].number[size_t(f)]; }
    qint32 whole(int row, WholeField f) const { return m_rows[size_t(row)].whole[size_t(f)]; }
    // strField0..strField3 for level 0..3.
    QString groupValue(int row, int level) const;
    // Exact, case-sensitive comparisons of two rows' values.
    bool sameGroupValue(int rowA, int rowB, int level) const;
    bool sameText(int rowA, int rowB, TextField f) const;

    // Builds a table from whole records (tests, tools).
    static std::shared_ptr<const ChartTable> fromRecords(const QList<ChartRecord> &records);

    const std::vector<Row> &rows() const { return m_rows; }
    const QByteArray &textBuffer() const { return m_text; }

private:
    QByteArrayView view(Span s) const { return QByteArrayView(m_text.constData() + s.offset, qsizetype(s.size())); }

    QByteArray m_text;
    std::vector<Row> m_rows;
};

using ChartTablePtr = std::shared_ptr<const ChartTable>;
