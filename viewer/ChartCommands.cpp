/*
 * Carries out the viewer's menu commands: chart export, print and copy, table export, and the find
 * box over the tree. The row the detail panel shows is kept as a dynamic property on the viewer,
 * set from chartDetailShown once attach has run, and currentRow checks it against the loaded table
 * on every read. Table commands take the rows under the root or the selected node as one span and,
 * while the filter bar filters, keep only the rows it shows. Dialogs and message boxes go through
 * Seams, and every failure text is capped with TextFit before it is shown.
 */
#include "viewer/ChartCommands.h"

#include "ground/Seams.h"
#include "tree/ChartFilterModel.h"
#include "tree/ChartTreeModel.h"
#include "tree/TextFit.h"
#include "viewer/TreeFilterBar.h"
#include "viewer/frmViewer.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QBoxLayout>
#include <QFileInfo>
#include <QRegularExpression>
#include <QClipboard>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTreeView>
#include <algorithm>

namespace ChartCommands {
namespace {

// Dynamic property written by attach and its signal connection, and read by currentRow.
const char kRowProperty[] = "pellomirChartRow";
constexpr qsizetype kMaxBaseName = 100;

// The node of the tree model behind the view's selected index, -1 for none.
int selectedNode(const frmViewer &viewer)
{
    const QModelIndexList selected = viewer.treTree->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return -1;
    QModelIndex index = selected.first();
    // The tree may show the filter model over the tree model; each proxy layer is mapped back
    // until the index belongs to a model that is not a proxy, whose node number nodeOf then reads.
    while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(index.model()))
        index = proxy->mapToSource(index);
    return ChartTreeModel::nodeOf(index);
}

// The image's file name without folders, for titles and default names.
QString chartBaseName(const frmViewer &viewer)
{
    const int row = currentRow(viewer);
    if (row < 0)
        return QStringLiteral("chart");
    QString name = QFileInfo(viewer.charts()->text(row, TextField::FileName)).completeBaseName();
    // Truncation comes before the replacement: "Well 7.tif" becomes "Well_7", and a name that ends
    // up empty falls back to "chart".
    name.truncate(kMaxBaseName);  // a cell of any length makes a name of a sane length
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    return name.isEmpty() ? QStringLiteral("chart") : name;
}

QString chosenPath(QFileDialog *dialog)
{
    Seams::showModal(dialog);
    // A cancelled dialog yields no files, so callers get an empty path and return.
    const QStringList files = dialog->result() == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    dialog->deleteLater();
    return files.isEmpty() ? QString() : files.first();
}

// The box takes the top of the tree's place (or its own line in the tree's layout).
void placeAboveTree(frmViewer &viewer, TreeFilterBar *bar)
{
    QTreeView *tree = viewer.treTree;
    if (auto *box = qobject_cast<QBoxLayout *>(tree->parentWidget() ? tree->parentWidget()->layout() : nullptr)) {
        const int at = box->indexOf(tree);
        // Only a vertical box can hold the bar above the tree; inserting at the tree's own index
        // pushes the tree one place down.
        if (at >= 0 && (box->direction() == QBoxLayout::TopToBottom)) {
            box->insertWidget(at, bar);
            return;
        }
    }
    // Without such a layout the bar is placed by hand: a tree at y 10 with height 300 and a bar
    // hint of 28 gives the bar y 10 to 38 and the tree y 38 with height 272; std::max keeps a
    // short tree from a negative height.
    const QRect place = tree->geometry();
    const int height = bar->sizeHint().height();
    bar->setGeometry(place.x(), place.y(), place.width(), height);
    tree->setGeometry(place.x(), place.y() + height, place.width(), std::max(0, place.height() - height));
    bar->show();
}

} // namespace

TreeFilterBar *attach(frmViewer &viewer)
{
    // A second call returns the existing bar, so the box and the signal connection are made once.
    if (TreeFilterBar *bar = filterBar(viewer))
        return bar;
    auto *bar = new TreeFilterBar(viewer.treTree, viewer.treeModel(), &viewer);
    bar->addFindShortcut(&viewer);
    placeAboveTree(viewer, bar);
    // Stays -1 until the first chartDetailShown, so currentRow reports no chart before any click.
    viewer.setProperty(kRowProperty, -1);
    QObject::connect(&viewer, &frmViewer::chartDetailShown, &viewer,
                     [v = &viewer](int row) { v->setProperty(kRowProperty, row); });
    return bar;
}

TreeFilterBar *filterBar(const frmViewer &viewer)
{
    return viewer.findChild<TreeFilterBar *>();
}

int currentRow(const frmViewer &viewer)
{
    bool ok = false;
    const int row = viewer.property(kRowProperty).toInt(&ok);
    // A stored row past the current table's end, or with no table loaded, gives -1 rather than an
    // out-of-range read.
    return ok && viewer.charts() && row >= 0 && row < viewer.charts()->count() ? row : -1;
}

QImage shownImage(const frmViewer &viewer)
{
    const ImagePane *pane = viewer.ldLead[0];
    if (!pane || pane->isHidden() || !pane->hasImage())
        return {};
    // The pane may hold the image at a reduced scale; the export is full size.
    return pane->fullImage();
}

ChartExport::Result exportChartTo(const frmViewer &viewer, const QString &path)
{
    const int row = currentRow(viewer);
    const QList<ChartExport::Field> fields = row >= 0 ? ChartExport::captionFields(*viewer.charts(), row)
                                                      : QList<ChartExport::Field>();
    return ChartExport::exportChart(shownImage(viewer), fields, path);
}

QFileDialog *saveDialog(QWidget *parent, const QString &title, const QStringList &filters, const QString &suffix)
{
    auto *dialog = new QFileDialog(parent, title);
    dialog->setObjectName(QStringLiteral("dlgSave"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(filters);
    dialog->setDefaultSuffix(suffix);
    // Setting this environment variable forces Qt's own dialog in place of the platform's.
    dialog->setOption(QFileDialog::DontUseNativeDialog, qEnvironmentVariableIsSet("PELLOMIR_PLAIN_DIALOGS"));
    return dialog;
}

void exportChart(frmViewer &viewer)
{
    // Checked before the dialog, so nobody is asked for a file name when there is nothing to
    // write.
    if (shownImage(viewer).isNull()) {
        Seams::messageBox(QStringLiteral("There is no chart image on display to export."));
        return;
    }
    QFileDialog *dialog = saveDialog(&viewer, QStringLiteral("Export Chart"),
                                     {QStringLiteral("PNG image (*.png)"), QStringLiteral("JPEG image (*.jpg *.jpeg)"),
                                      QStringLiteral("PDF document (*.pdf)")},
                                     QStringLiteral("png"));
    dialog->selectFile(chartBaseName(viewer) + QStringLiteral(".png"));
    const QString path = chosenPath(dialog);
    if (path.isEmpty())
        return;
    // The cursor is restored before any message box, so a warning never shows under the wait
    // cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ChartExport::Result result = exportChartTo(viewer, path);
    QApplication::restoreOverrideCursor();
    if (!result.ok)
        Seams::messageBox(QStringLiteral("The chart could not be exported to %1:\n%2")
                              .arg(TextFit::capLength(path), TextFit::capLength(result.message)),
                          QStringLiteral("Export Chart"), Seams::Icon::Warning);
}

void printChart(frmViewer &viewer)
{
    const QImage shown = shownImage(viewer);
    if (shown.isNull()) {
        Seams::messageBox(QStringLiteral("There is no chart image on display to print."));
        return;
    }
    const int row = currentRow(viewer);
    // The caption strip is built at the image's width; with no current row it is built from no
    // fields.
    const QImage strip = ChartExport::captionStrip(
        row >= 0 ? ChartExport::captionFields(*viewer.charts(), row) : QList<ChartExport::Field>(), shown.width());
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(chartBaseName(viewer));
    printer.setPageOrientation(shown.width() > shown.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    auto *preview = new QPrintPreviewDialog(&printer, &viewer);
    preview->setObjectName(QStringLiteral("dlgPrintPreview"));
    preview->setWindowTitle(QStringLiteral("Print Chart"));
    // The lambda takes shown and strip by reference; the preview is shown modally and deleted
    // before this function returns, while both still exist.
    QObject::connect(preview, &QPrintPreviewDialog::paintRequested, preview, [&](QPrinter *target) {
        QPainter painter(target);
        // The page rectangle in device pixels is moved to start at 0,0 to match the painter's
        // origin.
        ChartExport::paintPage(painter, target->pageRect(QPrinter::DevicePixel).translated(
                                            -target->pageRect(QPrinter::DevicePixel).topLeft()),
                               shown, strip);
    });
    Seams::showModal(preview);
    delete preview;
}

bool copyImage(const frmViewer &viewer)
{
    const QImage shown = shownImage(viewer);
    if (shown.isNull())
        return false;
    QGuiApplication::clipboard()->setImage(shown);
    return true;
}

bool copyData(const frmViewer &viewer)
{
    const int row = currentRow(viewer);
    if (row < 0)
        return false;
    // Only this one row is asked for, so a successful read's rows.front() below is that row.
    const TableExport::FileRows file = TableExport::readRows(*viewer.charts(), {row});
    if (!file.ok) {
        Seams::messageBox(QStringLiteral("The chart's data could not be copied:\n%1").arg(TextFit::capLength(file.message)),
                          QStringLiteral("Copy Data"), Seams::Icon::Warning);
        return false;
    }
    QGuiApplication::clipboard()->setText(ChartExport::rowText(file.columns, file.rows.front()));
    return true;
}

std::vector<int> tableRows(const frmViewer &viewer, bool selectedNodeOnly)
{
    std::vector<int> rows;
    const ChartTree &tree = viewer.treeModel()->tree();
    if (tree.isEmpty())
        return rows;
    // Node 0 is the root, so by default the span covers every row in the tree.
    ChartTreeRows::Span span = ChartTreeRows::rowsUnder(tree, 0);
    if (selectedNodeOnly) {
        const int node = selectedNode(viewer);
        // With nothing selected, the selected-node export has no rows, which exportTable reports.
        if (node < 0)
            return rows;
        span = ChartTreeRows::rowsUnder(tree, node);
    }
    const TreeFilterBar *bar = filterBar(viewer);
    if (bar && bar->filterModel()->isFiltering()) {
        const std::vector<int> &shown = bar->filterModel()->shownRows();
        // shownRows is in table order, so the two binary searches cut out the shown rows inside
        // the span: shown {2, 5, 9, 14} and span 4 to 10 give {5, 9}.
        const auto from = std::lower_bound(shown.begin(), shown.end(), span.first);
        const auto to = std::upper_bound(shown.begin(), shown.end(), span.last);
        rows.assign(from, to);
        return rows;
    }
    // Unfiltered, every row from first to last inclusive is taken.
    for (int r = span.first; r <= span.last; ++r)
        rows.push_back(r);
    return rows;
}

TableExport::Result exportTableTo(const frmViewer &viewer, const QString &path, bool selectedNodeOnly)
{
    if (!viewer.charts())
        return {false, QStringLiteral("There is no month loaded.")};
    return TableExport::writeFile(*viewer.charts(), tableRows(viewer, selectedNodeOnly), path);
}

namespace {
// A function-local static, so setExportCompanion and exportCompanionTo share one writer for all
// viewers.
ExportCompanion &companion()
{
    static ExportCompanion writer;
    return writer;
}
} // namespace

void setExportCompanion(ExportCompanion writer) { companion() = std::move(writer); }

TableExport::Result exportCompanionTo(const frmViewer &viewer, const QString &tablePath)
{
    const int node = selectedNode(viewer);
    // No writer, no selected node or no table counts as success with nothing written, so
    // exportTable shows no warning.
    if (!companion() || node < 0 || !viewer.charts())
        return {true, {}};
    return companion()(viewer, node, tableRows(viewer, true), tablePath);
}

void exportTable(frmViewer &viewer, bool selectedNodeOnly)
{
    // Empty rows are reported before any dialog; exportTableTo computes the rows again once a name
    // is chosen.
    if (tableRows(viewer, selectedNodeOnly).empty()) {
        Seams::messageBox(selectedNodeOnly ? QStringLiteral("Select a node of the chart tree to export its charts.")
                                           : QStringLiteral("There are no charts to export."));
        return;
    }
    QFileDialog *dialog = saveDialog(&viewer, QStringLiteral("Export Table"), {QStringLiteral("CSV file (*.csv)")},
                                     QStringLiteral("csv"));
    dialog->selectFile(QStringLiteral("charts.csv"));
    const QString path = chosenPath(dialog);
    if (path.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TableExport::Result result = exportTableTo(viewer, path, selectedNodeOnly);
    QApplication::restoreOverrideCursor();
    if (!result.ok) {
        Seams::messageBox(QStringLiteral("The table could not be exported to %1:\n%2")
                              .arg(TextFit::capLength(path), TextFit::capLength(result.message)),
                          QStringLiteral("Export Table"), Seams::Icon::Warning);
        return;
    }
    // Only the selected-node export writes a companion, and only after the table itself was
    // written.
    const TableExport::Result extra = selectedNodeOnly ? exportCompanionTo(viewer, path) : TableExport::Result{true, {}};
    if (!extra.ok)
        Seams::messageBox(QStringLiteral("The charts were exported to %1, but not their totals:\n%2")
                              .arg(TextFit::capLength(path), TextFit::capLength(extra.message)),
                          QStringLiteral("Export Table"), Seams::Icon::Warning);
}

} // namespace ChartCommands
