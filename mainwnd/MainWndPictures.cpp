/*
 * Turns SVG resources into pixmaps and icons. render draws a resource at a requested logical size
 * and device pixel ratio, and keeps each result in a cache for the life of the application.
 * programIcon builds the program's icon from that same renderer.
 */
#include "mainwnd/MainWndPictures.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace MainWndPictures {

QString toolbarResource(int number) { return QStringLiteral(":/toolbar/%1.svg").arg(number); }

QSize toolbarNaturalSize(int number)
{
    switch (number) {
    case 111: case 112: case 115: case 116: return QSize(57, 50);
    default: return QSize(24, 23);
    }
}

QPixmap render(const QString &resource, const QSize &size, qreal devicePixelRatio)
{
    if (size.isEmpty())
        return QPixmap();
    // A ratio of zero or below means the application's own ratio, or 1 when no QGuiApplication
    // exists.
    if (devicePixelRatio <= 0)
        devicePixelRatio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Pictures are small and asked for again on every highlight: keep what was
    // drawn, until the application goes (pixmaps must not outlive it).
    static QHash<QString, QPixmap> cache;
    // The lambda runs once, on the first call, so the post routine that empties the cache is added
    // only once.
    static const bool cleanupRegistered = [] {
        qAddPostRoutine([] { cache.clear(); });
        return true;
    }();
    Q_UNUSED(cleanupRegistered);
    const QString key = QStringLiteral("%1|%2x%3|%4").arg(resource).arg(size.width()).arg(size.height()).arg(devicePixelRatio);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QSvgRenderer renderer(resource);
    if (!renderer.isValid())
        return QPixmap();
    // For example, 24 x 23 at ratio 2 gives 48 x 46 device pixels, which the ratio set below
    // paints back at 24 x 23.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, pixmap);
    return pixmap;
}

QIcon programIcon()
{
    QIcon icon;
    for (int s : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(render(kIcon, QSize(s, s), 1.0));
    return icon;
}

} // namespace MainWndPictures
