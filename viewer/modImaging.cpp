/*
 * Loads chart images into an ImagePane and lays a coloured trace over one, with every failure
 * shown in a message box by two helpers in an anonymous namespace. reportLoad turns a failed
 * ImageDecode::Result into its message and false. reportMergeStep formats an error number with its
 * description. The public report functions pass callers that decode elsewhere to the same helpers.
 * gbln_MergeEditImage loads the trace through gbln_ShowEditorImage, then colours it in work and
 * combines it into pane.
 */
#include "viewer/modImaging.h"

#include "ground/Seams.h"
#include "images/ImageDecode.h"
#include "viewer/ImagePane.h"
#include "images/Overlay.h"

#include <QFileInfo>

namespace ModMain {

namespace {

// The zoom percent every plain load ends at; the AtZoom variant takes the caller's zoom instead.
constexpr double kLoadZoom = 60;

void reportMergeStep(int error, const QString &traceName)
{
    Seams::messageBox(QString::number(error) + QStringLiteral(" :  ") + ImageDecode::describe(error, traceName),
                      QStringLiteral("gbln_MergeEditImage"));
}

// Returns r.ok(). Missing gets its fixed description under the Information icon; any other error
// shows the result's own message, titled with its number.
bool reportLoad(const ImageDecode::Result &r)
{
    if (!r.ok()) {
        if (r.error == ImageDecode::Missing) {
            Seams::messageBox(ImageDecode::describe(ImageDecode::Missing, QString()), QStringLiteral("Warning"),
                              Seams::Icon::Information);
        } else {
            Seams::messageBox(r.message, QString::number(r.error));
        }
        return false;
    }
    return true;
}

} // namespace

void reportImageLoadFailure(const ImageDecode::Result &r) { reportLoad(r); }
void reportMergeFailure(int error, const QString &traceName) { reportMergeStep(error, traceName); }

bool gbln_ShowEditorImage(ImagePane &control, const QString &path)
{
    if (!reportLoad(control.load(path)))
        return false;
    control.setZoom(kLoadZoom);
    return true;
}

bool gbln_ShowEditorImageAtZoom(ImagePane &control, const QString &path, double zoomPercent)
{
    // The zoom comes first, so that no step in between asks for more pixels.
    control.setZoom(zoomPercent);
    return reportLoad(control.loadAtZoom(path, zoomPercent));
}

bool gbln_MergeEditImage(ImagePane &pane, ImagePane &work, const QString &path, qint16 red, qint16 blue,
                         qint16 green)
{
    // A failed trace load has already been reported by reportLoad, so nothing more is shown here.
    if (!gbln_ShowEditorImage(work, path))
        return false;
    const QString name = QFileInfo(path).fileName();
    if (!pane.hasImage())
        return true;

    // Colouring runs first and a failure skips the combine, so a call shows at most one merge
    // message and still returns true.
    const int coloured = work.colourNonWhite(Overlay::traceColour(red, blue, green));
    if (coloured != ImageDecode::None)
        reportMergeStep(coloured, name);
    else if (const int combined = pane.combine(work.image()); combined != ImageDecode::None)
        reportMergeStep(combined, name);
    return true;
}

} // namespace ModMain
