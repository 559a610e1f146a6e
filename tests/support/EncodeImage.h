#pragma once
// An image written in a format to bytes in memory, as a test's input file.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

// quality -1 is the writer's default; progressive asks a JPEG in several scans.
inline QByteArray encodeImage(const QImage &img, const char *format, int quality = -1, bool progressive = false)
{
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, format);
    w.setQuality(quality);
    w.setProgressiveScanWrite(progressive);
    if (!w.write(img))
        qWarning("cannot write %s: %s", format, qPrintable(w.errorString()));
    return data;
}
