#pragma once
// Writes a chart as shown (front, overlay or back, at full size) with a caption
// strip of its data below it, to PNG, JPEG or PDF by the file name's suffix, and
// paints the same page for a printer. The image is read in bands of rows and the
// files are written as they go, so a large chart is never copied whole.
#include "data/ChartTable.h"

#include <QImage>
#include <QList>
#include <QString>

class QPainter;
class QRectF;

namespace ChartExport {

// One item of the caption strip or of the copied data.
struct Field {
    QString caption;
    QString value;
    bool operator==(const Field &) const = default;
};

// The caption strip's items: client, meter, well, LSD, field, date and time
// on, chart number, volume with its unit, image file name.
QList<Field> captionFields(const ChartTable &table, int row);
// The strip's text, one "Caption: value" after the other.
QString captionText(const QList<Field> &fields);
// The strip drawn for an image width: dark text on white, wrapped into lines.
QImage captionStrip(const QList<Field> &fields, int width);

// A row of the data file as "column<TAB>value" lines, one for each column (tabs
// and line breaks in a value become blanks).
QString rowText(const QList<QByteArray> &columns, const QList<QByteArray> &cells);
// A number as the detail panel shows it.
QString formatNumber(double value);

enum class Format { Png, Jpeg, Pdf, Unknown };
Format formatFor(const QString &path);

struct Result {
    bool ok = false;
    QString message;
};
// Writes shown with the strip below it. The file is written whole or not at all.
Result exportChart(const QImage &shown, const QList<Field> &fields, const QString &path);

// Paints the image and the strip below it fitted into page, centred at the top.
void paintPage(QPainter &painter, const QRectF &page, const QImage &shown, const QImage &strip);

// Rows of the image handed out per band.
inline constexpr int kBandRows = 256;

} // namespace ChartExport
