// The viewer's image display: which of the chart's images the pane shows
// (front, overlay, back), the toolbar's image and zoom buttons that go with it,
// one zoom step, and keeping the user's zoom and view position across modes.
#include "viewer/frmViewer.h"

#include "ground/ModMain.h"
#include "ground/WindowRefs.h"
#include "ground/Seams.h"
#include "mainwnd/frmToolBar.h"
#include "viewer/ImageDecode.h"
#include "viewer/ImageDisplay.h"
#include "viewer/ImageFiles.h"
#include "viewer/modImaging.h"

#include <QLabel>
#include <QPointer>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>

namespace {

// Enables or disables toolbar buttons, in the order given, when there is a
// toolbar.
void setToolButtons(std::initializer_list<int> indexes, bool enabled)
{
    frmToolBar *bar = ModMain::gfrmToolBar;
    if (!bar)
        return;
    for (int i : indexes) {
        if (i >= 0 && i < int(bar->cmdToolBar.size()) && bar->cmdToolBar[size_t(i)])
            bar->cmdToolBar[size_t(i)]->setEnabled(enabled);
    }
}

// What the pane's accessible name calls each mode.
QString shownKind(const QString &imageMode)
{
    if (imageMode == QLatin1String("Orig"))
        return QStringLiteral("Front");
    return imageMode;
}

} // namespace

void frmViewer::m_SetDisplaySwitches(ImagePane &control, bool value) { control.setDisplaySwitches(value); }

void frmViewer::setPaneShown(bool shown)
{
    // The "not available" label lies beneath the pane: it is seen exactly
    // while the pane is hidden.
    ldLead[0]->setVisible(shown);
}

void frmViewer::imageDisplayFailed(int error, const QString &description)
{
    setToolButtons({4, 5, 6}, false);
    lblNotAvailable->show();
    Seams::messageBox(QString::number(error) + QStringLiteral(": ") + description,
                      QStringLiteral("frmMain.tlbToolbar"));
}

// Runs one step of the display; a failure is reported and the display goes on
// with the next step.
void frmViewer::displayStep(const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::bad_alloc &) {
        imageDisplayFailed(ImageDecode::OutOfMemory, ImageDecode::describe(ImageDecode::OutOfMemory,
                                                                           ModMain::gstrCurFileName));
    } catch (const std::exception &e) {
        imageDisplayFailed(ImageDecode::DisplayFailed, QString::fromLocal8Bit(e.what()));
    }
}

void frmViewer::m_ButtonClicked(qint16 code)
{
    using namespace ImageFiles;
    using ImageDisplay::Outcome;

    QPointer<frmViewer> self(this);
    ImagePane &pane = *ldLead[0];
    ImagePane &work = *ldLead[1];
    const QString name = ModMain::gstrCurFileName;

    // No usable image name: nothing to show, and nothing changes but the view.
    if (!isUsableName(name)) {
        setPaneShown(false);
        stbPanels[1]->setText(QStringLiteral("Image Not Available"));
        setToolButtons({2, 3, 4, 5, 6}, false);
        return;
    }

    const QString frontPath = m_imagesFolder + name;
    Found found;
    ImageDisplay::Decision d;
    displayStep([&] {
        stbPanels[1]->setText(frontPath);
        setPaneShown(true);
        // Existence is asked afresh on every display; the folder's names are kept.
        found = findChartFiles(m_imagesFolder, name, m_imageIndex);
        d = ImageDisplay::decide(name, found, code, prpImageMode);
        setToolButtons({5, 6}, true);
    });

    if (d.outcome != Outcome::Show) {
        // The front image is missing: the pane is emptied and hidden; the status
        // bar keeps the path looked for.
        setToolButtons({2, 3, 4, 5, 6}, false);
        pane.clear();
        work.clear();
        setPaneShown(false);
        return;
    }

    displayStep([&] {
        // The front may have been found under another letter case.
        stbPanels[1]->setText(found[Front]);
        setPaneShown(true);
        setToolButtons({2}, true);
        setToolButtons({3}, d.buttonEnabled(3));
        setToolButtons({4}, d.buttonEnabled(4));
    });

    for (ImagePane *control : {&pane, &work}) {
        m_SetDisplaySwitches(*control, false);
        control->clear();
    }

    // Load, and for the overlay draw the traces over the front. Failures are
    // reported by the loading functions; the display goes on.
    displayStep([&] {
        if (d.load != RoleCount)
            ModMain::gbln_ShowEditorImage(pane, found[d.load]);
        for (Role trace : d.traces) {
            if (!self)
                return;
            const QRgb c = ImageDisplay::traceColour(trace);
            ModMain::gbln_MergeEditImage(pane, work, found[trace], qint16(qRed(c)), qint16(qBlue(c)),
                                         qint16(qGreen(c)));
        }
    });
    if (!self)   // the window went away while a message was up
        return;
    prpImageMode = d.imageMode;
    pane.setShownKind(pane.hasImage() ? shownKind(prpImageMode) : QString());

    // A new chart starts at 42 %; otherwise the zoom and view the user had are
    // put back (a smaller image shows as much of that as it can, and the
    // recorded view stays for the next image). The flag is cleared at the
    // pane, so the work pane always follows the user's zoom.
    for (ImagePane *control : {&pane, &work}) {
        displayStep([&] {
            if (mblnNewChart) {
                mblnNewChart = false;
                control->setZoom(ImageDisplay::kNewChartZoom);
                // A new chart starts at its top-left corner; that is the view
                // to come back to from now on.
                mdblViewPos1 = control->viewPos1();
                mdblViewPos2 = control->viewPos2();
            } else {
                control->setZoom(ModMain::gintZoom);
                control->setViewPos2(mdblViewPos2);
                control->setViewPos1(mdblViewPos1);
            }
        });
        m_SetDisplaySwitches(*control, true);
        control->repaintImage();
    }

    displayStep([&] {
        const std::optional<qint16> z = ImageDisplay::roundZoom(pane.zoom());
        if (!z)
            throw std::overflow_error("zoom out of range");
        ModMain::gintZoom = *z;
        pane.setZoom(ModMain::gintZoom);
    });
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
    ModMain::gintZoom = *z;
    return true;
}

void frmViewer::ldLead_ViewChanged(int index)
{
    // Only the pane's view is the user's; the hidden work pane follows the
    // pane and must not overwrite what was recorded.
    if (index != 0)
        return;
    mdblViewPos1 = ldLead[0]->viewPos1();
    mdblViewPos2 = ldLead[0]->viewPos2();
}
