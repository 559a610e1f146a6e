/*
 * Builds the main window's image commands as QActions, places them in menus and on the toolbar,
 * and sends each to the viewer on show. Commands (mode, zoom, chart stepping) are kept in
 * m_actions, and run() ignores their checked state. Features are kept in m_features, and
 * runFeature() is given it. The viewer comes through setViewer(); its document's changed signal
 * and its unloaded and destroyed signals call updateActions(), which sets every action's enabled
 * and checked state from the viewer and its document. Each run of a command or feature ends in
 * updateActions(), so a toggled action shows the viewer's state again.
 */
#include "mainwnd/ImageCommands.h"

#include "mainwnd/frmToolBar.h"
#include "viewer/ChartCommands.h"
#include "images/ChartDocument.h"
#include "viewer/CompareWindows.h"
#include "images/ImageDisplay.h"
#include "images/ImageFiles.h"
#include "viewer/frmViewer.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

ImageCommands::ImageCommands(QWidget *window) : QObject(window), m_window(window)
{
    // The three mode actions are checkable so that the mode on show looks pressed. updateActions()
    // decides which one is checked, not the user's click.
    addAction(ShowFront, QStringLiteral("&Front"), QStringLiteral("Show Original Image"),
              {QKeySequence(Qt::CTRL | Qt::Key_1)}, true);
    addAction(ShowOverlay, QStringLiteral("&Overlay"), QStringLiteral("Show Differential Overlay"),
              {QKeySequence(Qt::CTRL | Qt::Key_2)}, true);
    addAction(ShowBack, QStringLiteral("&Back"), QStringLiteral("Show Back of Image"),
              {QKeySequence(Qt::CTRL | Qt::Key_3)}, true);
    addAction(ZoomIn, QStringLiteral("Zoom &In"), QStringLiteral("Zoom Into Image"),
              {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    addAction(ZoomOut, QStringLiteral("Zoom O&ut"), QStringLiteral("Zoom Out of Image"),
              {QKeySequence(QKeySequence::ZoomOut)});
    addAction(ActualSize, QStringLiteral("&Actual Size (100 %)"), QStringLiteral("Show the image pixel for pixel"),
              {QKeySequence(Qt::CTRL | Qt::Key_0)});
    addAction(NextChart, QStringLiteral("&Next Chart"), QStringLiteral("Show the next chart"),
              {QKeySequence(Qt::ALT | Qt::Key_Down), QKeySequence(Qt::CTRL | Qt::Key_PageDown)});
    addAction(PreviousChart, QStringLiteral("&Previous Chart"), QStringLiteral("Show the previous chart"),
              {QKeySequence(Qt::ALT | Qt::Key_Up), QKeySequence(Qt::CTRL | Qt::Key_PageUp)});

    addFeature(ExportChart, QStringLiteral("&Export Chart…"), QStringLiteral("Save the chart on show with its data"),
               {QKeySequence(Qt::CTRL | Qt::Key_E)});
    addFeature(PrintChart, QStringLiteral("&Print…"), QStringLiteral("Print the chart on show with its data"),
               {QKeySequence(QKeySequence::Print)});
    addFeature(ExportTable, QStringLiteral("Export &Table…"), QStringLiteral("Save the month's rows in tree order"),
               {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)});
    addFeature(ExportTableSelected, QStringLiteral("Export Table (&Selected Node)…"),
               QStringLiteral("Save the rows under the selected tree node"), {});
    // Ctrl+C stays with the tree and the find box.
    addFeature(CopyImage, QStringLiteral("Copy &Image"), QStringLiteral("Copy the chart on show"),
               {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)});
    addFeature(CopyData, QStringLiteral("Copy &Data"), QStringLiteral("Copy the chart's data as text"),
               {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C)});
    // Fit is a state: checked while on.
    addFeature(FitImage, QStringLiteral("&Fit"), QStringLiteral("Show the whole image"),
               {QKeySequence(Qt::CTRL | Qt::Key_9)}, true);
    addFeature(ShowPixels, QStringLiteral("Show &Pixels"), QStringLiteral("Draw enlarged images as blocks of pixels"),
               {}, true);
    // A trace feature maps to an ImageFiles role by its offset from TraceBlue: TraceRed, one past
    // TraceBlue, gives ImageFiles::TraceBlue + 1. Both enums must keep the three in the same
    // order.
    for (Feature f : {TraceBlue, TraceRed, TraceBlack}) {
        const int role = ImageFiles::TraceBlue + (f - TraceBlue);
        QAction *a = addFeature(f, frmViewer::traceName(role), QStringLiteral("Draw this trace in the overlay"), {},
                                true);
        // Traces start checked, and updateFeatures() keeps them checked until a document says
        // otherwise.
        a->setChecked(true);
    }
    // No viewer is set yet, so Next, Previous, the export and copy actions and Fit start disabled.
    updateActions();
}

// An action of the main window, reachable by its shortcuts wherever the focus is in it.
QAction *ImageCommands::makeAction(const QString &text, const QString &toolTip, const QList<QKeySequence> &keys,
                                   bool checkable) const
{
    // The action is owned by the window and added to it, so with the window shortcut context its
    // keys fire wherever the focus is in that window, even for an action in no menu.
    auto *action = new QAction(text, m_window);
    action->setToolTip(toolTip);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setCheckable(checkable);
    m_window->addAction(action);
    return action;
}

QAction *ImageCommands::addAction(Command command, const QString &text, const QString &toolTip,
                                  const QList<QKeySequence> &keys, bool checkable)
{
    QAction *action = makeAction(text, toolTip, keys, checkable);
    // triggered's checked flag is dropped, since run() ends by resetting checked state from the
    // viewer.
    connect(action, &QAction::triggered, this, [this, command] { run(command); });
    m_actions[size_t(command)] = action;
    return action;
}

QAction *ImageCommands::addFeature(Feature feature, const QString &text, const QString &toolTip,
                                   const QList<QKeySequence> &keys, bool checkable)
{
    QAction *action = makeAction(text, toolTip, keys, checkable);
    // The checked flag is passed on; Fit, Show Pixels and the traces act on it.
    connect(action, &QAction::triggered, this, [this, feature](bool checked) { runFeature(feature, checked); });
    m_features[size_t(feature)] = action;
    return action;
}

void ImageCommands::addFileCommands(QMenu *menu, QAction *before) const
{
    // Each action is inserted before `before`, in this order, and the separator after them, so the
    // separator sits between the group and `before`.
    for (Feature f : {ExportChart, PrintChart, ExportTable, ExportTableSelected})
        menu->insertAction(before, action(f));
    menu->insertSeparator(before);
}

// Without compare windows set, Show Pixels reaches only the viewer on show.
void ImageCommands::setCompareWindows(CompareWindows *compare) { m_compare = compare; }

void ImageCommands::addEditCommands(QMenu *menu) const
{
    menu->addAction(action(CopyImage));
    menu->addAction(action(CopyData));
}

void ImageCommands::addToMenu(QMenu *menu) const
{
    for (Command c : {ShowFront, ShowOverlay, ShowBack})
        menu->addAction(action(c));
    menu->addSeparator();
    for (Command c : {ZoomIn, ZoomOut, ActualSize})
        menu->addAction(action(c));
    menu->addAction(action(FitImage));
    menu->addAction(action(ShowPixels));
    QMenu *traces = menu->addMenu(QStringLiteral("&Traces"));
    traces->setObjectName(QStringLiteral("mnuViewTraces"));
    for (Feature f : {TraceBlue, TraceRed, TraceBlack})
        traces->addAction(action(f));
    menu->addSeparator();
    for (Command c : {NextChart, PreviousChart})
        menu->addAction(action(c));
}

void ImageCommands::attachToolBar(frmToolBar *toolBar)
{
    m_toolBar = toolBar;
    if (!toolBar)
        return;
    toolBar->setButtonAction(frmToolBar::ShowFront, action(ShowFront));
    toolBar->setButtonAction(frmToolBar::ShowOverlay, action(ShowOverlay));
    toolBar->setButtonAction(frmToolBar::ShowBack, action(ShowBack));
    toolBar->setButtonAction(frmToolBar::ZoomIn, action(ZoomIn));
    toolBar->setButtonAction(frmToolBar::ZoomOut, action(ZoomOut));
    toolBar->setActiveViewer(viewer());
}

void ImageCommands::setViewer(frmViewer *viewer)
{
    // Passing the same viewer skips the reconnection but still refreshes the toolbar and the
    // actions below.
    if (m_viewer != viewer) {
        if (m_viewer) {
            // Every connection from the old viewer and from its document to this object is cut, so
            // the old document's changes no longer update these actions.
            disconnect(m_viewer, nullptr, this, nullptr);
            disconnect(m_viewer->document(), nullptr, this, nullptr);
        }
        m_viewer = viewer;
        if (viewer) {
            connect(viewer->document(), &ChartDocument::changed, this, &ImageCommands::updateActions);
            connect(viewer, &frmViewer::unloaded, this, &ImageCommands::updateActions);
            // While the viewer is being taken apart its pointer still answers and
            // must not be read: forget it first.
            connect(viewer, &QObject::destroyed, this, [this] {
                m_viewer = nullptr;
                updateActions();
            });
        }
    }
    if (m_toolBar)
        m_toolBar->setActiveViewer(this->viewer());
    updateActions();
}

frmViewer *ImageCommands::viewer() const
{
    // m_viewer is cleared when the viewer is destroyed. A hidden viewer is also answered as none,
    // so commands and action states ignore it.
    frmViewer *v = m_viewer.data();
    return v && !v->isHidden() ? v : nullptr;
}

ImageCommands::Command ImageCommands::commandOf(int mode)
{
    // Any mode other than Overlay and Back, Front included, gives ShowFront.
    switch (ImageDisplay::Mode(mode)) {
    case ImageDisplay::Mode::Overlay:
        return ShowOverlay;
    case ImageDisplay::Mode::Back:
        return ShowBack;
    default:
        return ShowFront;
    }
}

void ImageCommands::updateActions()
{
    using ImageDisplay::Mode;
    const frmViewer *v = viewer();
    const ChartDocument *d = v ? v->document() : nullptr;
    // With no document, the default Availability decides every mode and zoom.
    const ImageDisplay::Availability available = d ? d->available() : ImageDisplay::Availability{};
    const bool shown = d && !d->fileShown().isEmpty();
    for (Mode m : ImageDisplay::kModes) {
        QAction *a = action(commandOf(int(m)));
        a->setEnabled(available.has(m));
        // The mode on show looks pressed.
        a->setChecked(shown && d->mode() == m);
    }
    action(ZoomIn)->setEnabled(available.zoom);
    action(ZoomOut)->setEnabled(available.zoom);
    // Actual Size also needs a file on show, unlike Zoom In and Zoom Out.
    action(ActualSize)->setEnabled(available.zoom && shown);
    // Stepping between charts needs only a visible viewer, not a chart on show.
    action(NextChart)->setEnabled(v != nullptr);
    action(PreviousChart)->setEnabled(v != nullptr);
    updateFeatures(v, d);
    if (m_toolBar)
        m_toolBar->setActiveViewer(viewer());
}

void ImageCommands::updateFeatures(const frmViewer *v, const ChartDocument *d)
{
    const bool shown = d && !d->fileShown().isEmpty();
    for (Feature f : {ExportChart, PrintChart, CopyImage, CopyData})
        action(f)->setEnabled(shown);
    action(ExportTable)->setEnabled(v != nullptr);
    action(ExportTableSelected)->setEnabled(v != nullptr);
    // Fit needs zoom and a file on show. Its check follows the document's fit state, not the last
    // click.
    action(FitImage)->setEnabled(d && d->available().zoom && shown);
    action(FitImage)->setChecked(d && d->fit());
    // A trace can be turned off or on while the overlay on show has it.
    for (Feature f : {TraceBlue, TraceRed, TraceBlack}) {
        const int role = ImageFiles::TraceBlue + (f - TraceBlue);
        // shown is false when there is no document, so d is never read here while null.
        action(f)->setEnabled(shown && d->traces().contains(role));
        // With no document, each trace shows as checked, matching its starting state.
        action(f)->setChecked(!d || d->traceShown(role));
    }
}

void ImageCommands::runFeature(Feature feature, bool checked)
{
    // Show Pixels is handled before the viewer check, so with compare windows set it acts even
    // when no viewer is visible. Checked turns smooth drawing off.
    if (feature == ShowPixels) {
        // Every open viewer, and those opened later (see smoothDrawing).
        if (m_compare) {
            for (frmViewer *each : m_compare->viewers())
                each->setSmoothDrawing(!checked);
        } else if (frmViewer *v = viewer()) {
            v->setSmoothDrawing(!checked);
        }
        return;
    }
    // Without a visible viewer the feature does nothing, and updateActions() below undoes its
    // toggle.
    frmViewer *v = viewer();
    if (v) {
        switch (feature) {
        case ExportChart:
            ChartCommands::exportChart(*v);
            break;
        case PrintChart:
            ChartCommands::printChart(*v);
            break;
        case ExportTable:
        case ExportTableSelected:
            // One call serves both; the flag is true only for the selected-node variant.
            ChartCommands::exportTable(*v, feature == ExportTableSelected);
            break;
        case CopyImage:
            ChartCommands::copyImage(*v);
            break;
        case CopyData:
            ChartCommands::copyData(*v);
            break;
        case FitImage:
            // Checking it fits; unchecking leaves the zoom as it is.
            if (checked)
                v->zoomToFit();
            else
                v->ldLead[0]->setFitting(false);
            break;
        case TraceBlue:
        case TraceRed:
        case TraceBlack:
            // This uses the same offset mapping as the constructor: TraceBlack, two past
            // TraceBlue, gives ImageFiles::TraceBlue + 2.
            v->setTraceShown(ImageFiles::TraceBlue + (feature - TraceBlue), checked);
            break;
        default:
            break;
        }
    }
    updateActions();
}

void ImageCommands::run(Command command)
{
    if (frmViewer *v = viewer()) {
        switch (command) {
        case ShowFront:
            // Each mode command goes through the viewer's m_ButtonClicked with the mode's code
            // from ImageDisplay::codeOfMode, narrowed to 16 bits.
            v->m_ButtonClicked(qint16(ImageDisplay::codeOfMode(ImageDisplay::Mode::Front)));
            break;
        case ShowOverlay:
            v->m_ButtonClicked(qint16(ImageDisplay::codeOfMode(ImageDisplay::Mode::Overlay)));
            break;
        case ShowBack:
            v->m_ButtonClicked(qint16(ImageDisplay::codeOfMode(ImageDisplay::Mode::Back)));
            break;
        case ZoomIn:
            v->zoomIn();
            break;
        case ZoomOut:
            v->zoomOut();
            break;
        case ActualSize:
            v->zoomToActualSize();
            break;
        case NextChart:
            v->showNextChart();
            break;
        case PreviousChart:
            v->showPreviousChart();
            break;
        case CommandCount:
            break;
        }
    }
    // A checkable command toggles itself when triggered; put it back as the
    // viewer's state says, changed or not.
    updateActions();
}
