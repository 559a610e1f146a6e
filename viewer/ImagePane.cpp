/*
 * Shows one chart image in a scroll area at a zoom given in percent. The image may be held at a
 * reduced decode scale (m_scale below 1), with m_fullSize keeping the full dimensions; all zoom,
 * scroll and fit arithmetic uses m_fullSize. Images arrive through load, loadAtZoom, setDecoded,
 * setSharperImage or setImage. applyZoom is the common path: it clamps the zoom, keeps an anchor
 * point still, resizes the scroll ranges, rereads denser pixels when needed and reports the view.
 * Painting draws from one of three lazily built copies in m_levels, and these are dropped whenever
 * m_image changes. colourNonWhite and combine first force full scale, then change the pixels and
 * detach the image from its file.
 */
#include "viewer/ImagePane.h"

#include "tree/TextFit.h"

#include "images/ChartDocument.h"
#include "images/ChartImageCache.h"
#include "images/ImageDisplay.h"
#include "images/ImageScale.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

namespace {

// Screen readers meet the pane as a picture, not as a scrolling area.
QAccessibleInterface *paneAccessible(const QString &className, QObject *object)
{
    // Only this class gets the Graphic role; returning nullptr for anything else leaves other
    // widgets with their default interfaces.
    if (className == QLatin1String("ImagePane") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Graphic);
    return nullptr;
}

} // namespace

ImagePane::ImagePane(QWidget *parent) : QAbstractScrollArea(parent)
{
    // The static initialiser installs the factory once per process, however many panes are made.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&paneAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // paintEvent fills every exposed pixel with either background or image, so Qt need not clear
    // the viewport first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    updateAccessibleText();
}

ImagePane::~ImagePane() = default;

ImageDecode::ScaledResult ImagePane::read(const QString &path, double wantedScale)
{
    // Full scale without a cache reads exactly as readImageFile does.
    return m_cache ? m_cache->image(path, wantedScale) : ImageDecode::readImageFileScaled(path, wantedScale);
}

ImageDecode::Result ImagePane::showDecoded(ImageDecode::ScaledResult r, const QString &path)
{
    // On failure the pane is left unchanged, and the result is returned carrying its error.
    if (r.ok()) {
        setScaledImage(r.image, r.scale, r.fullSize, QFileInfo(path).fileName());
        m_sourcePath = path;
        r.image = QImage();   // the pane holds it
    }
    return r;
}

void ImagePane::setDecoded(const ImageDecode::ScaledResult &r, const QString &path)
{
    setScaledImage(r.image, r.scale, r.fullSize, QFileInfo(path).fileName());
    m_sourcePath = path;
    // Set after setScaledImage, which clears it. While a preview is shown, sharpenForZoom waits
    // for setSharperImage instead of rereading the file.
    m_sharperComing = r.preview && !r.image.isNull();
}

void ImagePane::setSharperImage(const QImage &image, double scale)
{
    m_sharperComing = false;
    // Refuses a replacement coarser than the held pixels, above full scale, or with a NaN scale;
    // the negated test catches NaN. The pending flag is cleared even when the image is refused.
    if (image.isNull() || !(scale >= m_scale) || scale > 1)
        return;
    m_image = image;
    m_scale = scale;
    dropLevels();
    viewport()->update();
}

QImage ImagePane::fullImage() const
{
    if (m_scale >= 1 || m_image.isNull())
        return m_image;
    // With no file behind the image, the m_fullSource callback supplies the full image. A result
    // of another size is refused, because it is not the image on display.
    if (m_sourcePath.isEmpty()) {
        const QImage full = m_fullSource ? m_fullSource() : QImage();
        return full.size() == m_fullSize ? full : QImage();
    }
    const ImageDecode::ScaledResult r =
        m_cache ? m_cache->image(m_sourcePath, 1) : ImageDecode::readImageFileScaled(m_sourcePath, 1);
    // The size check guards against a file that changed after it was shown.
    return r.ok() && r.fullSize == m_fullSize ? r.image : QImage();
}

ImageDecode::Result ImagePane::load(const QString &path)
{
    return showDecoded(read(path, 1), path);
}

ImageDecode::Result ImagePane::loadAtZoom(const QString &path, double zoomPercent)
{
    return showDecoded(read(path, ImageDecode::decodeScaleFor(zoomPercent)), path);
}

void ImagePane::setImage(const QImage &image, const QString &fileName)
{
    setScaledImage(image, 1, image.size(), fileName);
}

void ImagePane::setScaledImage(const QImage &image, double scale, QSize fullSize, const QString &fileName)
{
    m_image = image;
    // A scale of 0, a negative one, one above 1 or NaN is treated as 1; for example, 0.5 stays 0.5
    // and 0 becomes 1.
    m_scale = image.isNull() || !(scale > 0) || scale > 1 ? 1 : scale;
    // A full size is trusted only for a reduced image; at scale 1 the image's own size is the full
    // size.
    m_fullSize = image.isNull() ? QSize() : (fullSize.isValid() && m_scale < 1 ? fullSize : image.size());
    // Both sources are cleared here, so callers that have a file set m_sourcePath after this call,
    // as showDecoded and setDecoded do.
    m_sourcePath.clear();
    m_fullSource = {};
    m_sharperComing = false;
    m_fileName = image.isNull() ? QString() : fileName;
    imageReplaced();
    fitAgain();
}

void ImagePane::clear()
{
    setScaledImage(QImage(), 1, QSize());
    m_kind.clear();
    updateAccessibleText();
}

QList<QImage> ImagePane::heldImages() const
{
    return {m_image, m_levels[0], m_levels[1], m_levels[2]};
}

void ImagePane::shrinkTo(QSize box)
{
    QImage small = m_image;
    const qint64 most = qint64(box.width()) * box.height();
    // Halves until the pixel count fits the box area or a side reaches 1. For example, 4000x3000
    // in a 1000x1000 box fails the test at 12e6 pixels and again after the first halving, then
    // stops once it fits.
    while (!small.isNull() && qint64(small.width()) * small.height() > most && small.width() > 1
           && small.height() > 1)
        small = ImageScale::halve(small);
    // Nothing changes when the image already fits or the halving gave no image.
    if (small.isNull() || small.size() == m_image.size())
        return;
    // The scale follows the width ratio, so m_fullSize and the zoom still match: a 4000-wide image
    // ending 1000 wide multiplies m_scale by 0.25.
    m_scale = m_scale * small.width() / m_image.width();
    m_image = small;
    dropLevels();
    viewport()->update();
}

void ImagePane::dropLevels()
{
    for (QImage &l : m_levels)
        l = QImage();
}

void ImagePane::imageReplaced()
{
    dropLevels();
    updateScrollBars();
    updateAccessibleText();
    updateCursor();
    viewport()->update();
}

void ImagePane::updateCursor()
{
    if (m_image.isNull())
        viewport()->unsetCursor();
    else
        viewport()->setCursor(m_dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}

void ImagePane::setShownKind(const QString &kind)
{
    m_kind = kind;
    updateAccessibleText();
}

void ImagePane::setZoom(double percent)
{
    // Keep the point at the centre of the view where it is.
    const QSize vp = viewport()->size();
    applyZoom(percent, QPointF(vp.width() / 2.0, vp.height() / 2.0));
}

void ImagePane::setFitting(bool on)
{
    if (on == m_fit)
        return;
    m_fit = on;
    fitAgain();
    emit fitChanged(on);
}

void ImagePane::fitAgain()
{
    if (!m_fit || m_image.isNull())
        return;
    // m_fitting marks this zoom as Fit's own, so applyZoom keeps Fit on.
    m_fitting = true;
    const QSize vp = viewport()->size();
    applyZoom(fitZoom(), QPointF(vp.width() / 2.0, vp.height() / 2.0));
    m_fitting = false;
}

QPoint ImagePane::pictureOffset() const
{
    return ImageDisplay::pictureOffset(viewport()->size(), zoomedSize(),
                                       QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()));
}

void ImagePane::applyZoom(double percent, QPointF anchor)
{
    if (!std::isfinite(percent))
        return;
    if (m_fit && !m_fitting) {
        // Any zoom but Fit's own ends Fit.
        m_fit = false;
        emit fitChanged(false);
    }
    // After clamping, an unchanged zoom returns at once: no scroll, repaint or report.
    percent = std::clamp(percent, kMinZoom, kMaxZoom);
    if (percent == m_zoom)
        return;
    // Worked out before m_zoom changes, because it needs the old zoom together with the old scroll
    // values.
    const QPointF scroll = ImageDisplay::anchoredScroll(
        m_zoom, percent, anchor, QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()));
    m_zoom = percent;
    // The counter stops scrollContentsBy from reporting each range and value change; reportView is
    // called once at the end.
    ++m_quietScroll;
    // Ranges must be widened to the new size first, or the new values would be clamped to the old
    // range.
    updateScrollBars();
    horizontalScrollBar()->setValue(int(std::lround(scroll.x())));
    verticalScrollBar()->setValue(int(std::lround(scroll.y())));
    --m_quietScroll;
    // Runs after m_zoom is set, since it compares the new zoom with the held scale.
    sharpenForZoom();
    updateAccessibleText();
    viewport()->update();
    reportView();
}

void ImagePane::userZoom(double percent, QPointF anchor)
{
    const double before = m_zoom;
    applyZoom(percent, anchor);
    // zoomChanged is emitted only here, in zoomToFit and for real changes, so setZoom from the
    // program stays silent.
    if (m_zoom != before)
        emit zoomChanged(m_zoom);
}

void ImagePane::sharpenForZoom()
{
    // Nothing to do at full scale, when the held pixels are dense enough (m_scale 0.5 at 40 %
    // zoom), or while a preview's replacement is pending.
    if (m_scale >= 1 || m_zoom / 100 <= m_scale || m_sharperComing)
        return;
    if (m_sourcePath.isEmpty()) {
        // With no file, the owner is asked for detail through detailWanted at the decode scale for
        // this zoom.
        if (m_fullSource)
            emit detailWanted(ImageDecode::decodeScaleFor(m_zoom));
        return;
    }
    const ImageDecode::ScaledResult r = read(m_sourcePath, ImageDecode::decodeScaleFor(m_zoom));
    if (!r.ok() || r.fullSize != m_fullSize) {
        // The file changed or went: keep showing what is held, enlarged.
        m_sourcePath.clear();
        return;
    }
    m_image = r.image;
    m_scale = r.scale;
    // The level copies were built from the old pixels; applyZoom repaints afterwards.
    dropLevels();
}

// Returns an ImageDecode code; None means m_image is now at full scale.
int ImagePane::needFullScale()
{
    if (m_image.isNull())
        return ImageDecode::NoImage;
    if (m_scale >= 1)
        return ImageDecode::None;
    const ImageDecode::ScaledResult r =
        m_sourcePath.isEmpty() ? ImageDecode::ScaledResult{} : read(m_sourcePath, 1);
    // An image with no file, or a file whose size no longer matches, cannot be brought to full
    // scale; other read errors pass through.
    if (m_sourcePath.isEmpty() || (r.ok() && r.fullSize != m_fullSize))
        return ImageDecode::DisplayFailed;
    if (!r.ok())
        return r.error;
    dropLevels();
    m_image = r.image;
    m_scale = 1;
    return ImageDecode::None;
}

double ImagePane::fitZoom() const
{
    // maximumViewportSize is the view without scroll bars, so the fit zoom does not depend on
    // whether bars are currently shown.
    return ImageDisplay::fitZoom(QSizeF(m_fullSize), QSizeF(maximumViewportSize()));
}

void ImagePane::zoomToFit()
{
    if (m_image.isNull())
        return;
    const double before = m_zoom;
    setFitting(true);
    // setFitting only refits when Fit turns on; this call covers the case where Fit was already
    // on.
    fitAgain();
    if (m_zoom != before)
        emit zoomChanged(m_zoom);
}

void ImagePane::zoomToActualSize()
{
    if (m_image.isNull())
        return;
    const QSize vp = viewport()->size();
    userZoom(ImageDisplay::kActualSize, QPointF(vp.width() / 2.0, vp.height() / 2.0));
}

void ImagePane::setSmoothDrawing(bool smooth)
{
    if (smooth == m_smooth)
        return;
    m_smooth = smooth;
    viewport()->update();
}

void ImagePane::observe(const ChartDocument *doc)
{
    // Drops every connection from the old document to this pane before following the new one.
    if (m_doc)
        disconnect(m_doc, nullptr, this, nullptr);
    m_doc = doc;
    if (doc)
        connect(doc, &ChartDocument::changed, this, &ImagePane::showDocument);
}

void ImagePane::showDocument()
{
    setShownKind(hasImage() ? ImageDisplay::kindName(m_doc->mode()) : QString());
    QList<Overlay::LegendEntry> entries;
    // The legend lists only the shown traces, in the document's order.
    for (int trace : m_doc->traces()) {
        if (m_doc->traceShown(trace))
            entries.append({QColor(ImageDisplay::traceColour(ImageFiles::Role(trace))), traceName(trace)});
    }
    setLegend(entries);
}

QString ImagePane::traceName(int trace)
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

void ImagePane::setLegend(const QList<Overlay::LegendEntry> &entries)
{
    // An unchanged legend causes no repaint.
    if (entries == m_legend)
        return;
    m_legend = entries;
    viewport()->update();
}

QSize ImagePane::zoomedSize() const
{
    if (m_image.isNull())
        return {0, 0};
    // Sized from m_fullSize and not from the held pixels, so a reduced decode shows at the same
    // size; for example, 7200 wide at 4 % gives 288. Each side is at least 1.
    const double s = m_zoom / 100.0;
    return {std::max(1, int(std::lround(m_fullSize.width() * s))),
            std::max(1, int(std::lround(m_fullSize.height() * s)))};
}

double ImagePane::viewPos1() const { return horizontalScrollBar()->value(); }
double ImagePane::viewPos2() const { return verticalScrollBar()->value(); }

void ImagePane::setViewPos1(double value)
{
    // Non-finite values are ignored, and the value is clamped to plus or minus 2^30 before the int
    // conversion.
    if (std::isfinite(value))
        horizontalScrollBar()->setValue(int(std::clamp(std::lround(value), -(1L << 30), 1L << 30)));
}

void ImagePane::setViewPos2(double value)
{
    if (std::isfinite(value))
        verticalScrollBar()->setValue(int(std::clamp(std::lround(value), -(1L << 30), 1L << 30)));
}

void ImagePane::setDisplaySwitches(bool on)
{
    if (on == m_switchesOn)
        return;
    m_switchesOn = on;
    // While off, the viewport does not repaint and reportView stays silent; turning on repaints
    // once.
    viewport()->setUpdatesEnabled(on);
    if (on)
        viewport()->update();
}

void ImagePane::repaintImage() { viewport()->update(); }

int ImagePane::colourNonWhite(QRgb colour)
{
    // Pixel work needs full-scale pixels; any failure code is returned unchanged.
    if (const int error = needFullScale(); error != ImageDecode::None)
        return error;
    dropLevels();
    QImage coloured = Overlay::colourTrace(m_image, colour);
    if (coloured.isNull())
        return ImageDecode::OutOfMemory;
    m_image = std::move(coloured);
    // The coloured image no longer matches the file, so later zooms never reread the file over it.
    m_sourcePath.clear();
    imageReplaced();
    return ImageDecode::None;
}

int ImagePane::combine(const QImage &trace)
{
    if (const int error = needFullScale(); error != ImageDecode::None)
        return error;
    // The painted copies may share the image's pixels: let them go first, so
    // the trace is drawn in place rather than on a fresh copy.
    dropLevels();
    if (!Overlay::layOver(m_image, trace))
        return ImageDecode::OutOfMemory;
    m_sourcePath.clear();   // the image is no longer the file's
    imageReplaced();
    return ImageDecode::None;
}

void ImagePane::updateScrollBars()
{
    const QSize img = zoomedSize();
    // A picture that fits the view without scroll bars gets none, even while
    // the bars it had still take their room.
    const QSize whole = maximumViewportSize();
    // The whole area is used when the picture fits without bars, so bars that are still showing do
    // not create a scroll range.
    const QSize vp = img.width() <= whole.width() && img.height() <= whole.height() ? whole : viewport()->size();
    const QSize range = ImageDisplay::scrollRange(vp, img);
    ++m_quietScroll;
    horizontalScrollBar()->setRange(0, range.width());
    horizontalScrollBar()->setPageStep(std::max(1, vp.width()));
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, range.height());
    verticalScrollBar()->setPageStep(std::max(1, vp.height()));
    verticalScrollBar()->setSingleStep(20);
    --m_quietScroll;
}

void ImagePane::reportView()
{
    if (m_switchesOn)
        emit viewPositionChanged();
}

void ImagePane::updateAccessibleText()
{
    QString name;
    if (!m_image.isNull()) {
        // The file name is capped in length; the kind is put before it when one is set.
        const QString file = TextFit::capLength(m_fileName);
        name = m_kind.isEmpty() ? file : m_kind + QStringLiteral(": ") + file;
    }
    setAccessibleName(name);
    setAccessibleDescription(QString::number(m_zoom) + QLatin1Char('%'));
}

void ImagePane::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    // Scroll ranges follow the new size first, then Fit, if on, refits to it.
    fitAgain();
    reportView();
}

void ImagePane::scrollContentsBy(int, int)
{
    viewport()->update();
    // Only user scrolling reports; changes made inside applyZoom and updateScrollBars are quiet.
    if (m_quietScroll == 0)
        reportView();
}

const QImage &ImagePane::level(int index)
{
    QImage &l = m_levels[index];
    // Built on first use: level 0 is a true-colour copy, level 1 halves level 0 (or m_image if
    // that copy failed), and level 2 halves level 1 through a recursive call.
    if (l.isNull()) {
        if (index == 0)
            l = Overlay::toTrueColour(m_image);
        else if (index == 1)
            l = ImageScale::halve(m_levels[0].isNull() ? m_image : m_levels[0]);
        else
            l = ImageScale::halve(level(1));
    }
    return l;
}

void ImagePane::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    const QRect area = event->rect();
    const QColor background = palette().color(QPalette::Mid);
    if (m_image.isNull()) {
        p.fillRect(area, background);
        return;
    }
    const double s = m_zoom / 100.0;
    const QPoint at = pictureOffset();
    // h and v move view coordinates into zoomed-image coordinates.
    const int h = -at.x();
    const int v = -at.y();
    const QRect imageRect(at, zoomedSize());
    const QRect visible = area & imageRect;

    // Background around the image, where the view is larger than it.
    const QRegion around = QRegion(area) - QRegion(visible);
    for (const QRect &r : around)
        p.fillRect(r, background);
    if (visible.isEmpty()) {
        paintLegend(p);
        return;
    }

    // Scale from the held pixels to the view's, then from the copy's.
    const double held = s / m_scale;
    // held is view pixels per held pixel. At 20 % zoom with m_scale 0.5 it is 0.4, which picks
    // level 1, and levelScale becomes 0.8. At 10 % with m_scale 1 it is 0.1, which picks level 2,
    // and levelScale becomes 0.4.
    const int index = held < 0.25 ? 2 : (held < 0.5 ? 1 : 0);
    const QImage &src = level(index);
    if (src.isNull()) {   // out of memory for the copy: show nothing rather than fail
        p.fillRect(visible, background);
        paintLegend(p);
        return;
    }
    const double levelScale = held * double(1 << index);
    // Each view pixel maps into the chosen copy by adding the scroll offset and dividing by
    // levelScale.
    const QRectF source((visible.x() + h) / levelScale, (visible.y() + v) / levelScale,
                        visible.width() / levelScale, visible.height() / levelScale);
    // Smooth when shrinking; when enlarging too unless pixels are asked for.
    p.setRenderHint(QPainter::SmoothPixmapTransform, levelScale < 1.0 || m_smooth);
    p.drawImage(QRectF(visible), src, source);
    paintLegend(p);
}

void ImagePane::paintLegend(QPainter &p)
{
    if (m_legend.isEmpty() || m_image.isNull())
        return;
    const QFontMetrics fm(font());
    const int pad = 6, swatch = std::max(10, fm.height() - 4), gap = 6;
    const int row = std::max(fm.height(), swatch) + 2;
    int textWidth = 0;
    for (const Overlay::LegendEntry &e : m_legend)
        textWidth = std::max(textWidth, fm.horizontalAdvance(e.name));
    const QSize box(pad + swatch + gap + textWidth + pad, pad + row * int(m_legend.size()) + pad - 2);
    // The box sits in the viewport's top-right corner, inset 8 pixels.
    const QRect r(viewport()->width() - box.width() - 8, 8, box.width(), box.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(QColor(255, 255, 255, 225));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    for (int i = 0; i < m_legend.size(); ++i) {
        const int y = r.top() + pad + i * row;
        const QRect sw(r.left() + pad, y + (row - 2 - swatch) / 2, swatch, swatch);
        p.fillRect(sw, m_legend[i].colour);
        p.setPen(QColor(60, 60, 60));
        p.setBrush(Qt::NoBrush);
        p.drawRect(sw.adjusted(0, 0, -1, -1));
        p.setPen(Qt::black);   // on the legend's own white ground
        p.drawText(QRect(sw.right() + 1 + gap, y, textWidth, row - 2), Qt::AlignLeft | Qt::AlignVCenter,
                   m_legend[i].name);
    }
    p.restore();
}

void ImagePane::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier) || m_image.isNull()) {
        QAbstractScrollArea::wheelEvent(event);   // a plain wheel scrolls
        return;
    }
    // Vertical turns are preferred; a horizontal-only turn still zooms.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    const double floor = ImageDisplay::freeZoomFloor(fitZoom());
    // Anchored at the cursor, so the point under it stays put.
    userZoom(ImageDisplay::wheelZoom(m_zoom, delta, floor), event->position());
    event->accept();
}

void ImagePane::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_image.isNull()) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_dragFrom = event->position().toPoint();
    // Moves are measured from these values: dragging 30 pixels right scrolls 30 pixels left.
    m_scrollFrom = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    updateCursor();
    event->accept();
}

void ImagePane::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const QPoint moved = event->position().toPoint() - m_dragFrom;
    horizontalScrollBar()->setValue(m_scrollFrom.x() - moved.x());
    verticalScrollBar()->setValue(m_scrollFrom.y() - moved.y());
    event->accept();
}

void ImagePane::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left-button release ends a drag; other releases go to the base class.
    if (event->button() != Qt::LeftButton || !m_dragging) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    updateCursor();
    event->accept();
}

void ImagePane::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_image.isNull()) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    userZoom(ImageDisplay::toggledZoom(m_zoom, fitZoom()), event->position());
    // Emitted even when the zoom did not change, for example when clamping leaves it where it was.
    emit actualSizeOrFitToggled();
    event->accept();
}
