#pragma once
// Installs the widget-based seams used by the real program: QMessageBox, exec(),
// the primary screen, QFileDialog's folder chooser and QApplication::processEvents.
void installProductionSeams();

#include <QSize>

// A screen's size in device pixels: its size in device-independent pixels times
// its device pixel ratio (a 960 x 540 screen at 200 % is 1920 x 1080 pixels).
QSize screenDevicePixels(const QSize &logical, qreal ratio);
