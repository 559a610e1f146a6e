#pragma once
// The Meter History window: the Volume (one line per VOL UNIT) and FLOW TIME
// of each chart of one meter across every month of the data root. The months
// are read on a worker thread, the plot filling in month by month with the
// progress shown; closing the window stops the reading. A click on a point
// asks for that chart.
#include "glance/MeterHistory.h"

#include <QWidget>
#include <memory>

class QChartView;
class QLabel;
class QLineSeries;
class QProgressBar;
class QTimer;
class QXYSeries;

class frmMeterHistory : public QWidget
{
    Q_OBJECT
public:
    frmMeterHistory(const QString &meter, std::vector<Glance::HistoryMonth> months, const DataLoader::LoadPlan &plan,
                    QWidget *parent = nullptr);
    ~frmMeterHistory() override;
    QSize sizeHint() const override;

    const QString &meter() const { return m_meter; }
    // The points plotted so far, month order then time order.
    const std::vector<Glance::HistoryPoint> &points() const { return m_points; }
    bool isReading() const { return m_reading; }
    // What a click on the point does.
    void choosePoint(int index);
    // The series a point is drawn in: Volume per unit, then FLOW TIME.
    QList<QXYSeries *> volumeSeries() const;
    QXYSeries *flowSeries() const;

    QChartView *chvVolume = nullptr;
    QChartView *chvFlow = nullptr;
    QProgressBar *prgRead = nullptr;
    QLabel *lblStatus = nullptr;

signals:
    void chartChosen(const Glance::HistoryPoint &point);
    // The reading ended: done, failed in some months, or stopped.
    void readingFinished();

private:
    struct Shared;
    void poll();
    void showPoints();
    QLineSeries *volumeLine(const QString &unit);
    void fitAxes();
    void pointClicked(QXYSeries *series, const QPointF &at);
    void pointHovered(QXYSeries *series, const QPointF &at, bool state);
    int nearestPoint(QXYSeries *series, const QPointF &at) const;

    QString m_meter;
    std::vector<QString> m_monthNames;
    std::shared_ptr<Shared> m_shared;
    QTimer *m_poll = nullptr;
    bool m_reading = true;
    std::vector<Glance::HistoryPoint> m_points;
    std::vector<std::vector<Glance::HistoryPoint>> m_monthPoints;  // per month, as they arrive
    // Per series, the index in m_points of each of its points.
    QHash<QXYSeries *, std::vector<int>> m_pointOf;
    QStringList m_units;
    QLineSeries *m_flow = nullptr;
};
