// The viewer's image display: which of the chart's images the pane shows
// (front, overlay, back), which image commands that leaves available, the zoom
// steps, and keeping the user's zoom and view position across modes. The state
// lives in the viewer's ChartDocument; the picture is decoded on worker threads
// and put on screen when it is ready, the old one staying until then.
#include "viewer/frmViewer.h"

#include "ground/ModMain.h"
#include "ground/Seams.h"
#include "images/ImageDecode.h"
#include "images/ImageDisplay.h"
#include "images/ImageFiles.h"
#include "tree/TextFit.h"
#include "images/ImageBudget.h"
#include "viewer/modImaging.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <new>

using ImageDisplay::Mode;

void frmViewer::connectDocument()
{
    connect(m_doc, &ChartDocument::pictureReady, this,
            [this](quint64, const ChartDocument::Picture &picture) { finishDisplay(picture); });
    // A preview on screen is replaced by its sharp picture, zoom and view
    // kept; a sharp picture that failed is shown (and reported) as any other.
    connect(m_doc, &ChartDocument::sharperReady, this, [this](quint64, const ChartDocument::Picture &picture) {
        ImagePane &pane = *ldLead[0];
        if (!picture.main.ok() || picture.composeError != ImageDecode::None || !pane.hasImage()) {
            finishDisplay(picture);
            return;
        }
        const bool same = picture.main.fullSize == QSize(pane.bitmapWidth(), pane.bitmapHeight());
        pane.setSharperImage(same ? picture.main.image : QImage(), picture.main.scale);
        // A preview reports no trace: the whole picture does.
        QPointer<frmViewer> self(this);
        for (qsizetype i = 0; self && i < picture.traceResults.size(); ++i) {
            if (!picture.traceResults[i].ok())
                ModMain::reportImageLoadFailure(picture.traceResults[i]);
        }
    });
    connect(m_doc, &ChartDocument::loadingChanged, this, &frmViewer::setBusy);
    connect(ldLead[0], &ImagePane::fitChanged, m_doc, &ChartDocument::setFit);
    // An overlay zoomed past the pixels it holds is drawn again at the scale
    // needed; the enlarged one stays on screen meanwhile.
    connect(ldLead[0], &ImagePane::detailWanted, this, [this](double scale) {
        if (m_doc->loading() || !(scale > ldLead[0]->imageScale()))
            return;
        m_pending.request.scale = scale;
        // The whole picture only: a top first would be white below the rows
        // of the first view, over the overlay the user is looking at.
        m_pending.request.topRows = 0;
        m_pending.sharpen = true;
        m_doc->load(m_pending.request);
    });
}

// The busy cursor while a picture decodes; put back however it ends.
void frmViewer::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

QString frmViewer::prpImageMode() const { return ImageDisplay::modeName(m_doc->mode()); }

void frmViewer::m_SetDisplaySwitches(ImagePane &control, bool value) { control.setDisplaySwitches(value); }

void frmViewer::setPaneShown(bool shown)
{
    ldLead[0]->setVisible(shown);
    updateNotAvailable();
}

// Whenever the pane has no picture, the "not available" caption shows on top
// of it; it is hidden from screen readers, as from the eye, while a picture is
// on screen.
void frmViewer::updateNotAvailable()
{
    const bool none = ldLead[0]->isHidden() || !ldLead[0]->hasImage();
    lblNotAvailable->setVisible(none);
    if (none)
        lblNotAvailable->raise();
}

void frmViewer::imageDisplayFailed(int error, const QString &description)
{
    ImageDisplay::Availability a = m_doc->available();
    a.set(Mode::Back, false);
    a.zoom = false;
    m_doc->setAvailable(a);
    lblNotAvailable->show();
    lblNotAvailable->raise();
    Seams::messageBox(QString::number(error) + QStringLiteral(": ") + description,
                      QStringLiteral("frmMain.tlbToolbar"));
}

void frmViewer::m_ButtonClicked(qint16 code)
{
    using namespace ImageFiles;
    using ImageDisplay::Outcome;

    ImagePane &pane = *ldLead[0];
    ImagePane &work = *ldLead[1];
    const QString name = m_curFileName;
    m_doc->setFileName(name);

    // No usable image name: nothing to show, and nothing changes but the view.
    if (!isUsableName(name)) {
        m_doc->cancelLoad();
        setPaneShown(false);
        stbPanels[1]->setText(QStringLiteral("Image Not Available"));
        m_doc->setAvailable({});
        reportImageState();
        return;
    }

    stbPanels[1]->setText(TextFit::capLength(m_imagesFolder + name));
    setPaneShown(true);
    // Images of this chart decoded before are shown again without decoding.
    m_doc->cache().showChart(m_imagesFolder + name);
    // Existence is asked afresh on every display; the folder's names are kept.
    const Found found = findChartFiles(m_imagesFolder, name, m_imageIndex);
    const ImageDisplay::Decision d = ImageDisplay::decide(name, found, ImageDisplay::modeOfCode(code), m_doc->mode());

    if (d.outcome != Outcome::Show) {
        // The front image is missing: the pane is emptied and hidden; the status
        // bar keeps the path looked for.
        m_doc->cancelLoad();
        m_doc->setAvailable({});
        pane.clear();
        work.clear();
        setPaneShown(false);
        m_doc->setTraces({});
        reportImageState();
        return;
    }

    // The front may have been found under another letter case.
    stbPanels[1]->setText(TextFit::capLength(found[Front]));
    m_doc->setAvailable(d.available);

    // The picture is decoded at the scale the zoom it will show at needs: a new
    // chart's 42 %, Fit's zoom, or the zoom the user has here.
    ChartDocument::Request request;
    if (d.load != RoleCount)
        request.path = found[d.load];
    for (Role trace : d.traces) {
        if (m_doc->traceShown(trace))
            request.traces.append({found[trace], ImageDisplay::traceColour(trace), trace});
    }
    double targetZoom = mblnNewChart ? ImageDisplay::kNewChartZoom : double(mintZoom);
    if (m_doc->fit() && pane.hasImage())
        targetZoom = pane.fitZoom();
    request.scale = targetZoom > 0 ? ImageDecode::decodeScaleFor(targetZoom) : 1;
    // The rows it first shows: a new chart its top, otherwise the view kept.
    if (!m_doc->fit())
        request.topRows = ImageDisplay::rowsInView(targetZoom, mblnNewChart ? 0 : mdblViewPos2, pane.viewport()->height());
    m_pending = {d, request, m_keepView, false};
    if (request.path.isEmpty()) {
        m_doc->cancelLoad();
        finishDisplay({});
    } else if (m_decodeOnWorker) {
        m_doc->load(request);
    } else {
        finishDisplay(ChartDocument::makePicture(m_doc->cache(), request));
    }
}

// Puts the decoded picture on screen, reports what failed, and puts back the
// zoom and view.
void frmViewer::finishDisplay(const ChartDocument::Picture &picture)
{
    using namespace ImageFiles;
    QPointer<frmViewer> self(this);
    ImagePane &pane = *ldLead[0];
    ImagePane &work = *ldLead[1];
    const PendingDisplay pending = m_pending;
    const ImageDisplay::Decision &d = pending.decision;

    // A sharper copy of the overlay on show (never a preview of one).
    if (pending.sharpen) {
        if (picture.main.ok() && !picture.main.preview && pane.hasImage()
            && picture.main.fullSize == QSize(pane.bitmapWidth(), pane.bitmapHeight()))
            pane.setSharperImage(picture.main.image, picture.main.scale);
        emit pictureShown();
        return;
    }

    m_imagesShrunk = false;
    for (ImagePane *control : {&pane, &work}) {
        m_SetDisplaySwitches(*control, false);
        control->clear();
    }
    // Failures are reported as the loading functions report them; the display
    // goes on.
    try {
        if (!pending.request.path.isEmpty()) {
            if (picture.main.ok()) {
                if (pending.request.traces.isEmpty()) {
                    pane.setDecoded(picture.main, pending.request.path);
                } else {
                    pane.setScaledImage(picture.main.image, picture.main.scale, picture.main.fullSize,
                                        QFileInfo(pending.request.path).fileName());
                    // The full picture for export, print and copy, drawn when asked for.
                    ChartDocument::Request full = pending.request;
                    full.scale = 1;
                    pane.setFullImageSource([cache = m_doc->sharedCache(), full] {
                        return ChartDocument::makePicture(*cache, full).main.image;
                    });
                }
            } else if (picture.main.error == ImageDecode::OutOfMemory) {
                imageDisplayFailed(ImageDecode::OutOfMemory,
                                   ImageDecode::describe(ImageDecode::OutOfMemory, m_curFileName));
            } else {
                ModMain::reportImageLoadFailure(picture.main);
            }
            for (qsizetype i = 0; self && i < picture.traceResults.size(); ++i) {
                if (!picture.traceResults[i].ok())
                    ModMain::reportImageLoadFailure(picture.traceResults[i]);
            }
            if (self && picture.composeError != ImageDecode::None)
                ModMain::reportMergeFailure(picture.composeError, QFileInfo(pending.request.path).fileName());
        }
    } catch (const std::bad_alloc &) {
        if (self)
            imageDisplayFailed(ImageDecode::OutOfMemory, ImageDecode::describe(ImageDecode::OutOfMemory, m_curFileName));
    }
    if (!self)   // the window went away while a message was up
        return;
    m_doc->setMode(d.mode);
    const bool chosen = !pending.keepView;
    if (chosen)
        m_doc->setWantedMode(d.mode);
    // The overlay's traces, those turned off included (they can be turned on);
    // the pane's legend and the status bar follow the document.
    QList<int> traces;
    if (pane.hasImage() && d.mode == Mode::Overlay) {
        for (Role t : d.traces)
            traces.append(t);
    }
    m_doc->setTraces(traces);

    // A new chart starts at 42 %, unless Fit is on; otherwise the zoom and
    // view the user had in this viewer are put back (a smaller image shows as
    // much of that as it can, and the recorded view stays for the next image).
    // The flag is cleared at the pane, so the work pane always follows the
    // user's zoom.
    const bool fit = m_doc->fit();
    for (ImagePane *control : {&pane, &work}) {
        if (control == &pane && fit) {
            mblnNewChart = false;
            control->setFitting(true);
        } else if (mblnNewChart) {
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
        if (!fit)
            pane.setZoom(mintZoom);
    } else {
        imageDisplayFailed(ImageDecode::DisplayFailed, QStringLiteral("zoom out of range"));
    }
    reportImageState();
    emit pictureShown();
    if (chosen && self)
        emit modeChosen(d.mode);
}

qint64 frmViewer::imageBytes() const
{
    // A picture the cache and a pane share is counted once.
    return ImageBudget::distinctBytes(m_doc->cache().images() + ldLead[0]->heldImages() + ldLead[1]->heldImages());
}

void frmViewer::shrinkImages()
{
    // A picture on its way (a chart stepped to in a viewer not active) is
    // let finish: showing it balances the budget again.
    if (m_imagesShrunk || m_doc->loading())
        return;
    m_imagesShrunk = true;
    m_doc->cache().clear();
    const QScreen *s = screen();
    ldLead[0]->shrinkTo(s ? s->size() : QSize(1920, 1080));
    ldLead[1]->clear();
}

void frmViewer::restoreImages()
{
    if (!m_imagesShrunk)
        return;
    m_imagesShrunk = false;
    const Mode mode = m_doc->mode();
    if (mode == Mode::None || !ldLead[0]->hasImage())
        return;
    // Shown again as it was: the same mode, zoom and view.
    if (mode == Mode::Back)
        m_doc->setMode(Mode::None);   // the back button would toggle to the front
    m_keepView = true;
    m_ButtonClicked(qint16(ImageDisplay::codeOfMode(mode)));
    m_keepView = false;
}

void frmViewer::balanceImages(const QList<frmViewer *> &viewers, frmViewer *active)
{
    if (active)
        active->restoreImages();
    QList<ImageBudget::Holder> holders;
    for (const frmViewer *v : viewers) {
        const qint64 bytes = v->imageBytes();
        const QSize screen = v->screen() ? v->screen()->size() : QSize(1920, 1080);
        const qint64 kept = v->m_imagesShrunk ? bytes : qint64(screen.width()) * screen.height() * 4;
        holders.append({bytes, std::min(bytes, kept), v == active});
    }
    for (int i : ImageBudget::toShrink(holders, ImageBudget::budget()))
        viewers[i]->shrinkImages();
}

// A chart reached by stepping shows in the mode the user last chose when it
// has that image, else its front; zoom and view stay.
void frmViewer::showInModeOnShow()
{
    const ImageFiles::Found found = ImageFiles::findChartFiles(m_imagesFolder, m_curFileName);
    const ImageDisplay::Decision front = ImageDisplay::decide(m_curFileName, found, Mode::Front, Mode::None);
    Mode mode = m_doc->wantedMode();
    if (mode == Mode::None || !front.available.has(mode))
        mode = Mode::Front;
    const Mode onShow = m_doc->mode();
    mblnNewChart = onShow == Mode::None;
    // The back button toggles back to the front while the back is on show;
    // here the back is meant.
    if (mode == Mode::Back)
        m_doc->setMode(Mode::None);
    m_ButtonClicked(qint16(ImageDisplay::codeOfMode(mode)));
    if (m_doc->mode() == Mode::None)
        m_doc->setMode(onShow);
}

void frmViewer::followMode(Mode mode)
{
    if (!m_hasChart || m_curFileName.isEmpty() || mode == Mode::None || mode == m_doc->mode())
        return;
    m_doc->setWantedMode(mode);
    m_keepView = true;
    showInModeOnShow();
    m_keepView = false;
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

QString frmViewer::traceName(int trace) { return ImagePane::traceName(trace); }

bool frmViewer::traceShown(int trace) const { return m_doc->traceShown(trace); }

void frmViewer::setTraceShown(int trace, bool shown)
{
    if (m_doc->traceShown(trace) == shown)
        return;
    m_doc->setTraceShown(trace, shown);
    // The overlay on show is drawn again, at the zoom and place it has.
    if (m_doc->traces().contains(trace)) {
        m_keepView = true;
        m_ButtonClicked(qint16(ImageDisplay::codeOfMode(Mode::Overlay)));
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

// The document follows the pane; the pane's legend, the status bar and the
// image commands observe the document.
void frmViewer::reportImageState()
{
    updateNotAvailable();
    const ImagePane &pane = *ldLead[0];
    m_doc->setFileShown(pane.hasImage() && !pane.isHidden() ? pane.fileName() : QString());
    m_doc->setZoom(pane.zoom());
    m_doc->setView(QPointF(mdblViewPos1, mdblViewPos2));
}
