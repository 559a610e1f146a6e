/*
 * Each added pane's viewPositionChanged runs follow with that pane as leader; follow gives every
 * other pane with an image the leader's zoom and its view centre in fractions of the zoomed image.
 * m_following stops the moves made there from re-entering follow through the followers' own
 * signals.
 */
#include "viewer/ViewSync.h"

#include "viewer/ImagePane.h"

#include <QScrollBar>
#include <algorithm>

ViewSync::ViewSync(QObject *parent) : QObject(parent) {}

void ViewSync::setLocked(bool locked)
{
    m_locked = locked;
    const QList<ImagePane *> all = panes();
    if (m_locked && !all.isEmpty())
        follow(all.first());
}

void ViewSync::addPane(ImagePane *pane)
{
    if (!pane || panes().contains(pane))
        return;
    m_panes.append(pane);
    // The captured pointer is used only through this connection, which removePane disconnects.
    connect(pane, &ImagePane::viewPositionChanged, this, [this, pane] { follow(pane); });
    // Dropped once the pane is gone for good: while it is being taken apart its
    // pointer still answers and must not be read.
    connect(pane, &QObject::destroyed, this, [this] { m_panes.removeAll(nullptr); }, Qt::QueuedConnection);
}

void ViewSync::removePane(ImagePane *pane)
{
    m_panes.removeAll(pane);
    if (pane)
        disconnect(pane, nullptr, this, nullptr);
}

QList<ImagePane *> ViewSync::panes() const
{
    QList<ImagePane *> out;
    for (const QPointer<ImagePane> &p : m_panes) {
        if (p)
            out.append(p.data());
    }
    return out;
}

QPointF ViewSync::viewCentre(const ImagePane &pane)
{
    const QSize zoomed = pane.zoomedSize();
    if (zoomed.isEmpty())
        return {0.5, 0.5};
    const QSize view = pane.viewport()->size();
    const auto along = [](double position, int viewLength, int imageLength) {
        // View 400 wide, image 1000, position 300: (300 + 200) / 1000 = 0.5. When the image is
        // narrower than the view, half the image is used: 300 wide at position 0 gives 150 / 300 =
        // 0.5.
        return std::clamp((position + std::min(viewLength, imageLength) / 2.0) / imageLength, 0.0, 1.0);
    };
    return {along(pane.viewPos1(), view.width(), zoomed.width()),
            along(pane.viewPos2(), view.height(), zoomed.height())};
}

void ViewSync::setViewCentre(ImagePane &pane, const QPointF &centre)
{
    const QSize zoomed = pane.zoomedSize();
    const QSize view = pane.viewport()->size();
    // Clamped below at 0 only, so that centres near the start place the view at the image's edge.
    pane.setViewPos1(std::max(0.0, centre.x() * zoomed.width() - view.width() / 2.0));
    pane.setViewPos2(std::max(0.0, centre.y() * zoomed.height() - view.height() / 2.0));
}

void ViewSync::follow(ImagePane *leader)
{
    if (!m_locked || m_following || !leader || !leader->hasImage())
        return;
    m_following = true;
    const double zoom = leader->zoom();
    const QPointF centre = viewCentre(*leader);
    for (ImagePane *pane : panes()) {
        if (pane == leader || !pane->hasImage())
            continue;
        // Zoom is set only when it differs, so an unchanged zoom causes no zoom step.
        if (pane->zoom() != zoom)
            pane->setZoom(zoom);
        setViewCentre(*pane, centre);
    }
    m_following = false;
}
