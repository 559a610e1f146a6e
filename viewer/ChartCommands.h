#pragma once
// What a viewer offers beyond showing charts, as the main window's menus call
// it: export, print and copy the chart on display with its data, export the
// month's table (all of it, or what is under the selected tree node) and the
// find box over the tree. Failures are shown in a message box; dialogs run
// through the modal-window seam, so tests can script them.
#include "data/TableExport.h"
#include "images/ChartExport.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QDialog;
class QFileDialog;
class TreeFilterBar;
class frmViewer;

namespace ChartCommands {

// Adds the find box above the viewer's tree (Ctrl+F focuses it) and starts
// following which chart the detail panel shows. Call once, before the tree is
// built; the viewer's tree then shows the filter's model.
TreeFilterBar *attach(frmViewer &viewer);
TreeFilterBar *filterBar(const frmViewer &viewer);

// The table row the detail panel shows, -1 before the first click.
int currentRow(const frmViewer &viewer);
// The image as displayed (front, overlay with its traces, or back), at full
// size; null when none is on display.
QImage shownImage(const frmViewer &viewer);

// Export Chart...: asks for a file name (.png, .jpg or .pdf) and writes it.
void exportChart(frmViewer &viewer);
ChartExport::Result exportChartTo(const frmViewer &viewer, const QString &path);
// Print...: the page in a print preview with the printer dialog.
void printChart(frmViewer &viewer);
// Copy Image and Copy Data: the composite, or "caption<TAB>value" lines.
bool copyImage(const frmViewer &viewer);
bool copyData(const frmViewer &viewer);

// Export Table...: the rows in tree order, all of them or those under the
// selected node; while the tree is filtered, only the charts it shows.
void exportTable(frmViewer &viewer, bool selectedNodeOnly);
std::vector<int> tableRows(const frmViewer &viewer, bool selectedNodeOnly);
TableExport::Result exportTableTo(const frmViewer &viewer, const QString &path, bool selectedNodeOnly);
// What Export Table (Selected Node) writes beside the table, set by a window
// above the viewer (the group's totals): given the node and rows exported and
// the table's path. Without one, or for a chart node, nothing is written.
using ExportCompanion = std::function<TableExport::Result(const frmViewer &viewer, int node,
                                                          const std::vector<int> &rows, const QString &tablePath)>;
void setExportCompanion(ExportCompanion companion);
TableExport::Result exportCompanionTo(const frmViewer &viewer, const QString &tablePath);

// The save dialog both exports use; shown through the modal seam.
QFileDialog *saveDialog(QWidget *parent, const QString &title, const QStringList &filters, const QString &suffix);

} // namespace ChartCommands
