/*
 * Shows one month's day-by-day coverage as a table. MonthOverviewModel wraps a GlanceMonth and
 * builds a Glance::MonthOverview for the chosen key level. From it the model answers each cell's
 * text, colour, tooltip and sort value. frmMonthOverview puts the model behind a
 * QSortFilterProxyModel in a QTableView, with a level combo box and a legend. The model rebuilds
 * on the month's factsChanged and only recounts marked charts on marksChanged. Until the month is
 * ready there are no rows, but the day columns are already there. Clicks are mapped back through
 * the proxy to a chart table row and emitted as chartChosen.
 */
#include "glance/frmMonthOverview.h"

#include "viewer/frmViewer.h"

#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

using namespace Coverage;

namespace {

// Background for day cells and legend swatches; any state other than the three listed gets an
// invalid colour.
QColor stateColour(int state)
{
    switch (state) {
    case Covered: return QColor(0x8f, 0xd1, 0x8f);
    case Incomplete: return QColor(0xf2, 0xc1, 0x4e);
    case Gap: return QColor(0xe0, 0x66, 0x66);
    default: return {};
    }
}

// Only Incomplete and Gap carry a mark, so Covered cells are told apart by colour alone and
// NoChart cells stay empty.
QString stateText(int state)
{
    switch (state) {
    case Incomplete: return QStringLiteral("!");
    case Gap: return QStringLiteral("\u00d7");
    default: return {};
    }
}

} // namespace

// The model starts at the deepest key level, keyCount(). factsChanged rebuilds at whatever level
// is on show.
MonthOverviewModel::MonthOverviewModel(GlanceMonth *month, QObject *parent) : QAbstractTableModel(parent), m_month(month)
{
    setLevel(month->tree().keyCount());
    connect(month, &GlanceMonth::factsChanged, this, [this] { setLevel(m_overview.level); });
    // Marks only affect the Marked column, so that column is refreshed with dataChanged instead of
    // resetting the whole model.
    connect(month, &GlanceMonth::marksChanged, this, [this] {
        countMarks();
        // On an empty model index(rowCount() - 1, ...) would be invalid, so nothing is emitted.
        if (rowCount() > 0)
            emit dataChanged(index(0, Marked), index(rowCount() - 1, Marked));
    });
}

void MonthOverviewModel::setLevel(int level)
{
    // A full reset, because both the row set and the column count can change with the level or the
    // month's state.
    beginResetModel();
    // Until the month is worked out the rows stay empty; the days are known
    // from the folder's name.
    if (m_month->isReady()) {
        m_overview = Glance::MonthOverview::build(m_month->tree(), m_month->facts, m_month->month, level);
    } else {
        // The month and level are kept even with no rows, so columnCount and the day headers still
        // work.
        m_overview = {};
        m_overview.month = m_month->month;
        m_overview.level = level;
    }
    countMarks();
    endResetModel();
}

void MonthOverviewModel::countMarks()
{
    // Sized to the rows first so data() can index it for every row; without a table or marks every
    // count stays 0.
    m_marked.assign(m_overview.rows.size(), 0);
    const ChartTablePtr &table = m_month->tree().table();
    if (!table || m_month->marks.isEmpty())
        return;
    // One flag per table row from markedRows, so each overview row's range [first, end) is counted
    // by direct lookup.
    std::vector<quint8> marked(size_t(table->count()));
    for (int r : m_month->marks.markedRows(*table))
        marked[size_t(r)] = 1;
    for (size_t i = 0; i < m_overview.rows.size(); ++i) {
        const Glance::OverviewRow &row = m_overview.rows[i];
        // A group row (empty meter) counts every marked chart in its range. A per-meter row counts
        // only those whose MeterID equals its meter. Example: range 10..14 with rows 11 and 13
        // marked, and only row 11 of meter "A", gives 1 for the "A" row.
        const QByteArray meter = row.meter.toUtf8();
        for (int r = row.rows.first; r < row.rows.end; ++r)
            if (marked[size_t(r)] && (meter.isEmpty() || table->utf8(r, TextField::MeterID) == QByteArrayView(meter)))
                ++m_marked[i];
    }
}

int MonthOverviewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_overview.rows.size());
}

int MonthOverviewModel::columnCount(const QModelIndex &parent) const
{
    // Eight fixed columns come before FirstDay, plus one per day, with a negative day count taken
    // as 0. For example, 30 days give 38 columns.
    return parent.isValid() ? 0 : FirstDay + std::max(m_overview.month.days, 0);
}

// Lists up to 12 charts of that day, each line cut to 200 characters; 15 charts give 12 lines and
// "and 3 more".
QString MonthOverviewModel::dayToolTip(int row, int day) const
{
    const QDate date = m_overview.month.first.addDays(day);
    QStringList lines{QLocale().toString(date, QLocale::LongFormat)};
    const Glance::OverviewRow &r = m_overview.rows[size_t(row)];
    if (r.day[size_t(day)] == Gap)
        lines << QStringLiteral("Gap: no chart covers part of this day");
    const ChartTable &table = *m_month->tree().table();
    const std::vector<int> charts = m_overview.chartsOnDay(m_month->tree(), m_month->facts, row, day);
    for (size_t i = 0; i < charts.size() && i < 12; ++i) {
        const int c = charts[i];
        QString line = QStringLiteral("%1 %2 %3  %4").arg(table.text(c, TextField::MeterID), table.text(c, TextField::DateOn),
                                                          table.text(c, TextField::TimeOn), table.text(c, TextField::FileName));
        if (const int reasons = m_month->facts.reasons[size_t(c)])
            line += QStringLiteral(" (") + reasonText(reasons) + QLatin1Char(')');
        lines << line.left(200);
    }
    if (charts.size() > 12)
        lines << QStringLiteral("and %1 more").arg(charts.size() - 12);
    // "No chart" is skipped on a Gap day because the gap line already says it.
    if (charts.empty() && r.day[size_t(day)] != Gap)
        lines << QStringLiteral("No chart");
    return lines.join(QLatin1Char('\n'));
}

QVariant MonthOverviewModel::data(const QModelIndex &index, int role) const
{
    // m_month is a QPointer, so once the month is deleted every cell is empty.
    if (!index.isValid() || !m_month)
        return {};
    const Glance::OverviewRow &r = m_overview.rows[size_t(index.row())];
    const int column = index.column();
    if (column >= FirstDay) {
        const int day = column - FirstDay;
        const int state = r.day[size_t(day)];
        switch (role) {
        case Qt::DisplayRole: return stateText(state);
        // NoChart gets no brush, so it shows as the legend's blank.
        case Qt::BackgroundRole: return state == NoChart ? QVariant() : QVariant(QBrush(stateColour(state)));
        // The foreground is fixed to black so the marks stay readable on the coloured backgrounds
        // whatever the palette.
        case Qt::ForegroundRole: return QBrush(Qt::black);
        case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
        case Qt::ToolTipRole: return dayToolTip(index.row(), day);
        // Sorting a day column orders rows by the state's integer value.
        case SortRole: return state;
        default: return {};
        }
    }
    const Glance::Totals totals = m_month->totals.at(r.node);
    // Per-meter rows have no totals shown. FlowHours sorts as 0.0 with blank text, while Volume
    // and Energy give nothing in either role.
    const bool perMeter = !r.meter.isEmpty();
    if (role == Qt::DisplayRole || role == SortRole) {
        switch (column) {
        case Group: return r.label;
        case Charts: return r.charts;
        case GapDays: return r.gapDays;
        case Incomplete: return r.incomplete;
        case Marked: return m_marked[size_t(index.row())];
        case FlowHours:
            if (perMeter)
                return role == SortRole ? QVariant(0.0) : QVariant();
            return role == SortRole ? QVariant(totals.flowHours) : QVariant(Glance::formatAmount(totals.flowHours));
        case Volume:
            if (perMeter)
                return {};
            // Sorts by the first unit's amount (0.0 when there is none), while the text lists the
            // amounts of every unit.
            return role == SortRole ? QVariant(totals.volume.empty() ? 0.0 : totals.volume.front().amount)
                                    : QVariant(Glance::Totals::amounts(totals.volume));
        case Energy:
            if (perMeter)
                return {};
            return role == SortRole ? QVariant(totals.energy.empty() ? 0.0 : totals.energy.front().amount)
                                    : QVariant(Glance::Totals::amounts(totals.energy));
        }
    }
    if (role == Qt::TextAlignmentRole && column != Group)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole && column == Group)
        return r.label;
    return {};
}

QVariant MonthOverviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) {
        // Eight names, one per column before FirstDay. Day columns are numbered from 1, so section
        // 8 shows "1" with the long date of month.first as its tooltip.
        static const char *const names[] = {"Group", "Charts", "Gap days", "Incomplete", "Marked", "Flow time (h)", "Volume", "Energy"};
        if (section < FirstDay)
            return QString::fromLatin1(names[section]);
        return QString::number(section - FirstDay + 1);
    }
    if (role == Qt::ToolTipRole && section >= FirstDay)
        return QLocale().toString(m_overview.month.first.addDays(section - FirstDay), QLocale::LongFormat);
    return {};
}

frmMonthOverview::frmMonthOverview(GlanceMonth *month, QWidget *parent) : QWidget(parent), m_month(month)
{
    setObjectName(QStringLiteral("frmMonthOverview"));
    // Falls back to the first day as yyyy-MM while the month has no name. It runs again on
    // factsChanged, when the name may have arrived.
    const auto title = [this] {
        const QString name = m_month->monthName().isEmpty() ? m_month->month.first.toString(QStringLiteral("yyyy-MM"))
                                                            : m_month->monthName();
        setWindowTitle(QStringLiteral("Month Overview - %1").arg(name));
    };
    title();
    setAttribute(Qt::WA_DeleteOnClose);

    cboLevel = new QComboBox(this);
    cboLevel->setObjectName(QStringLiteral("cboLevel"));
    const ChartTree &tree = month->tree();
    // The item data is the model level: "Sort key 1..keyCount", then "Each meter" as keyCount + 1.
    for (int level = 1; level <= tree.keyCount(); ++level) {
        cboLevel->addItem(QStringLiteral("Sort key %1").arg(level), level);
    }
    cboLevel->addItem(QStringLiteral("Each meter"), tree.keyCount() + 1);
    // With keyCount ≥ 1 this selects the deepest key, the model's starting level. The max keeps
    // index 0 when keyCount is 0.
    cboLevel->setCurrentIndex(std::max(0, tree.keyCount() - 1));

    auto *legend = new QLabel(this);
    legend->setObjectName(QStringLiteral("lblLegend"));
    // An HTML span coloured like the cell, holding the cell's escaped mark, followed by the
    // description.
    const auto swatch = [](int state, const QString &text) {
        return QStringLiteral("<span style='background-color:%1'>&nbsp;&nbsp;%2&nbsp;&nbsp;</span>&nbsp;%3&nbsp;&nbsp;&nbsp;")
            .arg(stateColour(state).name(), stateText(state).toHtmlEscaped(), text);
    };
    legend->setText(swatch(Covered, QStringLiteral("covered")) + swatch(Incomplete, QStringLiteral("incomplete chart"))
                    + swatch(Gap, QStringLiteral("gap (no chart)"))
                    + QStringLiteral("blank: before the first or after the last chart"));

    m_model = new MonthOverviewModel(month, this);
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    // Sorting uses SortRole so counts, amounts and states compare as numbers, not as display text.
    m_proxy->setSortRole(MonthOverviewModel::SortRole);
    tblDays = new QTableView(this);
    tblDays->setObjectName(QStringLiteral("tblDays"));
    tblDays->setModel(m_proxy);
    tblDays->setSortingEnabled(true);
    // Column -1 leaves rows in model order until a header is clicked.
    tblDays->sortByColumn(-1, Qt::AscendingOrder);
    tblDays->setSelectionMode(QAbstractItemView::SingleSelection);
    tblDays->setSelectionBehavior(QAbstractItemView::SelectItems);
    tblDays->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblDays->verticalHeader()->hide();
    tblDays->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    tblDays->horizontalHeader()->setMinimumSectionSize(10);
    // The Group column is 12 'M' wide and the counts fit their contents. Each day column is three
    // digits wide. It reruns after a level change or new facts, because the reset changes the
    // columns.
    const auto sizeColumns = [this] {
        const int dayWidth = fontMetrics().horizontalAdvance(QStringLiteral("000"));
        tblDays->setColumnWidth(MonthOverviewModel::Group, fontMetrics().horizontalAdvance(QLatin1Char('M')) * 12);
        for (int c = MonthOverviewModel::Charts; c < MonthOverviewModel::FirstDay; ++c)
            tblDays->resizeColumnToContents(c);
        for (int c = MonthOverviewModel::FirstDay; c < m_model->columnCount(); ++c)
            tblDays->setColumnWidth(c, dayWidth);
    };
    sizeColumns();
    // currentData is the level stored with the item, not the combo index.
    connect(cboLevel, &QComboBox::currentIndexChanged, this, [this, sizeColumns] {
        m_model->setLevel(cboLevel->currentData().toInt());
        sizeColumns();
    });
    connect(tblDays, &QTableView::clicked, this, &frmMonthOverview::cellClicked);
    // The rows come once the month is worked out (the model takes them first).
    const auto busy = [this] {
        // A busy cursor over the table until the month is ready.
        if (m_month->isReady())
            tblDays->viewport()->unsetCursor();
        else
            tblDays->viewport()->setCursor(Qt::BusyCursor);
    };
    busy();
    connect(month, &GlanceMonth::factsChanged, this, [title, sizeColumns, busy] {
        title();
        sizeColumns();
        busy();
    });

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Rows:"), this));
    top->addWidget(cboLevel);
    top->addSpacing(12);
    top->addWidget(legend, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(tblDays, 1);
}

// Wide enough for every column, day columns included; the opener bounds it by
// the room there is.
QSize frmMonthOverview::sizeHint() const
{
    const QMargins margins = layout()->contentsMargins();
    // Header length, both frames and the vertical scroll bar, plus the layout margins. The window
    // is whichever is wider, this or the layout's own hint, and 30 text lines high.
    const int table = tblDays->horizontalHeader()->length() + 2 * tblDays->frameWidth()
                      + tblDays->verticalScrollBar()->sizeHint().width();
    const int width = std::max(layout()->sizeHint().width(), table + margins.left() + margins.right());
    return QSize(width, fontMetrics().height() * 30);
}

void frmMonthOverview::cellClicked(const QModelIndex &index)
{
    if (!m_month)
        return;
    // Sorting reorders the proxy's rows, so the overview row must be read from the source index.
    const QModelIndex source = m_proxy->mapToSource(index);
    int row = -1;
    // A day cell asks chartForDay for that day's chart, and a Group cell gives the first table row
    // of its range. Any other column leaves -1, so nothing is emitted.
    if (source.column() >= MonthOverviewModel::FirstDay)
        row = m_model->overview().chartForDay(m_month->tree(), m_month->facts, source.row(),
                                              source.column() - MonthOverviewModel::FirstDay);
    else if (source.column() == MonthOverviewModel::Group)
        row = m_model->overview().rows[size_t(source.row())].rows.first;
    if (row >= 0)
        emit chartChosen(row);
}
