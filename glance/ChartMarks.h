#pragma once
// Charts marked to query: "Query" or "Checked" with a free-text note, per chart.
// A chart is known by (meter, DATE ON, TIME ON, FILE NAME), so a month delivered
// again, with its rows in another order, keeps its marks.
//
// The marks of one month live in the user's data folder, one file per data
// root and month (never in the delivered month folder). A file is written
// whole or not at all. A file that cannot be read as marks is renamed aside
// (kept, never overwritten) and the month starts without marks.
#include "data/ChartTable.h"

#include <QHash>
#include <QString>
#include <vector>

namespace Glance {

struct ChartKey {
    QString meter;
    QString dateOn;
    QString timeOn;
    QString fileName;
    bool operator==(const ChartKey &) const = default;
    static ChartKey of(const ChartTable &table, int row);
};
size_t qHash(const ChartKey &key, size_t seed = 0);

enum class Mark { None, Query, Checked };
// "Query", "Checked", "".
QString markName(Mark mark);
Mark markFromName(const QString &name);

struct ChartMark {
    Mark mark = Mark::None;
    QString note;
    bool operator==(const ChartMark &) const = default;
};

class MarksStore
{
public:
    // The file of a month's marks: <dataDir>/Pellomir/marks/<root>/<month>.json,
    // each part made safe to be a file name (and unique by a digest of the text).
    static QString pathFor(const QString &dataDir, const QString &dataRoot, const QString &month);
    // The user's data folder (XDG data home).
    static QString userDataDir();

    struct LoadResult {
        bool ok = true;       // false: a damaged file was kept aside (or could not be)
        QString keptAside;    // where the damaged file went
        QString message;
    };
    // Reads the marks at path; a missing file is no marks.
    LoadResult load(const QString &path);
    // Writes every mark to the path last loaded. False with the reason in *error.
    bool save(QString *error = nullptr) const;

    const QString &path() const { return m_path; }
    ChartMark markOf(const ChartKey &key) const { return m_marks.value(key); }
    // Sets or (Mark::None with an empty note) clears a chart's mark.
    void setMark(const ChartKey &key, const ChartMark &mark);
    int count() const { return int(m_marks.size()); }
    bool isEmpty() const { return m_marks.isEmpty(); }
    // The marked rows of a table, in table order.
    std::vector<int> markedRows(const ChartTable &table) const;

    // The file content for these marks (JSON).
    QByteArray serialize() const;
    // False when the text is not a marks file.
    static bool parse(const QByteArray &text, QHash<ChartKey, ChartMark> &marks);

    // The marked charts as CSV: key columns, mark, note. Cells that a
    // spreadsheet would read as a formula are kept as text.
    QByteArray exportCsv(const ChartTable &table) const;

private:
    QString m_path;
    bool m_writable = true;  // false while a damaged file could not be moved aside
    QHash<ChartKey, ChartMark> m_marks;
};

// One CSV field, quoted when needed, a leading = + - @ tab or CR guarded by a
// single quote unless the text is a plain number.
QByteArray csvCell(const QString &text);

} // namespace Glance
