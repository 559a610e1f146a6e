#pragma once
// The find box above the chart tree: typing keeps only the charts whose meter,
// well, LSD, field, description, battery, pool or codes contain the text (any
// letter case), with the groups and days above them; the number of charts shown
// stands beside the box. Escape clears it and brings back the whole tree with the
// selection kept, the focus in the tree; Enter or Down goes to the first chart
// found. The box waits a moment after each key before it filters.
//
// While nothing is typed the view shows the tree model itself, at no cost; while
// filtering it shows a filter model, and a selection made there is passed on to
// the view's own selection model, the one the viewer listens to. Clearing puts
// the tree model, that selection model and the expanded nodes back.
//
// A row limit (set up by a window above the viewer: the marked charts) adds a
// toggle beside the box that keeps only its rows, together with the text.
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class ChartFilterModel;
class ChartTreeModel;
class QItemSelectionModel;
class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;
class QTreeView;

class TreeFilterBar : public QWidget
{
    Q_OBJECT
public:
    // The view must show model.
    TreeFilterBar(QTreeView *view, ChartTreeModel *model, QWidget *parent = nullptr);

    // Ctrl+F anywhere inside scope puts the focus in the box.
    void addFindShortcut(QWidget *scope);

    ChartFilterModel *filterModel() const { return m_filter; }
    bool isFiltering() const;
    // The view's index of a node of the tree model, and back.
    QModelIndex viewIndex(const QModelIndex &chartIndex) const;
    QModelIndex chartIndex(const QModelIndex &viewIndex) const;

    // Filters at once by text (what the box does a moment after a key).
    void applyFilter(const QString &text);
    // Empties the box, turns the row limit off and shows the whole tree, the
    // selection kept.
    void clearFilter();

    // Shows the row limit's toggle, named name; while it is checked only the
    // rows rows() gives (sorted, in table order) show.
    void setRowLimit(const QString &name, const QIcon &icon, std::function<std::vector<int>()> rows);
    // Filters again with what rows() gives now (while the toggle is checked).
    void refreshRowLimit();

    QLineEdit *txtFilter = nullptr;
    QLabel *lblCount = nullptr;
    QToolButton *cmdLimit = nullptr;  // hidden until setRowLimit

    // Milliseconds the box waits after a key.
    static constexpr int kDelay = 120;
    // Up to this many charts shown, every node is expanded.
    static constexpr int kExpandAllUpTo = 300;

signals:
    void filtered(int chartCount);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void filterNow();
    void showResult(int count);
    void startFiltering();
    void stopFiltering();
    void passOnSelection();
    void goToFirstFound();
    void expandForResult(int count);
    void showCount(int count);

    QTreeView *m_view;
    ChartTreeModel *m_model;
    ChartFilterModel *m_filter;
    QTimer *m_delay;
    std::function<std::vector<int>()> m_limitRows;
    QPointer<QItemSelectionModel> m_ownSelection;  // the view's, on the tree model
    QPointer<QItemSelectionModel> m_filteredSelection;  // the view's while filtering
    QList<QPersistentModelIndex> m_expanded;        // tree model nodes open before filtering
};
