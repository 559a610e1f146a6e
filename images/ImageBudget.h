#pragma once
// One memory budget for the decoded images of every viewer: past it, the
// viewers that are not active give up their full-resolution pictures and keep
// a screen-sized one; they decode again when they are shown.
#include <QImage>
#include <QList>
#include <QtGlobal>

namespace ImageBudget {

// What one viewer holds: its image bytes, the bytes it would keep with a
// screen-sized picture, and whether it is the active viewer.
struct Holder {
    qint64 bytes = 0;
    qint64 keptBytes = 0;
    bool active = false;
};

// The holders to shrink, by index, so that the total fits in budget: the
// earliest in the list first (give them least recently shown first), never
// the active one, never one that would gain nothing. When shrinking every
// other holder cannot fit the total, all of them are shrunk.
QList<int> toShrink(const QList<Holder> &holders, qint64 budget);

// The bytes of images, each picture counted once however many of the images
// share its pixels (the cache and a pane hold the same decoded picture).
qint64 distinctBytes(const QList<QImage> &images);

// A quarter of the physical memory, capped by the decoder's allocation limit;
// physical memory unknown (0): the cap.
qint64 defaultBudget(qint64 physicalBytes);
qint64 physicalMemory();

// The budget in force: the default until set (benchmarks and tests set it;
// a negative value puts the default back).
qint64 budget();
void setBudget(qint64 bytes);

} // namespace ImageBudget
