/*
 * Adds the month-review commands to an MDI window and wires them to whichever chart viewer was
 * last active: month overview, totals, chart marks and their export, the same meter in the next or
 * previous month, and meter history. Activating a viewer window makes it the target (m_viewer)
 * and, the first time only, attaches tree emblems, tooltips, status-bar totals, a context menu and
 * a find-box limit to it. Commands that need another month either reuse a viewer already open on
 * it or read its data file on a worker thread and emit openMonthRequested. While such a read runs,
 * m_loading refuses further reads and disables the month-stepping actions.
 */
#include "glance/GlanceCommands.h"

#include "glance/GlanceMonth.h"
#include "glance/MarkControl.h"
#include "glance/frmMonthOverview.h"
#include "glance/frmTotals.h"
#include "glance/frmMeterHistory.h"
#include "glance/SameMeter.h"
#include "wizard/MonthFolders.h"
#include "data/DataLoader.h"
#include "sortkeys/MonthLoad.h"
#include "ground/SafeWrite.h"
#include "tree/ChartTreeModel.h"
#include "viewer/ChartCommands.h"
#include "viewer/TreeFilterBar.h"
#include "viewer/frmViewer.h"
#include "images/EarlyListing.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QStatusBar>
#include <QTreeView>

using Glance::Mark;

namespace {

// A white letter, bold, in a filled circle within box.
void paintEmblem(QPixmap &pm, const QRectF &box, const QColor &colour, const QString &letter, int pixelSize)
{
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The circle is filled with no outline; the pen turns white only afterwards, for the letter.
    p.drawEllipse(box);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(pixelSize);
    f.setBold(true);
    p.setFont(f);
    p.drawText(box, Qt::AlignCenter, letter);
}

// A tree picture with a small emblem in its lower right corner.
QIcon withEmblem(int picture, QColor colour, QChar letter)
{
    // Icons are built once for each picture, colour and letter and kept for the rest of the run;
    // the key joins the three, e.g. "3-#c03030-?".
    static QHash<QString, QIcon> cache;
    const QString key = QStringLiteral("%1-%2-%3").arg(picture).arg(colour.name()).arg(letter);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QPixmap pm = ChartTreeModel::picture(picture).pixmap(16, 16);
    // A box from 7.5 to 16 puts the emblem in the lower right quarter of the 16-pixel picture,
    // drawn over the picture itself.
    paintEmblem(pm, QRectF(7.5, 7.5, 8.5, 8.5), colour, QString(letter), 7);
    const QIcon icon(pm);
    cache.insert(key, icon);
    return icon;
}

// The "Marked charts" toggle of the find box: the query emblem on its own.
QIcon markedChartsIcon()
{
    QPixmap pm(16, 16);
    // Transparent first, so only the circle shows in the find box's toggle.
    pm.fill(Qt::transparent);
    paintEmblem(pm, QRectF(1.5, 1.5, 13, 13), QColor(0xc0, 0x30, 0x30), QStringLiteral("?"), 11);
    return QIcon(pm);
}

// Extra tree data for one node: the decoration role gets an emblem or nothing, and any other role
// gets tooltip text. Nodes outside the tree get an empty value.
QVariant nodeExtras(GlanceMonth *month, int node, int role)
{
    const ChartTree &tree = month->tree();
    if (node < 0 || node >= tree.nodeCount())
        return {};
    if (tree.isLeaf(node)) {
        const int row = tree.firstRow(node);
        // With no marks at all, the chart key is never built and the chart counts as unmarked.
        const Glance::ChartMark mark = month->marks.isEmpty() ? Glance::ChartMark()
                                                              : month->marks.markOf(Glance::ChartKey::of(*tree.table(), row));
        // Rows beyond the reasons worked out so far count as complete, so leaves show no reasons
        // until the month's facts arrive.
        const int reasons = row < int(month->facts.reasons.size()) ? month->facts.reasons[size_t(row)] : 0;
        if (role == Qt::DecorationRole) {
            if (mark.mark == Mark::Query)
                return withEmblem(tree.picture(node), QColor(0xc0, 0x30, 0x30), QLatin1Char('?'));
            if (mark.mark == Mark::Checked)
                return withEmblem(tree.picture(node), QColor(0x2e, 0x8b, 0x3e), QChar(0x2713));
            return {};
        }
        QStringList lines;
        if (mark.mark != Mark::None)
            lines << QStringLiteral("Marked: ") + Glance::markName(mark.mark);
        if (!mark.note.isEmpty())
            lines << QStringLiteral("Note: ") + mark.note;
        if (reasons)
            lines << QStringLiteral("Incomplete: ") + Coverage::reasonText(reasons);
        return lines.isEmpty() ? QVariant() : QVariant(lines.join(QLatin1Char('\n')));
    }
    // Group nodes depend on completeness and totals, which exist only once the month is ready;
    // leaves above need neither.
    if (!month->isReady())
        return {};  // the marks and totals come once the month is worked out
    // A node past the completeness list gets a default value, which shows no warning emblem.
    const Glance::NodeCompleteness c = node < int(month->completeness.size()) ? month->completeness[size_t(node)]
                                                                               : Glance::NodeCompleteness();
    if (role == Qt::DecorationRole) {
        if (c.gapDays > 0 || c.incomplete > 0)
            return withEmblem(tree.picture(node), QColor(0xd0, 0x80, 0x00), QLatin1Char('!'));
        return {};
    }
    // The totals come first, one per line, then the gap line only when the group has gaps or
    // incomplete charts.
    QStringList lines{month->totals.at(node).describe(QStringLiteral("\n"))};
    if (c.gapDays > 0 || c.incomplete > 0)
        lines << QStringLiteral("Gap days: %1, incomplete charts: %2").arg(c.gapDays).arg(c.incomplete);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

GlanceCommands::GlanceCommands(QMdiArea *area, QMenu *file, QAction *fileBefore, QMenu *view, QObject *parent)
    : QObject(parent), m_area(area)
{
    // Application-wide shortcuts let the mark keys work while another subwindow, such as the
    // overview, has focus.
    const auto make = [this](const QString &text, const char *name, const QKeySequence &keys = {}) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(keys);
        a->setShortcutContext(Qt::ApplicationShortcut);
        return a;
    };
    actMonthOverview = make(QStringLiteral("Month Overview"), "actMonthOverview");
    actTotals = make(QStringLiteral("Totals"), "actTotals");
    actMarkQuery = make(QStringLiteral("Mark Chart as Query"), "actMarkQuery", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Q));
    actMarkChecked = make(QStringLiteral("Mark Chart as Checked"), "actMarkChecked", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K));
    actMarkNote = make(QStringLiteral("Mark Note\u2026"), "actMarkNote", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N));
    actClearMark = make(QStringLiteral("Clear Mark"), "actClearMark", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_0));
    actExportMarked = make(QStringLiteral("Export Mar&ked Charts\u2026"), "actExportMarked");
    actSameMeterPrevious = make(QStringLiteral("Same Meter, Previous Month"), "actSameMeterPrevious",
                                QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_PageUp));
    actSameMeterNext = make(QStringLiteral("Same Meter, Next Month"), "actSameMeterNext",
                            QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_PageDown));
    actMeterHistory = make(QStringLiteral("Meter History"), "actMeterHistory");
    // Export goes into the File menu ahead of fileBefore; the rest go under View.
    file->insertAction(fileBefore, actExportMarked);
    view->addSeparator();
    view->addAction(actMonthOverview);
    view->addAction(actTotals);
    view->addAction(actSameMeterPrevious);
    view->addAction(actSameMeterNext);
    view->addAction(actMeterHistory);
    QMenu *marks = view->addMenu(QStringLiteral("Marks"));
    marks->setObjectName(QStringLiteral("mnuMarks"));
    marks->addActions({actMarkQuery, actMarkChecked, actMarkNote, actClearMark});

    connect(actMonthOverview, &QAction::triggered, this, &GlanceCommands::openOverview);
    connect(actTotals, &QAction::triggered, this, &GlanceCommands::openTotals);
    connect(actMarkQuery, &QAction::triggered, this, [this] { markAsked(int(Mark::Query)); });
    connect(actMarkChecked, &QAction::triggered, this, [this] { markAsked(int(Mark::Checked)); });
    connect(actClearMark, &QAction::triggered, this, [this] { markAsked(int(Mark::None)); });
    connect(actMarkNote, &QAction::triggered, this, &GlanceCommands::noteAsked);
    connect(actExportMarked, &QAction::triggered, this, &GlanceCommands::exportAsked);
    connect(actSameMeterPrevious, &QAction::triggered, this, [this] { sameMeter(-1); });
    connect(actSameMeterNext, &QAction::triggered, this, [this] { sameMeter(1); });
    connect(actMeterHistory, &QAction::triggered, this, &GlanceCommands::openMeterHistory);
    connect(area, &QMdiArea::subWindowActivated, this, &GlanceCommands::subWindowActivated);
    // Whenever a table is exported, a totals CSV for the exported group is written beside it as
    // well.
    ChartCommands::setExportCompanion([](const frmViewer &viewer, int node, const std::vector<int> &rows, const QString &path) {
        TableExport::Result r;
        r.ok = writeExportedTotals(viewer, node, rows, path, &r.message);
        return r;
    });
    // All actions start disabled until a viewer with charts becomes active.
    updateActions();
}

bool GlanceCommands::writeExportedTotals(const frmViewer &viewer, int node, const std::vector<int> &rows,
                                         const QString &tablePath, QString *error)
{
    const ChartTree &tree = viewer.treeModel()->tree();
    // A leaf, a node outside the tree or an empty row list writes nothing but still reports
    // success, so the table export itself does not fail.
    if (node < 0 || node >= tree.nodeCount() || tree.isLeaf(node) || rows.empty())
        return true;
    const Glance::GroupTotals totals = Glance::GroupTotals::compute(tree, rows);
    return SafeWrite::writeFile(Glance::totalsPathBeside(tablePath),
                                Glance::totalsCsv(Glance::nodeTotalsTable(tree, totals, node)), error);
}

void GlanceCommands::subWindowActivated(QMdiSubWindow *window)
{
    // Only viewer windows change the target; activating an overview, totals or history window, or
    // no window, keeps the last viewer so the commands still act on it.
    if (auto *v = window ? qobject_cast<frmViewer *>(window->widget()) : nullptr) {
        m_viewer = v;
        attach(v);
    }
    updateActions();
}

void GlanceCommands::updateActions()
{
    // Every command needs a viewer whose tree has nodes; moving to another month also waits for
    // any month read in progress.
    const bool has = m_viewer && m_viewer->treeModel() && !m_viewer->treeModel()->tree().isEmpty();
    for (QAction *a : {actMonthOverview, actTotals, actMarkQuery, actMarkChecked, actMarkNote, actClearMark, actExportMarked,
                       actMeterHistory})
        a->setEnabled(has);
    for (QAction *a : {actSameMeterPrevious, actSameMeterNext})
        a->setEnabled(has && !m_loading);
}

void GlanceCommands::attach(frmViewer *viewer)
{
    // Windows are activated many times; the property makes the hooks below be added once per
    // viewer.
    if (viewer->property("glanceAttached").toBool() || !viewer->treeModel())
        return;
    viewer->setProperty("glanceAttached", true);
    GlanceMonth *month = GlanceMonth::of(viewer);
    // The node-extras function outlives nothing it can check otherwise: once the month is
    // destroyed the guard is null and the tree gets no extras.
    QPointer<GlanceMonth> guard(month);
    viewer->treeModel()->setNodeExtras([guard](int node, int role) { return guard ? nodeExtras(guard, node, role) : QVariant(); });
    QTreeView *tree = viewer->treTree;
    // Marks change the emblems and tooltips, so the tree repaints.
    connect(month, &GlanceMonth::marksChanged, tree->viewport(), qOverload<>(&QWidget::update));

    // The totals of a selected group in the status bar.
    auto *totals = new QLabel(viewer->stbStatus);
    totals->setObjectName(QStringLiteral("stbTotals"));
    viewer->stbStatus->addWidget(totals);
    totals->hide();
    // Shows totals only for a group node of a ready month; a leaf, no selection or unready facts
    // hide the label.
    const auto showTotals = [totals, guard, tree] {
        const int node = ChartTreeModel::nodeOf(tree->currentIndex());
        if (!guard || !guard->isReady() || node < 0 || guard->tree().isLeaf(node)) {
            totals->hide();
            return;
        }
        totals->setText(guard->totals.at(node).describe(QStringLiteral(" \u00b7 ")));
        totals->setToolTip(totals->text());
        totals->show();
    };
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, totals, showTotals);
    // Once worked out, the marks and totals show where they belong.
    connect(month, &GlanceMonth::factsChanged, tree->viewport(), qOverload<>(&QWidget::update));
    connect(month, &GlanceMonth::factsChanged, totals, showTotals);

    // Marks from the tree's context menu.
    if (tree->contextMenuPolicy() == Qt::DefaultContextMenu) {
        // Only a tree still on the default menu policy is switched, so a context menu set up
        // elsewhere is kept.
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint &pos) {
            const QModelIndex index = tree->indexAt(pos);
            // Group nodes get no menu; marks apply to single charts.
            if (!index.isValid() || index.model()->hasChildren(index))
                return;
            // The mark actions act on currentRow(), so the clicked chart is made current before
            // the menu opens.
            tree->setCurrentIndex(index);
            QMenu menu(tree);
            menu.addActions({actMarkQuery, actMarkChecked, actMarkNote, actClearMark});
            menu.exec(tree->viewport()->mapToGlobal(pos));
        });
    }
    // The mark in the detail panel, and the marked charts in the find box.
    new MarkControl(month);
    if (auto *bar = viewer->findChild<TreeFilterBar *>()) {
        // The "Marked charts" limit asks for rows each time; it yields none once the month or its
        // table is gone.
        bar->setRowLimit(QStringLiteral("Marked charts"), markedChartsIcon(), [guard]() -> std::vector<int> {
            return guard && guard->tree().table() ? guard->marks.markedRows(*guard->tree().table()) : std::vector<int>();
        });
        connect(month, &GlanceMonth::marksChanged, bar, &TreeFilterBar::refreshRowLimit);
    }
    // A marks problem found when the month was set up is shown once, in this first attachment,
    // then cleared.
    if (!month->marksMessage.isEmpty())
        QMessageBox::warning(viewer, QStringLiteral("Marks"), month->marksMessage);
    month->marksMessage.clear();
}

QMdiSubWindow *GlanceCommands::addWindow(QWidget *widget)
{
    QMdiSubWindow *sub = m_area->addSubWindow(widget);
    // Closing the subwindow deletes it and the widget inside.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    fitWindow(sub);
    sub->show();
    return sub;
}

void GlanceCommands::fitWindow(QMdiSubWindow *sub)
{
    // The window's frame around the size the widget asks for, within the area.
    sub->resize(sub->sizeHint().boundedTo(m_area->size() - QSize(20, 20)).expandedTo(QSize(400, 240)));
}

frmMonthOverview *GlanceCommands::openOverview()
{
    if (!m_viewer)
        return nullptr;
    // Held weakly so a chart chosen after the viewer closed does nothing; showRow() returns on
    // null.
    QPointer<frmViewer> viewer = m_viewer;
    GlanceMonth *month = GlanceMonth::of(viewer);
    auto *w = new frmMonthOverview(month);
    connect(w, &frmMonthOverview::chartChosen, this, [viewer](int row) { showRow(viewer, row); });
    QMdiSubWindow *sub = addWindow(w);
    if (!month->isReady()) {
        // Opened before its rows: their columns widen it once they come,
        // unless the user has sized it meanwhile.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(month, &GlanceMonth::factsChanged, sub, [this, sub, once, fitted = sub->size()] {
            disconnect(*once);
            if (sub->size() == fitted && !sub->isMaximized())
                fitWindow(sub);
        });
    }
    return w;
}

frmTotals *GlanceCommands::openTotals()
{
    if (!m_viewer)
        return nullptr;
    auto *w = new frmTotals(GlanceMonth::of(m_viewer));
    addWindow(w);
    return w;
}

void GlanceCommands::showRow(frmViewer *viewer, int row)
{
    if (!viewer || !viewer->treeModel())
        return;
    const ChartTree &tree = viewer->treeModel()->tree();
    if (!tree.table() || row < 0 || row >= tree.table()->count())
        return;
    // The formula takes the leaves to be the last nodes of the tree, one per row in row order:
    // with 10 nodes and 6 rows, row 2 is node 6.
    const int leaf = tree.nodeCount() - tree.table()->count() + row;
    const QModelIndex index = viewer->treeModel()->indexOfNode(leaf);
    viewer->treTree->scrollTo(index);
    viewer->treTree->setCurrentIndex(index);
}

int GlanceCommands::currentRow() const
{
    if (!m_viewer)
        return -1;
    const int node = ChartTreeModel::nodeOf(m_viewer->treTree->currentIndex());
    const ChartTree &tree = m_viewer->treeModel()->tree();
    // A group node or no selection gives -1, which the mark and month commands report as "select a
    // chart".
    return node >= 0 && tree.isLeaf(node) ? tree.firstRow(node) : -1;
}

bool GlanceCommands::markCurrent(int mark, const QString &note, QString *error)
{
    const int row = currentRow();
    if (row < 0) {
        if (error)
            *error = QStringLiteral("Select a chart in the tree first.");
        return false;
    }
    // The mark is stored through the month of the current viewer; its own checks can fail and fill
    // error.
    return GlanceMonth::of(m_viewer)->setMark(row, {Mark(mark), note}, error);
}

void GlanceCommands::markAsked(int mark)
{
    GlanceMonth *month = GlanceMonth::of(m_viewer);
    const int row = currentRow();
    QString note;
    // Setting Query or Checked keeps the chart's existing note; clearing passes an empty note.
    if (month && row >= 0 && mark != int(Mark::None))
        note = month->marks.markOf(Glance::ChartKey::of(*month->tree().table(), row)).note;
    QString error;
    if (!markCurrent(mark, note, &error))
        QMessageBox::information(m_viewer, QStringLiteral("Marks"), error);
}

void GlanceCommands::noteAsked()
{
    GlanceMonth *month = GlanceMonth::of(m_viewer);
    const int row = currentRow();
    if (!month || row < 0) {
        QMessageBox::information(m_viewer, QStringLiteral("Marks"), QStringLiteral("Select a chart in the tree first."));
        return;
    }
    const Glance::ChartMark before = month->marks.markOf(Glance::ChartKey::of(*month->tree().table(), row));
    bool ok = false;
    const QString note = QInputDialog::getMultiLineText(m_viewer, QStringLiteral("Mark Note"), QStringLiteral("Note for this chart:"),
                                                        before.note, &ok);
    // Cancelling the dialog leaves both mark and note as they were.
    if (!ok)
        return;
    // A note on an unmarked chart marks it as Query, so the note has a mark to sit with.
    const Mark mark = before.mark == Mark::None ? Mark::Query : before.mark;
    QString error;
    if (!markCurrent(int(mark), note, &error))
        QMessageBox::warning(m_viewer, QStringLiteral("Marks"), error);
}

bool GlanceCommands::exportMarkedTo(const QString &path, QString *error) const
{
    GlanceMonth *month = GlanceMonth::of(m_viewer);
    // With no month or table this fails without filling error; exportAsked() then shows the
    // message with no detail.
    if (!month || !month->tree().table())
        return false;
    return SafeWrite::writeFile(path, month->marks.exportCsv(*month->tree().table()), error);
}

void GlanceCommands::exportAsked()
{
    if (!m_viewer)
        return;
    const QString path = QFileDialog::getSaveFileName(m_viewer, QStringLiteral("Export Marked Charts"), QString(),
                                                      QStringLiteral("CSV files (*.csv)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!exportMarkedTo(path, &error))
        QMessageBox::warning(m_viewer, QStringLiteral("Export Marked Charts"),
                             QStringLiteral("The marked charts were not written.\n%1").arg(error));
}

namespace {

// The month folder a viewer shows (its images folder's parent), cleaned.
QString monthFolderOf(const frmViewer *viewer)
{
    QString images = QDir::cleanPath(viewer->imagesFolder());
    // E.g. "/data/2023-12/Images" gives "/data/2023-12"; a path without '/' gives an empty string,
    // since -1 is raised to 0.
    return images.left(std::max<qsizetype>(0, images.lastIndexOf(QLatin1Char('/'))));
}

} // namespace

void GlanceCommands::sameMeter(int step)
{
    const int row = currentRow();
    // Checked before the row test so a read in progress ends the command silently.
    if (!m_viewer || m_loading)
        return;
    const QString title = QStringLiteral("Same Meter");
    if (row < 0) {
        QMessageBox::information(m_viewer, title, QStringLiteral("Select a chart in the tree first."));
        return;
    }
    const ChartTable &table = *m_viewer->charts();
    const QString meter = table.text(row, TextField::MeterID);
    // The time to look near in the other month, taken from the chart's own row; none when its DATE
    // ON cannot be read.
    const std::optional<Coverage::Minute> target = Glance::targetInAdjacentMonth(table, row, step);
    const QString monthFolder = monthFolderOf(m_viewer);
    // The data root is the parent of the month folder; its month folders are listed to find the
    // neighbour in step's direction.
    const QString root = monthFolder.left(std::max<qsizetype>(0, monthFolder.lastIndexOf(QLatin1Char('/'))));
    const QString month = Glance::adjacentMonth(MonthFolders::list(root), QDir(monthFolder).dirName(), step);
    if (!target || month.isEmpty()) {
        QMessageBox::information(m_viewer, title,
                                 !target ? QStringLiteral("This chart's DATE ON cannot be read.")
                                         : step < 0 ? QStringLiteral("There is no earlier month in this data root.")
                                                    : QStringLiteral("There is no later month in this data root."));
        return;
    }
    const QString folder = root + QLatin1Char('/') + month;
    // In the other month, the chart of the same meter nearest to that time is picked.
    openChartIn(folder, title, [meter, target = *target](const ChartTable &t) { return Glance::nearestChart(t, meter, target); },
                QStringLiteral("%1 has no chart of meter %2.").arg(month, meter));
}

frmMeterHistory *GlanceCommands::openMeterHistory()
{
    const int row = currentRow();
    const QString title = QStringLiteral("Meter History");
    if (!m_viewer)
        return nullptr;
    if (row < 0) {
        QMessageBox::information(m_viewer, title, QStringLiteral("Select a chart in the tree first."));
        return nullptr;
    }
    const QString meter = m_viewer->charts()->text(row, TextField::MeterID);
    const QString monthFolder = monthFolderOf(m_viewer);
    const QString root = monthFolder.left(std::max<qsizetype>(0, monthFolder.lastIndexOf(QLatin1Char('/'))));
    std::vector<Glance::HistoryMonth> months = Glance::historyMonths(root);
    // With no month history found under the root, the history holds just the viewer's own month,
    // with no table yet.
    if (months.empty())
        months.push_back({QDir(monthFolder).dirName(), {}, {}});
    // Months open in viewers are taken from them.
    for (Glance::HistoryMonth &m : months) {
        for (QMdiSubWindow *window : m_area->subWindowList()) {
            auto *v = qobject_cast<frmViewer *>(window->widget());
            // A month already open in any viewer reuses that viewer's table, so it is not read
            // again; folder paths are compared after cleaning.
            if (v && v->charts() && monthFolderOf(v) == root + QLatin1Char('/') + m.name) {
                m.table = v->charts();
                break;
            }
        }
        // The current month falls back to the current viewer's table when no folder matched above.
        if (!m.table && m.name == QDir(monthFolder).dirName())
            m.table = m_viewer->charts();
    }
    const DataLoader::LoadPlan plan = m_viewer->month() ? m_viewer->month()->plan : DataLoader::LoadPlan();
    auto *w = new frmMeterHistory(meter, std::move(months), plan);
    connect(w, &frmMeterHistory::chartChosen, this, [this, root, title](const Glance::HistoryPoint &p) {
        openChartIn(root + QLatin1Char('/') + p.month, title,
                    [key = p.key, meter = p.key.meter.toUtf8()](const ChartTable &t) {
                        for (int r = 0; r < t.count(); ++r) {
                            if (t.utf8(r, TextField::MeterID) == QByteArrayView(meter) && Glance::ChartKey::of(t, r) == key)
                                return r;
                        }
                        return -1;
                    },
                    QStringLiteral("%1 no longer has this chart of meter %2.").arg(p.month, p.key.meter));
    });
    addWindow(w);
    return w;
}

void GlanceCommands::openChartIn(const QString &folder, const QString &title, const std::function<int(const ChartTable &)> &pick,
                                 const QString &notFound)
{
    if (!m_viewer || m_loading)
        return;
    const QString month = QDir(folder).dirName();
    const auto missing = [this, title, notFound] { QMessageBox::information(m_viewer, title, notFound); };
    // A viewer already open on that month.
    for (QMdiSubWindow *window : m_area->subWindowList()) {
        auto *other = qobject_cast<frmViewer *>(window->widget());
        if (!other || !other->charts() || monthFolderOf(other) != folder)
            continue;
        const int found = pick(*other->charts());
        if (found < 0)
            return missing();
        m_area->setActiveSubWindow(window);
        showRow(other, found);
        return;
    }
    const QString dataFile = MonthFolders::dataFile(folder);
    // The month is sorted as the viewer's own month is.
    const DataLoader::LoadPlan plan = m_viewer->month() ? m_viewer->month()->plan : DataLoader::LoadPlan();
    // Without a data file or any sort keys to load it with, nothing is read.
    if (dataFile.isEmpty() || plan.keys.empty()) {
        QMessageBox::information(m_viewer, title, QStringLiteral("%1 has no data file to read.").arg(month));
        return;
    }
    // Its Images folder is listed meanwhile, for the month's completeness.
    ImageFiles::EarlyListing::start(folder + QStringLiteral("/Images"));
    // Read the month on a worker thread; the window stays responsive, with a
    // busy cursor and the progress shown, and the load can be cancelled.
    auto control = std::make_shared<DataLoader::LoadControl>();
    auto result = std::make_shared<DataLoader::LoadResult>();
    const QString path = folder + QLatin1Char('/') + dataFile;
    // The worker writes only into the shared result and reads only the shared control, both kept
    // alive by the lambdas that hold them.
    QThread *worker = QThread::create([control, result, path, plan] {
        const MonthFolders::ReachablePath reach(path);
        *result = DataLoader::load(reach.path(), plan, control.get());
    });
    // Progress runs from 0 to 1000, in thousandths of the file's bytes.
    auto *progress = new QProgressDialog(QStringLiteral("Reading %1\u2026").arg(month), QStringLiteral("Cancel"), 0, 1000, m_viewer);
    progress->setWindowTitle(title);
    // Reads shorter than 300 ms end before the dialog would show.
    progress->setMinimumDuration(300);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    connect(progress, &QProgressDialog::canceled, this, [control] { control->cancel(); });
    auto *tick = new QTimer(progress);
    connect(tick, &QTimer::timeout, progress, [progress, control] {
        const qint64 total = control->bytesTotal.load();
        // E.g. 3 MB read of 12 MB shows 250; before the size is known it shows 0.
        progress->setValue(total > 0 ? int(1000 * control->bytesRead.load() / total) : 0);
    });
    tick->start(100);
    // Set until the worker finishes; openChartIn() and sameMeter() return early while it holds.
    m_loading = true;
    updateActions();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QPointer<QProgressDialog> dialog(progress);
    connect(worker, &QThread::finished, this, [=, this] {
        // The thread object is freed later by the event loop, after its finished signal has been
        // handled.
        worker->deleteLater();
        // Closing the dialog reports a cancel: ask before.
        const bool cancelled = control->isCancelled();
        QApplication::restoreOverrideCursor();
        if (dialog)
            dialog->close();
        m_loading = false;
        updateActions();
        if (cancelled)
            return;
        // A read that was not cancelled but produced no table counts as failed.
        if (!result->table) {
            QMessageBox::warning(m_viewer, title, QStringLiteral("%1 could not be read.").arg(month));
            return;
        }
        const int found = pick(*result->table);
        if (found < 0)
            return missing();
        // The new month is handed on with the picked row, for a viewer to open on that chart.
        emit openMonthRequested(std::make_shared<const Month>(Month::make(result->table, plan, folder + QLatin1Char('/'), dataFile)),
                                found);
    });
    worker->start();
}
