#pragma once
// Pictures of the main window, toolbar, splash and About windows, drawn for this
// program and compiled in as resources. The toolbar's pictures are addressed by
// their bitmap numbers (101 to 118).
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace MainWndPictures {

// Resource name of a toolbar bitmap number, e.g. 101 -> ":/toolbar/101.svg".
QString toolbarResource(int number);
// Natural size in pixels of a toolbar bitmap (24 x 23, the chart discs 57 x 50).
QSize toolbarNaturalSize(int number);

inline const QString kLogo = QStringLiteral(":/mainwnd/logo.svg");       // drop and company name
inline const QString kDrop = QStringLiteral(":/mainwnd/drop.svg");       // the striped drop alone
inline const QString kName = QStringLiteral(":/mainwnd/name.svg");       // the company name alone
inline const QString kIcon = QStringLiteral(":/mainwnd/pellomir.svg");   // the program's icon

// Draws a picture at the given size in device-independent pixels, sharp on the
// screen's pixel ratio. A null pixmap when the resource cannot be drawn.
QPixmap render(const QString &resource, const QSize &size, qreal devicePixelRatio = 0);

QIcon programIcon();

} // namespace MainWndPictures
