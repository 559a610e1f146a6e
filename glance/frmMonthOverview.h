#pragma once
// The Month Overview window: a row per group (or per meter) and a cell per day
// saying whether the day is covered, a gap, or covered by an incomplete chart,
// with the row's counts and totals; a click on a day selects its chart.
#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

#include "glance/GlanceMonth.h"

class QComboBox;
class QSortFilterProxyModel;
class QTableView;

class MonthOverviewModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum { SortRole = Qt::UserRole + 1 };
    enum Column { Group, Charts, GapDays, Incomplete, Marked, FlowHours, Volume, Energy, FirstDay };

    explicit MonthOverviewModel(GlanceMonth *month, QObject *parent = nullptr);
    void setLevel(int level);
    const Glance::MonthOverview &overview() const { return m_overview; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void countMarks();
    QString dayToolTip(int row, int day) const;

    QPointer<GlanceMonth> m_month;
    Glance::MonthOverview m_overview;
    std::vector<int> m_marked;  // per overview row
};

class frmMonthOverview : public QWidget
{
    Q_OBJECT
public:
    explicit frmMonthOverview(GlanceMonth *month, QWidget *parent = nullptr);
    QSize sizeHint() const override;

    QComboBox *cboLevel = nullptr;
    QTableView *tblDays = nullptr;
    MonthOverviewModel *model() const { return m_model; }

signals:
    // A day cell was clicked: show this table row in the viewer.
    void chartChosen(int row);

private:
    void cellClicked(const QModelIndex &index);

    QPointer<GlanceMonth> m_month;
    MonthOverviewModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
};
