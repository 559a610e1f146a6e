#include "viewer/ImagePane.h"

#include "viewer/ImageScale.h"
#include "viewer/Overlay.h"

#include <QFileInfo>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

ImagePane::ImagePane(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    updateAccessibleText();
}

ImagePane::~ImagePane() = default;

ImageDecode::Result ImagePane::load(const QString &path)
{
    ImageDecode::Result r = ImageDecode::readImageFile(path);
    if (r.ok()) {
        setImage(r.image, QFileInfo(path).fileName());
        r.image = QImage();   // the pane holds it
    }
    return r;
}

void ImagePane::setImage(const QImage &image, const QString &fileName)
{
    m_image = image;
    m_fileName = image.isNull() ? QString() : fileName;
    imageReplaced();
}

void ImagePane::clear()
{
    m_image = QImage();
    m_fileName.clear();
    m_kind.clear();
    imageReplaced();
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
    viewport()->update();
}

void ImagePane::setShownKind(const QString &kind)
{
    m_kind = kind;
    updateAccessibleText();
}

void ImagePane::setZoom(double percent)
{
    if (!std::isfinite(percent))
        return;
    percent = std::clamp(percent, kMinZoom, kMaxZoom);
    if (percent == m_zoom)
        return;
    // Keep the point at the centre of the view where it is.
    const QSize vp = viewport()->size();
    const double cx = (horizontalScrollBar()->value() + vp.width() / 2.0) / m_zoom;
    const double cy = (verticalScrollBar()->value() + vp.height() / 2.0) / m_zoom;
    m_zoom = percent;
    ++m_quietScroll;
    updateScrollBars();
    horizontalScrollBar()->setValue(int(std::lround(cx * m_zoom - vp.width() / 2.0)));
    verticalScrollBar()->setValue(int(std::lround(cy * m_zoom - vp.height() / 2.0)));
    --m_quietScroll;
    updateAccessibleText();
    viewport()->update();
    reportView();
}

QSize ImagePane::zoomedSize() const
{
    if (m_image.isNull())
        return {0, 0};
    const double s = m_zoom / 100.0;
    return {std::max(1, int(std::lround(m_image.width() * s))), std::max(1, int(std::lround(m_image.height() * s)))};
}

double ImagePane::viewPos1() const { return horizontalScrollBar()->value(); }
double ImagePane::viewPos2() const { return verticalScrollBar()->value(); }

void ImagePane::setViewPos1(double value)
{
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
    viewport()->setUpdatesEnabled(on);
    if (on)
        viewport()->update();
}

void ImagePane::repaintImage() { viewport()->update(); }

int ImagePane::colourNonWhite(QRgb colour)
{
    if (m_image.isNull())
        return ImageDecode::NoImage;
    dropLevels();
    QImage coloured = Overlay::colourTrace(m_image, colour);
    if (coloured.isNull())
        return ImageDecode::OutOfMemory;
    m_image = std::move(coloured);
    imageReplaced();
    return ImageDecode::None;
}

int ImagePane::combine(const QImage &trace)
{
    if (m_image.isNull())
        return ImageDecode::NoImage;
    // The painted copies may share the image's pixels: let them go first, so
    // the trace is drawn in place rather than on a fresh copy.
    dropLevels();
    if (!Overlay::layOver(m_image, trace))
        return ImageDecode::OutOfMemory;
    imageReplaced();
    return ImageDecode::None;
}

void ImagePane::updateScrollBars()
{
    const QSize img = zoomedSize();
    const QSize vp = viewport()->size();
    ++m_quietScroll;
    horizontalScrollBar()->setRange(0, std::max(0, img.width() - vp.width()));
    horizontalScrollBar()->setPageStep(std::max(1, vp.width()));
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, img.height() - vp.height()));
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
        name = m_kind.isEmpty() ? m_fileName : m_kind + QStringLiteral(": ") + m_fileName;
    }
    setAccessibleName(name);
    setAccessibleDescription(QString::number(m_zoom) + QLatin1Char('%'));
}

void ImagePane::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    reportView();
}

void ImagePane::scrollContentsBy(int, int)
{
    viewport()->update();
    if (m_quietScroll == 0)
        reportView();
}

const QImage &ImagePane::level(int index)
{
    QImage &l = m_levels[index];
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
    const int h = horizontalScrollBar()->value();
    const int v = verticalScrollBar()->value();
    const QRect imageRect(QPoint(-h, -v), zoomedSize());
    const QRect visible = area & imageRect;

    // Background around the image, where the view is larger than it.
    const QRegion around = QRegion(area) - QRegion(visible);
    for (const QRect &r : around)
        p.fillRect(r, background);
    if (visible.isEmpty())
        return;

    const int index = s < 0.25 ? 2 : (s < 0.5 ? 1 : 0);
    const QImage &src = level(index);
    if (src.isNull()) {   // out of memory for the copy: show nothing rather than fail
        p.fillRect(visible, background);
        return;
    }
    // Scale from the copy's pixels to the view's.
    const double levelScale = s * double(1 << index);
    const QRectF source((visible.x() + h) / levelScale, (visible.y() + v) / levelScale,
                        visible.width() / levelScale, visible.height() / levelScale);
    // Smooth when shrinking; when enlarging, pixels show as blocks.
    p.setRenderHint(QPainter::SmoothPixmapTransform, levelScale < 1.0);
    p.drawImage(QRectF(visible), src, source);
}
