#pragma once
// The viewer window: the chart tree on the left, the detail panel of the chart
// clicked last below it, and the image pane on the right; the status bar lies
// below them all.
//
// Each viewer keeps the month it was opened on: its own snapshot of the chart
// table and its own images folder, taken when it loads. A later reload of the
// table (which opens a new viewer beside it) does not change what this one shows.
#include "data/ChartTable.h"
#include "data/Month.h"
#include "images/ChartDocument.h"
#include "images/ImageDisplay.h"
#include "images/ImageFiles.h"
#include "viewer/ImagePane.h"
#include "viewer/ValueLabel.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <span>
#include <vector>

class ChartTreeModel;
class QGroupBox;
class QKeyEvent;
class QSplitter;
class QLabel;
class QStatusBar;
class QTimer;
class QTreeView;

class frmViewer : public QWidget
{
    Q_OBJECT
public:
    explicit frmViewer(QWidget *parent = nullptr);
    ~frmViewer() override;
    // The size the viewer opens at.
    QSize sizeHint() const override;

    // Form-action protocol: "INITIALIZE" (any letter case) builds the tree; every
    // value is stored as given.
    QString prpFormAction() const { return m_formAction; }
    void setPrpFormAction(const QString &value);

    // The main window that opened this viewer (released on unload).
    QWidget *prpParentForm() const { return m_parentForm; }
    void setPrpParentForm(QWidget *form) { m_parentForm = form; }

    // Runs the window's load once: INITIALIZE, then the images folder. The opener
    // calls it after setting prpParentForm and before showing the window; if it
    // did not, the first show does.
    void Form_Load();

    // The month this viewer shows, handed over by its opener before it loads.
    // A viewer loaded without one shows an empty month.
    void setMonth(MonthPtr month) { m_month = std::move(month); }
    const MonthPtr &month() const { return m_month; }
    const ChartTablePtr &charts() const { return m_charts; }
    const QString &imagesFolder() const { return m_imagesFolder; }
    // The names in the images folder, kept across displays.
    const ImageFiles::FolderIndex &imageIndex() const { return m_imageIndex; }
    ChartTreeModel *treeModel() const { return m_model; }

    // The month of this viewer's data folder ("2023-12"), empty before the load.
    QString monthName() const;

    // The chart whose images this viewer shows: its image file name. A tree
    // click sets it; it also becomes gstrCurFileName.
    QString currentFileName() const { return m_curFileName; }
    void setCurrentFileName(const QString &name);

    // Shows the image of the current chart: 2 front, 3 overlay, 4 back.
    void m_ButtonClicked(qint16 code);
    // One zoom step in the given direction; false when it did not run.
    bool mbln_Zoom(const QString &direction);
    // The pane's zoom as a whole percent (0 when it does not fit).
    qint16 zoomPercent() const;

    // The chart on show: mode, what is available, zoom, Fit, traces, picture.
    ChartDocument *document() const { return m_doc; }
    // Pictures decode on worker threads (the default) or, for tests that look
    // at the pane at once, on the calling thread.
    void setDecodeOnWorker(bool on) { m_decodeOnWorker = on; }
    // The same for the viewers made from now on.
    static void setDecodeOnWorkerByDefault(bool on) { s_decodeOnWorkerDefault = on; }

    // The commands of the main window's View menu.
    void zoomIn();          // one step up the command ladder
    void zoomOut();         // one step down
    void zoomToActualSize();  // 100 %: pixel for pixel
    void zoomToFit();         // the whole image in view, and again at each resize

    // Enlarged images drawn smoothly, or their pixels as blocks.
    void setSmoothDrawing(bool smooth);
    // Whether the overlay draws a trace (ImageFiles::TraceBlue, TraceRed or
    // TraceBlack); all are drawn until one is turned off. Turning one off or on
    // draws the overlay on show again.
    bool traceShown(int trace) const;
    void setTraceShown(int trace, bool shown);
    // The name of a trace as the legend and the menus show it.
    static QString traceName(int trace);
    // The decoded images of the chart on show, kept across modes.
    const ChartImageCache &imageCache() const { return m_doc->cache(); }
    // The image memory budget across viewers (ImageBudget): the bytes of the
    // images this viewer holds; giving up the full-resolution pictures for a
    // screen-sized one, and decoding them again when shown.
    qint64 imageBytes() const;
    void shrinkImages();
    void restoreImages();
    bool imagesShrunk() const { return m_imagesShrunk; }
    // Puts the viewers (least recently shown first) under the budget: active
    // is restored if it was shrunk, the others shrink as ImageBudget decides.
    static void balanceImages(const QList<frmViewer *> &viewers, frmViewer *active);
    // The next or previous chart leaf in tree order, in the mode, zoom and
    // view on show. False when there is none.
    bool showNextChart();
    bool showPreviousChart();
    // Shows the chart on show in mode when its files have it (else its front),
    // keeping zoom and view: a locked viewer following another's mode.
    void followMode(ImageDisplay::Mode mode);

    // The mode on show as its name ("Orig", "Overlay", "Back"; empty before
    // the first display), read from the document.
    QString prpImageMode() const;
    // Image state shared with the image display and the zoom.
    bool mblnNewChart = false;
    double mdblViewPos1 = 0;
    double mdblViewPos2 = 0;

    // Controls.
    QTreeView *treTree = nullptr;
    QGroupBox *Frame1 = nullptr;
    std::array<ImagePane *, 2> ldLead{};  // [0] the image pane, [1] the hidden work control
    QLabel *lblNotAvailable = nullptr;
    QStatusBar *stbStatus = nullptr;
    // The status bar's panels: "Filename :", the image path, the time of day.
    std::array<QLabel *, 3> stbPanels{};

    // The detail panel's value labels: each shows its value as plain text, in
    // full or visibly shortened, with the full value in its tooltip.
    ValueLabel *lblClientID = nullptr;
    ValueLabel *lblLSD = nullptr;
    ValueLabel *lblFieldName = nullptr;
    ValueLabel *lblDesc = nullptr;
    ValueLabel *lblOrificeSize = nullptr;
    ValueLabel *lblOrificeUnit = nullptr;
    ValueLabel *lblTimeOn = nullptr;
    ValueLabel *lblChartNo = nullptr;
    ValueLabel *lblLineSize = nullptr;
    ValueLabel *lblLineUnit = nullptr;
    ValueLabel *lblStatUnit = nullptr;
    ValueLabel *lblDiffUnit = nullptr;
    ValueLabel *lblTemp = nullptr;
    ValueLabel *lblTempUnit = nullptr;
    ValueLabel *lblHours = nullptr;
    ValueLabel *lblIR = nullptr;
    ValueLabel *lblStat = nullptr;
    ValueLabel *lblDiff = nullptr;
    ValueLabel *lblVol = nullptr;
    ValueLabel *lblVolUnit = nullptr;

    // A number as the detail panel shows it: up to 15 significant digits, no
    // trailing zeros, no thousands separator, the user's decimal separator.
    static QString formatNumber(double value);
    static QString fieldValue(const ChartTable &table, int row, const ChartField &field);
    struct PanelField {
        ValueLabel *frmViewer::*label;
        const ChartField *field;
    };
    static std::span<const PanelField> panelFields();

    // Status-bar panels: the mode with the file on show, and the zoom.
    QLabel *stbMode = nullptr;
    QLabel *stbZoom = nullptr;
    // Status-bar panels: the chart's place in its group ("chart 3 of 12"), and
    // the image's size in pixels.
    QLabel *stbPosition = nullptr;
    QLabel *stbImageSize = nullptr;

    // The splitters between the left column and the image pane ("splViewer")
    // and between the tree and the detail panel ("splTreePanel"); their state
    // can be saved and restored.
    QSplitter *splitter() const { return m_split; }
    QSplitter *treePanelSplitter() const { return m_leftSplit; }

signals:
    // The detail panel has been filled from this row of the viewer's table.
    void chartDetailShown(int row);
    // The window has closed (its unload); the main window enables "New Data
    // Location" again.
    void unloaded();
    // A picture was put on screen (the images held changed).
    void pictureShown();
    // Next (1) or Previous (-1) chart stepped; a display mode chosen (a mode
    // shown other than by stepping). Locked viewers follow both.
    void chartStepped(int direction);
    void modeChosen(ImageDisplay::Mode mode);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void m_Initialize();
    void m_BuildTree(int keyCount);
    void m_ShowChartDetail(int row);
    void nodeClicked(const QModelIndex &index);
    void selectionChanged();
    void showSelectedNode();
    void showNode(const QModelIndex &index);
    void updateClock();
    void layoutControls();
    bool stepChart(int direction);
    bool stepChart(int direction, int node);
    void buildSplitters();
    void placePane();
    void addPaneKeys();
    bool paneKey(const QKeyEvent &key);
    void showChartPosition(int row);
    void showChartKeepingView(int row);
    void showInModeOnShow();
    void reportImageState();
    void finishDisplay(const ChartDocument::Picture &picture);
    void setBusy(bool busy);
    void connectDocument();

    // The image display (frmViewerImages.cpp).
    void m_SetDisplaySwitches(ImagePane &control, bool value);
    void setPaneShown(bool shown);
    void updateNotAvailable();
    void imageDisplayFailed(int error, const QString &description);
    // The view of ldLead[index] changed (scroll, zoom, resize).
    void ldLead_ViewChanged(int index);

    void buildDetailPanel();
    void buildStatusBar();
    QLabel *addCaption(const char *name, int left, int top, int width, int height, const QString &caption);
    ValueLabel *addValue(const char *name, const QString &what, int left, int top, int width, int height,
                         int style, int kind);
    static void placeLabel(QLabel *label, int left, int top, int width, int height, int style);

    QString m_dataFolder;
    QString m_curFileName;
    bool m_hasChart = false;
    bool m_keepView = false;
    bool m_imagesShrunk = false;
    qint16 mintZoom = 0;        // this viewer's recorded zoom
    ChartDocument *m_doc = nullptr;
    // The display waiting for its picture from the document.
    struct PendingDisplay {
        ImageDisplay::Decision decision;
        ChartDocument::Request request;
        bool keepView = false;
        bool sharpen = false;   // a sharper copy of the picture on show
    } m_pending;
    static inline bool s_decodeOnWorkerDefault = true;
    bool m_decodeOnWorker = s_decodeOnWorkerDefault;
    bool m_busy = false;
    bool m_quietSelection = false;
    QString m_formAction;
    QPointer<QWidget> m_parentForm;
    ChartTablePtr m_charts;
    MonthPtr m_month;
    QString m_imagesFolder;
    ImageFiles::FolderIndex m_imageIndex;
    ChartTreeModel *m_model = nullptr;
    QSplitter *m_split = nullptr;
    QSplitter *m_leftSplit = nullptr;
    QWidget *m_treeColumn = nullptr;
    QWidget *m_paneSlot = nullptr;
    std::vector<QList<int>> m_plannedSizes;  // the splitters' sizes layoutControls set last
    QTimer *m_clock = nullptr;
    bool m_loaded = false;
    // The node that was selected when the mouse button went down; a click on
    // it runs again (a click on any other node runs through the selection).
    QPersistentModelIndex m_selectedAtPress;
    bool m_mouseDown = false;
    bool m_selectionMovedByMouse = false;
};
