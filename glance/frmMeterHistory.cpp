/*
 * A window plotting one meter's charts across month folders. A QThread runs readMeterHistory,
 * which hands each month's points into Shared under its mutex. A 100 ms timer runs poll, which
 * swaps them out, files them by month and redraws everything through showPoints: one volume line
 * per unit and one flow line, each series with a list mapping its points to m_points. Hover and
 * click map a plotted point back to its HistoryPoint, for a tooltip or the chartChosen signal. The
 * thread holds its own share of Shared, so closing the window only cancels it.
 */
#include "glance/frmMeterHistory.h"

#include "glance/GroupTotals.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineSeries>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>
#include <cmath>
#include <mutex>
#include <optional>

using Glance::HistoryPoint;

// What the reading thread shares with the window: the window takes what has
// arrived on a timer, so the thread never touches the window.
struct frmMeterHistory::Shared {
    // Cancellation and progress counters, written by the reader and read by poll without the lock.
    Glance::HistoryControl control;
    std::mutex lock;
    // Month index with that month's points, appended by the reader in whatever order months end.
    std::vector<std::pair<int, std::vector<HistoryPoint>>> arrived;
    // Set once at the very end; poll treats its presence as the end of reading.
    std::optional<Glance::HistoryResult> result;
};

namespace {

QDateTime timeOf(Coverage::Minute minute)
{
    // The quotient by kMinutesPerDay is a Julian day number and the remainder the time of day; 510
    // minutes past a day boundary gives 08:30.
    const qint64 day = minute / Coverage::kMinutesPerDay;
    return QDateTime(QDate::fromJulianDay(day), QTime(0, 0).addSecs(int(minute - day * Coverage::kMinutesPerDay) * 60));
}

QChartView *makeView(const QString &title, const QString &name, QWidget *parent)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->legend()->setAlignment(Qt::AlignBottom);
    auto *view = new QChartView(chart, parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setAccessibleName(title);
    return view;
}

// Adds a series to a chart; the chart's axes come with its first series (an
// axis made before any series is not drawn once series come later).
void addSeries(QChart *chart, QXYSeries *series)
{
    chart->addSeries(series);
    if (chart->axes().isEmpty()) {
        auto *x = new QDateTimeAxis(chart);
        x->setFormat(QStringLiteral("yyyy-MM-dd"));
        x->setTitleText(QStringLiteral("DATE ON"));
        chart->addAxis(x, Qt::AlignBottom);
        auto *y = new QValueAxis(chart);
        y->setLabelFormat(QStringLiteral("%g"));
        chart->addAxis(y, Qt::AlignLeft);
    }
    // Every series, the first or a later one, attaches to the same two axes, so fitAxes sets one
    // range for the whole chart.
    for (QAbstractAxis *axis : chart->axes())
        series->attachAxis(axis);
}

} // namespace

frmMeterHistory::frmMeterHistory(const QString &meter, std::vector<Glance::HistoryMonth> months,
                                 const DataLoader::LoadPlan &plan, QWidget *parent)
    : QWidget(parent), m_meter(meter), m_shared(std::make_shared<Shared>())
{
    setObjectName(QStringLiteral("frmMeterHistory"));
    setWindowTitle(QStringLiteral("Meter History - %1").arg(meter));
    for (const Glance::HistoryMonth &m : months)
        m_monthNames.push_back(m.name);
    // One slot per month, indexed by the month number the reader reports, so months can land in
    // any order.
    m_monthPoints.resize(months.size());

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    prgRead = new QProgressBar(this);
    prgRead->setObjectName(QStringLiteral("prgRead"));
    // Each month counts 1000 steps. The floor of one month keeps an empty list from giving a 0..0
    // range, which QProgressBar draws as a busy indicator.
    prgRead->setRange(0, std::max<int>(1, int(months.size())) * 1000);
    prgRead->setValue(0);
    chvVolume = makeView(QStringLiteral("Volume"), QStringLiteral("chvVolume"), this);
    chvFlow = makeView(QStringLiteral("FLOW TIME (h)"), QStringLiteral("chvFlow"), this);
    // The flow line exists from the start; volume lines are made on demand, one per unit, in
    // volumeLine.
    m_flow = new QLineSeries(chvFlow->chart());
    m_flow->setName(QStringLiteral("FLOW TIME"));
    m_flow->setPointsVisible(true);
    addSeries(chvFlow->chart(), m_flow);
    connect(m_flow, &QXYSeries::clicked, this, [this](const QPointF &at) { pointClicked(m_flow, at); });
    connect(m_flow, &QXYSeries::hovered, this, [this](const QPointF &at, bool on) { pointHovered(m_flow, at, on); });

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(lblStatus, 1);
    top->addWidget(prgRead);
    layout->addLayout(top);
    layout->addWidget(chvVolume, 1);
    layout->addWidget(chvFlow, 1);

    m_poll = new QTimer(this);
    m_poll->setInterval(100);
    connect(m_poll, &QTimer::timeout, this, &frmMeterHistory::poll);
    m_poll->start();
    lblStatus->setText(QStringLiteral("Reading %1 months\u2026").arg(months.size()));

    // The thread captures its own copy of the pointer, so Shared outlives the window if the
    // reading is still running when it closes.
    std::shared_ptr<Shared> shared = m_shared;
    QThread *worker = QThread::create([shared, months = std::move(months), meter, plan] {
        Glance::HistoryResult result = Glance::readMeterHistory(
            months, meter, plan, &shared->control, [&shared](int month, const std::vector<HistoryPoint> &points) {
                const std::lock_guard<std::mutex> hold(shared->lock);
                shared->arrived.emplace_back(month, points);
            });
        // Points were already passed through arrived, so only the rest of the result, such as
        // unread, travels here.
        result.points.clear();  // handed over month by month already
        const std::lock_guard<std::mutex> hold(shared->lock);
        shared->result = std::move(result);
    });
    worker->setObjectName(QStringLiteral("meterHistoryReader"));
    // The thread is never joined; it deletes itself once its function returns.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

// The reading stops at its next check; the thread ends on its own.
frmMeterHistory::~frmMeterHistory()
{
    // This does not wait: the reader notices at its next check and its copy of Shared keeps the
    // state alive until then.
    m_shared->control.cancel();
}

QSize frmMeterHistory::sizeHint() const
{
    return {900, 640};
}

void frmMeterHistory::poll()
{
    std::vector<std::pair<int, std::vector<HistoryPoint>>> arrived;
    std::optional<Glance::HistoryResult> result;
    {
        const std::lock_guard<std::mutex> hold(m_shared->lock);
        // Swapping holds the lock only briefly; the chart work below runs with it released.
        arrived.swap(m_shared->arrived);
        result.swap(m_shared->result);
    }
    for (auto &[month, points] : arrived) {
        // An out-of-range month index from the reader is dropped.
        if (month >= 0 && size_t(month) < m_monthPoints.size())
            m_monthPoints[size_t(month)] = std::move(points);
    }
    if (!arrived.empty())
        showPoints();
    const Glance::HistoryControl &c = m_shared->control;
    const int done = c.monthsDone.load();
    // Whole months count 1000 each, plus the current month's thousandths until the result is in.
    // With 5 months, 2 done and 350 into the third gives 2350 of 5000.
    prgRead->setValue(std::min(prgRead->maximum(), done * 1000 + (result ? 0 : c.partThousandths())));
    if (!result) {
        lblStatus->setText(QStringLiteral("Reading months: %1 of %2 done\u2026").arg(done).arg(m_monthNames.size()));
        return;
    }
    m_poll->stop();
    m_reading = false;
    prgRead->hide();
    // m_points holds every plotted chart, so the count covers all months read.
    QString text = QStringLiteral("Meter %1: %2 charts in %3 months").arg(m_meter).arg(m_points.size()).arg(m_monthNames.size());
    if (m_points.empty())
        text = QStringLiteral("No chart of meter %1 in this data root").arg(m_meter);
    if (!result->unread.isEmpty()) {
        text += QStringLiteral("; not read: ") + result->unread.join(QStringLiteral(", "));
        lblStatus->setToolTip(result->unread.join(QLatin1Char('\n')));
    }
    lblStatus->setText(text);
    emit readingFinished();
}

QLineSeries *frmMeterHistory::volumeLine(const QString &unit)
{
    const qsizetype at = m_units.indexOf(unit);
    // The volume chart gets series only here, in the order of m_units, so a unit's position in
    // m_units is its series index.
    if (at >= 0)
        return static_cast<QLineSeries *>(chvVolume->chart()->series().at(at));
    QChart *chart = chvVolume->chart();
    auto *line = new QLineSeries(chart);
    line->setName(unit.isEmpty() ? QStringLiteral("Volume (no unit)") : QStringLiteral("Volume (%1)").arg(unit));
    line->setPointsVisible(true);
    addSeries(chart, line);
    m_units << unit;
    connect(line, &QXYSeries::clicked, this, [this, line](const QPointF &at) { pointClicked(line, at); });
    connect(line, &QXYSeries::hovered, this, [this, line](const QPointF &at, bool on) { pointHovered(line, at, on); });
    return line;
}

// All the points again, in month order then time order: months end in any order.
void frmMeterHistory::showPoints()
{
    m_points.clear();
    m_pointOf.clear();
    m_flow->clear();
    for (QXYSeries *line : volumeSeries())
        line->clear();
    for (const std::vector<HistoryPoint> &month : m_monthPoints) {
        for (const HistoryPoint &p : month) {
            const int index = int(m_points.size());
            m_points.push_back(p);
            const double x = double(timeOf(p.start).toMSecsSinceEpoch());
            QLineSeries *line = volumeLine(p.volUnit);
            line->append(x, p.volume);
            m_pointOf[line].push_back(index);
            // Flow is plotted only where readable, so the flow line can hold fewer points than the
            // volume lines; m_pointOf keeps the mapping per series.
            if (p.flowHours) {
                m_flow->append(x, *p.flowHours);
                m_pointOf[m_flow].push_back(index);
            }
        }
    }
    fitAxes();
}

void frmMeterHistory::fitAxes()
{
    for (QChartView *view : {chvVolume, chvFlow}) {
        // y0 starts at 0 so the value axis always includes zero unless some value is negative.
        double x0 = INFINITY, x1 = -INFINITY, y0 = 0, y1 = -INFINITY;
        for (QAbstractSeries *s : view->chart()->series()) {
            for (const QPointF &p : static_cast<QXYSeries *>(s)->points()) {
                x0 = std::min(x0, p.x());
                x1 = std::max(x1, p.x());
                y0 = std::min(y0, p.y());
                y1 = std::max(y1, p.y());
            }
        }
        // x1 < x0 only when no series has a point; the axes are then left alone.
        if (x1 < x0 || view->chart()->axes().isEmpty())
            continue;
        // A day on either side, and room above the highest point.
        const double day = 86400000.0;
        const QList<QAbstractAxis *> x = view->chart()->axes(Qt::Horizontal);
        const QList<QAbstractAxis *> y = view->chart()->axes(Qt::Vertical);
        static_cast<QDateTimeAxis *>(x.front())->setRange(QDateTime::fromMSecsSinceEpoch(qint64(x0 - day)),
                                                          QDateTime::fromMSecsSinceEpoch(qint64(x1 + day)));
        auto *values = static_cast<QValueAxis *>(y.front());
        // 8% headroom above the highest point: values 0..50 give 0..54 before applyNiceNumbers
        // rounds. When every value equals y0, the range is y0..y0+1.
        values->setRange(y0, y1 > y0 ? y1 + (y1 - y0) * 0.08 : y0 + 1);
        values->applyNiceNumbers();
    }
}

QList<QXYSeries *> frmMeterHistory::volumeSeries() const
{
    QList<QXYSeries *> out;
    for (QAbstractSeries *s : chvVolume->chart()->series())
        out << static_cast<QXYSeries *>(s);
    return out;
}

QXYSeries *frmMeterHistory::flowSeries() const
{
    return m_flow;
}

int frmMeterHistory::nearestPoint(QXYSeries *series, const QPointF &at) const
{
    const auto it = m_pointOf.constFind(series);
    if (it == m_pointOf.constEnd())
        return -1;
    const QList<QPointF> shown = series->points();
    int best = -1;
    double bestDistance = 0;
    // Only the x distance is compared: hovered and clicked report a position on the line, and
    // points are sorted by time within each month.
    for (int i = 0; i < shown.size() && i < int(it->size()); ++i) {
        const double d = std::abs(shown[i].x() - at.x());
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    // The position within the series is translated through m_pointOf into an m_points index.
    return best < 0 ? -1 : (*it)[size_t(best)];
}

void frmMeterHistory::pointClicked(QXYSeries *series, const QPointF &at)
{
    const int index = nearestPoint(series, at);
    if (index >= 0)
        choosePoint(index);
}

void frmMeterHistory::pointHovered(QXYSeries *series, const QPointF &at, bool state)
{
    if (!state) {
        QToolTip::hideText();
        return;
    }
    const int index = nearestPoint(series, at);
    if (index < 0)
        return;
    const HistoryPoint &p = m_points[size_t(index)];
    // The chart's DATE ON and TIME ON, its month folder, then its volume and unit.
    QString text = QStringLiteral("%1 %2 (%3)\nVolume: %4 %5").arg(p.key.dateOn, p.key.timeOn, p.month,
                                                                 Glance::formatAmount(p.volume), p.volUnit);
    text += QStringLiteral("\nFLOW TIME: ") + (p.flowHours ? Glance::formatAmount(*p.flowHours) + QStringLiteral(" h") : QStringLiteral("unreadable"));
    text += QStringLiteral("\nClick to open the chart");
    QToolTip::showText(QCursor::pos(), text, this);
}

void frmMeterHistory::choosePoint(int index)
{
    // Guards against an index from a stale or empty list.
    if (index >= 0 && index < int(m_points.size()))
        emit chartChosen(m_points[size_t(index)]);
}
