// The viewer's image display: which of the chart's images the pane shows
// (front, overlay, back), which image commands that leaves available, the zoom
// steps, and keeping the user's zoom and view position across modes.
#include "viewer/frmViewer.h"

#include "ground/ModMain.h"
#include "ground/Seams.h"
#include "viewer/ImageDecode.h"
#include "viewer/ImageDisplay.h"
#include "viewer/ImageFiles.h"
#include "viewer/TextFit.h"
#include "viewer/modImaging.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <new>

namespace {

// What the status bar and the pane's accessible name call each mode.
QString shownKind(const QString &imageMode)
{
    if (imageMode == QLatin1String("Orig"))
        return QStringLiteral("Front");
    return imageMode;
}

// The image command that shows a mode.
qint16 codeOfMode(const QString &imageMode)
{
    if (imageMode == QLatin1String("Overlay"))
        return ImageDisplay::ShowOverlay;
    if (imageMode == QLatin1String("Back"))
        return ImageDisplay::ShowBack;
    return ImageDisplay::ShowFront;
}

// The busy cursor while a display decodes and draws; put back however it ends.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace

void frmViewer::m_SetDisplaySwitches(ImagePane &control, bool value) { control.setDisplaySwitches(value); }

void frmViewer::setPaneShown(bool shown)
{
    // The "not available" label lies beneath the pane: it is seen exactly
    // while the pane is hidden.
    ldLead[0]->setVisible(shown);
    updateNotAvailable();
}

// The caption is hidden from screen readers, as from the eye, while a picture
// is on screen over it.
void frmViewer::updateNotAvailable()
{
    lblNotAvailable->setVisible(ldLead[0]->isHidden() || !ldLead[0]->hasImage());
}

// Commands 2 front, 3 overlay, 4 back, 5 zoom in, 6 zoom out.
void frmViewer::setImageAvailability(std::initializer_list<int> commands, bool enabled)
{
    for (int c : commands) {
        if (c >= 2 && c <= 6)
            m_available[size_t(c - 2)] = enabled;
    }
}

void frmViewer::imageDisplayFailed(int error, const QString &description)
{
    setImageAvailability({4, 5, 6}, false);
    lblNotAvailable->show();
    Seams::messageBox(QString::number(error) + QStringLiteral(": ") + description,
                      QStringLiteral("frmMain.tlbToolbar"));
}

void frmViewer::m_ButtonClicked(qint16 code)
{
    using namespace ImageFiles;
    using ImageDisplay::Outcome;

    QPointer<frmViewer> self(this);
    ImagePane &pane = *ldLead[0];
    ImagePane &work = *ldLead[1];
    const QString name = m_curFileName;

    // No usable image name: nothing to show, and nothing changes but the view.
    if (!isUsableName(name)) {
        setPaneShown(false);
        stbPanels[1]->setText(QStringLiteral("Image Not Available"));
        setImageAvailability({2, 3, 4, 5, 6}, false);
        reportImageState();
        return;
    }

    stbPanels[1]->setText(TextFit::capLength(m_imagesFolder + name));
    setPaneShown(true);
    // Images of this chart decoded before are shown again without decoding.
    m_imageCache.showChart(m_imagesFolder + name);
    // Existence is asked afresh on every display; the folder's names are kept.
    const Found found = findChartFiles(m_imagesFolder, name, m_imageIndex);
    const ImageDisplay::Decision d = ImageDisplay::decide(name, found, code, prpImageMode);
    setImageAvailability({5, 6}, true);

    if (d.outcome != Outcome::Show) {
        // The front image is missing: the pane is emptied and hidden; the status
        // bar keeps the path looked for.
        setImageAvailability({2, 3, 4, 5, 6}, false);
        pane.clear();
        work.clear();
        setPaneShown(false);
        showLegend({});
        reportImageState();
        return;
    }

    // The front may have been found under another letter case.
    stbPanels[1]->setText(TextFit::capLength(found[Front]));
    setImageAvailability({2}, true);
    setImageAvailability({3}, d.buttonEnabled(3));
    setImageAvailability({4}, d.buttonEnabled(4));

    for (ImagePane *control : {&pane, &work}) {
        m_SetDisplaySwitches(*control, false);
        control->clear();
    }

    // Load, and for the overlay draw the traces over the front. Failures are
    // reported by the loading functions; the display goes on. Running out of
    // memory on a huge image is reported here, once.
    // A new chart shows at 42 %, any other at the zoom the user has here: the
    // front or back is decoded at the scale that zoom needs; the overlay is
    // drawn on the full front.
    const double targetZoom = mblnNewChart ? ImageDisplay::kNewChartZoom : double(mintZoom);
    BusyCursor busy;
    try {
        if (d.load != RoleCount) {
            if (d.traces.isEmpty() && targetZoom > 0)
                ModMain::gbln_ShowEditorImageAtZoom(pane, found[d.load], targetZoom);
            else
                ModMain::gbln_ShowEditorImage(pane, found[d.load]);
        }
        for (Role trace : d.traces) {
            if (!self)
                return;
            if (m_traceHidden[size_t(trace)])
                continue;
            const QRgb c = ImageDisplay::traceColour(trace);
            ModMain::gbln_MergeEditImage(pane, work, found[trace], qint16(qRed(c)), qint16(qBlue(c)),
                                         qint16(qGreen(c)));
        }
    } catch (const std::bad_alloc &) {
        if (!self)
            return;
        imageDisplayFailed(ImageDecode::OutOfMemory, ImageDecode::describe(ImageDecode::OutOfMemory, name));
    }
    if (!self)   // the window went away while a message was up
        return;
    prpImageMode = d.imageMode;
    if (!m_keepView)
        m_modeWanted = prpImageMode;
    m_overlayTraces = pane.hasImage() && prpImageMode == QLatin1String("Overlay") ? d.traces : QList<Role>();
    showLegend(m_overlayTraces);
    pane.setShownKind(pane.hasImage() ? shownKind(prpImageMode) : QString());

    // A new chart starts at 42 %; otherwise the zoom and view the user had in
    // this viewer are put back (a smaller image shows as much of that as it
    // can, and the recorded view stays for the next image). The flag is
    // cleared at the pane, so the work pane always follows the user's zoom.
    for (ImagePane *control : {&pane, &work}) {
        if (mblnNewChart) {
            mblnNewChart = false;
            control->setZoom(ImageDisplay::kNewChartZoom);
            // A new chart starts at its top-left corner; that is the view to
            // come back to from now on.
            mdblViewPos1 = control->viewPos1();
            mdblViewPos2 = control->viewPos2();
        } else {
            control->setZoom(mintZoom);
            control->setViewPos2(mdblViewPos2);
            control->setViewPos1(mdblViewPos1);
        }
        m_SetDisplaySwitches(*control, true);
        control->repaintImage();
    }

    if (const std::optional<qint16> z = ImageDisplay::roundZoom(pane.zoom())) {
        mintZoom = *z;
        ModMain::gintZoom = *z;
        pane.setZoom(mintZoom);
    } else {
        imageDisplayFailed(ImageDecode::DisplayFailed, QStringLiteral("zoom out of range"));
    }
    reportImageState();
}

// A chart reached by stepping shows in the mode the user last chose when it
// has that image, else its front; zoom and view stay.
void frmViewer::showInModeOnShow()
{
    const ImageFiles::Found found = ImageFiles::findChartFiles(m_imagesFolder, m_curFileName);
    const ImageDisplay::Decision front = ImageDisplay::decide(m_curFileName, found, ImageDisplay::ShowFront, {});
    qint16 code = codeOfMode(m_modeWanted);
    if (!front.buttonEnabled(code))
        code = ImageDisplay::ShowFront;
    // The back button toggles back to the front while the back is on show;
    // here the back is meant.
    const QString mode = prpImageMode;
    if (code == ImageDisplay::ShowBack)
        prpImageMode.clear();
    mblnNewChart = prpImageMode.isEmpty() && mode.isEmpty();
    m_ButtonClicked(code);
    if (prpImageMode.isEmpty())
        prpImageMode = mode;
}

bool frmViewer::mbln_Zoom(const QString &direction)
{
    ImagePane &pane = *ldLead[0];
    const double zoom = pane.zoom();
    const double next = ImageDisplay::zoomStep(zoom, direction);
    if (next != zoom) {
        pane.setZoom(next);
        pane.repaintImage();
    }
    mdblViewPos1 = pane.viewPos1();
    mdblViewPos2 = pane.viewPos2();
    const std::optional<qint16> z = ImageDisplay::roundZoom(pane.zoom());
    if (!z)
        return false;
    mintZoom = *z;
    ModMain::gintZoom = *z;
    reportImageState();
    return true;
}

void frmViewer::showLegend(const QList<ImageFiles::Role> &traces)
{
    QList<Overlay::LegendEntry> entries;
    for (ImageFiles::Role trace : traces) {
        if (!m_traceHidden[size_t(trace)])
            entries.append({QColor(ImageDisplay::traceColour(trace)), traceName(trace)});
    }
    ldLead[0]->setLegend(entries);
}

QString frmViewer::traceName(int trace)
{
    switch (trace) {
    case ImageFiles::TraceBlue:
        return QStringLiteral("Blue trace");
    case ImageFiles::TraceRed:
        return QStringLiteral("Red trace");
    case ImageFiles::TraceBlack:
        return QStringLiteral("Black trace");
    default:
        return QString();
    }
}

bool frmViewer::traceShown(int trace) const
{
    return trace >= 0 && trace < ImageFiles::RoleCount && !m_traceHidden[size_t(trace)];
}

void frmViewer::setTraceShown(int trace, bool shown)
{
    if (trace < 0 || trace >= ImageFiles::RoleCount || m_traceHidden[size_t(trace)] == !shown)
        return;
    m_traceHidden[size_t(trace)] = !shown;
    // The overlay on show is drawn again, at the zoom and place it has.
    if (m_overlayTraces.contains(ImageFiles::Role(trace))) {
        m_keepView = true;
        m_ButtonClicked(ImageDisplay::ShowOverlay);
        m_keepView = false;
    }
    reportImageState();
}

void frmViewer::setSmoothDrawing(bool smooth)
{
    for (ImagePane *p : ldLead)
        p->setSmoothDrawing(smooth);
}

void frmViewer::zoomToFit()
{
    ldLead[0]->zoomToFit();
    ldLead_ViewChanged(0);
}

qint16 frmViewer::zoomPercent() const { return ImageDisplay::roundZoom(ldLead[0]->zoom()).value_or(0); }

void frmViewer::zoomIn()
{
    ldLead[0]->setZoom(ImageDisplay::commandZoomStep(ldLead[0]->zoom(), true));
    ldLead_ViewChanged(0);
}

void frmViewer::zoomOut()
{
    ldLead[0]->setZoom(ImageDisplay::commandZoomStep(ldLead[0]->zoom(), false));
    ldLead_ViewChanged(0);
}

void frmViewer::zoomToActualSize()
{
    ldLead[0]->setZoom(100);
    ldLead_ViewChanged(0);
}

// The pane's view changed (scroll, zoom, resize): it is the user's place from
// now on, across modes.
void frmViewer::ldLead_ViewChanged(int index)
{
    // Only the pane's view is the user's; the hidden work pane follows the
    // pane and must not overwrite what was recorded.
    if (index != 0)
        return;
    mdblViewPos1 = ldLead[0]->viewPos1();
    mdblViewPos2 = ldLead[0]->viewPos2();
    if (const std::optional<qint16> z = ImageDisplay::roundZoom(ldLead[0]->zoom()); z && *z != mintZoom) {
        mintZoom = *z;
        ModMain::gintZoom = *z;
    }
    reportImageState();
}

ImageState frmViewer::imageState() const
{
    const ImagePane &pane = *ldLead[0];
    ImageState s;
    s.hasChart = m_hasChart;
    s.canShowFront = m_available[0];
    s.canShowOverlay = m_available[1];
    s.canShowBack = m_available[2];
    s.canZoom = m_available[3] || m_available[4];
    s.mode = prpImageMode;
    s.zoom = pane.zoom();
    if (pane.hasImage() && !pane.isHidden())
        s.fileShown = pane.fileName();
    for (ImageFiles::Role trace : m_overlayTraces)
        s.traces.append(trace);
    return s;
}

// The status bar follows the state; a change is reported to whoever drives
// the image commands.
void frmViewer::reportImageState()
{
    updateNotAvailable();
    const ImageState s = imageState();
    stbMode->setText(s.fileShown.isEmpty() ? QString()
                                           : shownKind(s.mode) + QStringLiteral(": ") + TextFit::capLength(s.fileShown));
    stbMode->setVisible(!s.fileShown.isEmpty());
    stbZoom->setText(s.fileShown.isEmpty() ? QString() : QString::number(zoomPercent()) + QStringLiteral(" %"));
    stbZoom->setVisible(!s.fileShown.isEmpty());
    if (s == m_reported)
        return;
    m_reported = s;
    emit imageStateChanged();
}
