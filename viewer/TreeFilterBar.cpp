/*
 * Switches the tree view between the chart tree model and a filter model over it. Each edit
 * restarts a single-shot timer whose timeout runs filterNow; applyFilter gives the text to the
 * filter model, and showResult either swaps the filter model in (startFiltering) or puts the tree
 * model back (stopFiltering), depending on whether the filter model still filters. While it is
 * swapped in, passOnSelection copies each pick into the tree model's selection model, which
 * startFiltering saved together with the open nodes and which stopFiltering puts back. The
 * row-limit toggle goes through refreshRowLimit, which first applies any text still waiting so
 * that text and rows take effect together.
 */
#include "viewer/TreeFilterBar.h"

#include "tree/ChartFilterModel.h"
#include "tree/ChartTreeModel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

TreeFilterBar::TreeFilterBar(QTreeView *view, ChartTreeModel *model, QWidget *parent)
    : QWidget(parent), m_view(view), m_model(model)
{
    setObjectName(QStringLiteral("TreeFilterBar"));
    // Built once over the tree model and kept for the bar's life; the view holds it only while
    // filtering.
    m_filter = new ChartFilterModel(model, this);

    txtFilter = new QLineEdit(this);
    txtFilter->setObjectName(QStringLiteral("txtFilter"));
    txtFilter->setPlaceholderText(QStringLiteral("Find charts"));
    txtFilter->setAccessibleName(QStringLiteral("Find charts"));
    txtFilter->setToolTip(QStringLiteral("Meter, well, LSD, field, description, battery, pool or code (Ctrl+F)"));
    txtFilter->setClearButtonEnabled(true);
    // The bar sees the box's key presses first (eventFilter), so Escape, Enter and Down are taken
    // before the line edit acts on them.
    txtFilter->installEventFilter(this);
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    lblCount->setAccessibleDescription(QStringLiteral("Charts shown"));
    cmdLimit = new QToolButton(this);
    cmdLimit->setObjectName(QStringLiteral("cmdLimit"));
    cmdLimit->setCheckable(true);
    cmdLimit->setAutoRaise(true);
    cmdLimit->setToolButtonStyle(Qt::ToolButtonIconOnly);
    cmdLimit->hide();
    // A toggle filters again at once, without the typing delay.
    connect(cmdLimit, &QToolButton::toggled, this, &TreeFilterBar::refreshRowLimit);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(txtFilter, 1);
    layout->addWidget(cmdLimit);
    layout->addWidget(lblCount);

    m_delay = new QTimer(this);
    m_delay->setSingleShot(true);
    m_delay->setInterval(kDelay);
    connect(m_delay, &QTimer::timeout, this, &TreeFilterBar::filterNow);
    // Only user edits restart the timer, and every key restarts it, so filtering runs kDelay ms
    // after the last key; text set by applyFilter does not start it.
    connect(txtFilter, &QLineEdit::textEdited, m_delay, qOverload<>(&QTimer::start));
    // The clear button empties the box without an edit signal (the row
    // limit stays).
    connect(txtFilter, &QLineEdit::textChanged, this, [this](const QString &text) {
        // When the view already shows the tree model, an emptied box needs no filtering.
        if (text.isEmpty() && isFiltering())
            applyFilter(QString());
    });
    // A reset brings a new tree, so the count is read again from the filter model over it.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { showCount(m_filter->chartCount()); });
    showCount(m_filter->chartCount());
}

void TreeFilterBar::addFindShortcut(QWidget *scope)
{
    auto *find = new QAction(QStringLiteral("Find Charts"), scope);
    find->setObjectName(QStringLiteral("actFindCharts"));
    // WidgetWithChildrenShortcut keeps the shortcut to scope and its children; the bar itself need
    // not be focused.
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QAction::triggered, this, [this] {
        txtFilter->setFocus(Qt::ShortcutFocusReason);
        txtFilter->selectAll();
    });
    scope->addAction(find);
}

bool TreeFilterBar::isFiltering() const
{
    // Judged by the model the view holds, not by the text, so it stays true from startFiltering to
    // stopFiltering.
    return m_view->model() == m_filter;
}

QModelIndex TreeFilterBar::viewIndex(const QModelIndex &chartIndex) const
{
    // While the view shows the tree model, its indexes are the tree model's and pass through
    // unchanged.
    return isFiltering() ? m_filter->mapFromSource(chartIndex) : chartIndex;
}

QModelIndex TreeFilterBar::chartIndex(const QModelIndex &viewIndex) const
{
    return isFiltering() ? m_filter->mapToSource(viewIndex) : viewIndex;
}

// Escape empties the box and goes back to the tree; Enter or Down goes to the
// first chart found.
bool TreeFilterBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtFilter && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Any modifier other than the keypad's leaves the key to the line edit, so Shift+Enter or
        // Ctrl+Down keep their usual meaning.
        if (key->modifiers() & ~Qt::KeypadModifier)
            return QWidget::eventFilter(watched, event);
        switch (key->key()) {
        case Qt::Key_Escape:
            clearFilter();
            m_view->setFocus(Qt::OtherFocusReason);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Down:
            goToFirstFound();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TreeFilterBar::goToFirstFound()
{
    // Text still waiting on the timer, or differing from what the filter last applied, is applied
    // first, so the chart found matches what the box shows.
    if (m_delay->isActive() || txtFilter->text() != m_filter->filterText())
        filterNow();
    const ChartTree &tree = m_model->tree();
    const std::vector<int> &rows = m_filter->shownRows();
    // With no tree, no table or nothing shown there is no chart to go to.
    if (tree.isEmpty() || !tree.table() || rows.empty())
        return;
    // The leaves are taken to hold the last count() node numbers in table-row order: with 40 nodes
    // and 30 rows, the first shown row 5 is node 40 - 30 + 5 = 15.
    const int leaf = tree.nodeCount() - tree.table()->count() + rows.front();
    const QModelIndex shown = viewIndex(m_model->indexOfNode(leaf));
    // An index the view's model cannot show leaves the focus and selection where they are.
    if (!shown.isValid())
        return;
    m_view->setFocus(Qt::OtherFocusReason);
    // The whole row replaces the selection; while filtering, passOnSelection then carries it to
    // the tree model's selection model.
    m_view->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(shown);
}

void TreeFilterBar::filterNow()
{
    applyFilter(txtFilter->text());
}

void TreeFilterBar::applyFilter(const QString &text)
{
    // Stopped so that a pending timeout does not filter a second time with the same text.
    m_delay->stop();
    if (txtFilter->text() != text) {
        // Blocked so that the textChanged handler does not run applyFilter again when the text is
        // emptied.
        const QSignalBlocker quiet(txtFilter);
        txtFilter->setText(text);
    }
    // setFilterText returns the number of charts now shown.
    showResult(m_filter->setFilterText(text));
}

void TreeFilterBar::showResult(int count)
{
    // The filter model decides: an empty text with the row limit on still filters and keeps the
    // filtered view.
    if (m_filter->isFiltering()) {
        startFiltering();
        expandForResult(count);
    } else {
        stopFiltering();
    }
    showCount(count);
    // Emitted on every apply, even when the count is the same as before.
    emit filtered(count);
}

void TreeFilterBar::clearFilter()
{
    // Blocked so that toggled does not run refreshRowLimit, which would filter once with the old
    // text; the limit is dropped here and applyFilter filters once.
    if (cmdLimit->isChecked()) {
        const QSignalBlocker quiet(cmdLimit);
        cmdLimit->setChecked(false);
        m_filter->setRowLimit(std::nullopt);
    }
    applyFilter(QString());
}

void TreeFilterBar::setRowLimit(const QString &name, const QIcon &icon, std::function<std::vector<int>()> rows)
{
    // Kept and called at each refresh; nothing is filtered until the toggle is checked.
    m_limitRows = std::move(rows);
    cmdLimit->setText(name);
    cmdLimit->setToolTip(name);
    cmdLimit->setAccessibleName(name);
    cmdLimit->setIcon(icon);
    cmdLimit->show();
}

void TreeFilterBar::refreshRowLimit()
{
    // Checked without a rows function counts as off; off with no limit in force leaves nothing to
    // undo.
    const bool on = cmdLimit->isChecked() && m_limitRows;
    if (!on && !m_filter->hasRowLimit())
        return;
    // A text still waiting for its moment goes along.
    if (m_delay->isActive() || txtFilter->text() != m_filter->filterText()) {
        m_delay->stop();
        m_filter->setFilterText(txtFilter->text());
    }
    // m_limitRows() is called now, so the rows are the ones that function gives at this moment.
    showResult(m_filter->setRowLimit(on ? std::optional(m_limitRows()) : std::nullopt));
}

void TreeFilterBar::startFiltering()
{
    // Only the first filter of a run saves the tree's state; later texts keep what was saved then.
    if (isFiltering())
        return;
    // Saved before setModel, because setModel gives the view a fresh selection model.
    m_ownSelection = m_view->selectionModel();
    // The nodes the user opened, found through the open ones only.
    m_expanded.clear();
    // Depth-first from the invisible root, going into expanded nodes only; persistent indexes keep
    // them valid across the model swap.
    QList<QModelIndex> open = {QModelIndex()};
    while (!open.isEmpty()) {
        const QModelIndex parent = open.takeLast();
        for (int r = 0, n = m_model->rowCount(parent); r < n; ++r) {
            const QModelIndex child = m_model->index(r, 0, parent);
            if (m_view->isExpanded(child)) {
                m_expanded.append(child);
                open.append(child);
            }
        }
    }
    // setModel makes the view create a selection model on the filter model; that one is remembered
    // and watched.
    m_view->setModel(m_filter);
    m_filteredSelection = m_view->selectionModel();
    connect(m_filteredSelection, &QItemSelectionModel::selectionChanged, this, &TreeFilterBar::passOnSelection);
    if (m_ownSelection) {
        const QModelIndexList selected = m_ownSelection->selectedIndexes();
        if (!selected.isEmpty()) {
            // Mapping is invalid when the filter hides the selected node; the filtered view then
            // starts with nothing selected.
            const QModelIndex shown = m_filter->mapFromSource(selected.first());
            if (shown.isValid())
                m_view->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect
                                                                     | QItemSelectionModel::Rows);
        }
    }
}

// A chart picked in the filtered tree is picked in the view's own selection,
// which the viewer follows. A selection that the filter hides is kept there.
void TreeFilterBar::passOnSelection()
{
    // Signals from a selection model the view no longer holds, or arriving after the tree's own
    // has gone, are ignored.
    if (!m_filteredSelection || m_filteredSelection != m_view->selectionModel() || !m_ownSelection)
        return;
    const QModelIndexList selected = m_filteredSelection->selectedIndexes();
    if (selected.isEmpty())
        return;
    const QModelIndex chart = m_filter->mapToSource(selected.first());
    // Skipped when already selected, so the viewer gets no selection change for a pick it already
    // shows.
    if (!m_ownSelection->isSelected(chart))
        m_ownSelection->setCurrentIndex(chart, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TreeFilterBar::stopFiltering()
{
    if (!isFiltering())
        return;
    // The filtered selection says nothing more: the view drops it for the tree
    // model's, and its last signals would carry indexes of the filter model.
    QItemSelectionModel *filtered = m_view->selectionModel();
    // Disconnected before setModel, so the filter model's last selection signals never reach
    // passOnSelection.
    disconnect(filtered, nullptr, this, nullptr);
    m_filteredSelection.clear();
    m_view->setModel(m_model);
    QItemSelectionModel *made = m_view->selectionModel();
    // The saved selection model goes back only while it still belongs to the tree model; the one
    // setModel made is then disposed of. Otherwise the new one stays.
    if (m_ownSelection && m_ownSelection->model() == m_model) {
        m_view->setSelectionModel(m_ownSelection);
        if (made != m_ownSelection.data())
            made->deleteLater();
    }
    // After setModel the view no longer uses the filtered selection model, so the bar disposes of
    // it.
    filtered->deleteLater();
    // Only nodes open before filtering are reopened; those opened while filtering are not kept.
    for (const QPersistentModelIndex &node : std::as_const(m_expanded))
        m_view->expand(node);
    m_expanded.clear();
    const QModelIndexList selected = m_view->selectionModel()->selectedIndexes();
    if (!selected.isEmpty()) {
        // Brings the kept selection back into view as the current row.
        m_view->setCurrentIndex(selected.first());
        m_view->scrollTo(selected.first());
    }
}

void TreeFilterBar::expandForResult(int count)
{
    // With 300 charts or fewer every node opens; with 301 or more only the root opens, and only if
    // the tree keeps its root expanded.
    if (count <= kExpandAllUpTo) {
        m_view->expandAll();
        return;
    }
    if (m_model->tree().rootExpanded())
        m_view->expand(m_filter->mapFromSource(m_model->rootIndex()));
}

void TreeFilterBar::showCount(int count)
{
    // One chart reads "1 chart"; 0 or 2 and more read "%1 charts".
    lblCount->setText(count == 1 ? QStringLiteral("1 chart") : QStringLiteral("%1 charts").arg(count));
    lblCount->setAccessibleName(lblCount->text());
}
