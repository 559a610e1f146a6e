/*
 * Writes the chart image on show, with a caption strip below it, to a PNG, JPEG or PDF file.
 * RowSource hands the page out row by row as 8-bit RGB, one band at a time, and PngStream (through
 * zlib) and writeJpeg (through libjpeg) encode those rows straight into a SafeWrite draft as they
 * come. exportChart picks the format from the file's suffix, builds the strip from captionFields,
 * opens the draft, writes it, and commits it only if the encoder succeeded; otherwise it cancels
 * it. paintPage draws the same page scaled into any rectangle and is what writePdf uses.
 */
#include "images/ChartExport.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include "ground/SafeWrite.h"
#include "tree/TextFit.h"
#include <QtEndian>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <functional>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

namespace ChartExport {
namespace {

QString text(const ChartTable &t, int row, TextField f) { return t.text(row, f); }

// Hands out the page's rows as 8-bit RGB: the image's rows, then the strip's.
class RowSource
{
public:
    // Keeps references only, so shown and strip must outlive the RowSource.
    RowSource(const QImage &shown, const QImage &strip) : m_shown(shown), m_strip(strip) {}
    int width() const { return m_shown.width(); }
    int height() const { return m_shown.height() + m_strip.height(); }

    // The next row; valid until the next call.
    const uchar *next()
    {
        // m_bandEnd starts at 0, so the first call loads the first band.
        if (m_y >= m_bandEnd)
            loadBand();
        // The band's row index is the page row minus the row where the band starts.
        return m_band.constScanLine(m_y++ - m_bandStart);
    }

private:
    void loadBand()
    {
        m_bandStart = m_y;
        // A band never spans the image and the strip: its rows are clamped to what is left of the
        // current source. With a 100-row image and m_y at 90, the band holds at most rows 90 to
        // 99, and the next band starts at row 0 of the strip.
        const bool inImage = m_y < m_shown.height();
        const QImage &from = inImage ? m_shown : m_strip;
        const int top = inImage ? m_y : m_y - m_shown.height();
        const int rows = std::min(kBandRows, from.height() - top);
        // Only one band is copied and converted at a time, so the extra memory stays at one band
        // in RGB888.
        m_band = flatten(from.copy(0, top, width(), rows));
        m_bandEnd = m_y + rows;
    }
    static QImage flatten(const QImage &band)
    {
        // An image with alpha is painted over white, so transparent pixels come out white in the
        // 8-bit RGB rows.
        if (!band.hasAlphaChannel())
            return band.convertToFormat(QImage::Format_RGB888);
        QImage out(band.size(), QImage::Format_RGB888);
        out.fill(Qt::white);
        QPainter p(&out);
        p.drawImage(0, 0, band);
        return out;
    }

    const QImage &m_shown;
    const QImage &m_strip;
    QImage m_band;
    int m_y = 0;
    int m_bandStart = 0;
    int m_bandEnd = 0;
};

// PNG, 8-bit RGB, compressed as the rows come.
class PngStream
{
public:
    explicit PngStream(QIODevice &out) : m_out(out) {}

    bool write(RowSource &rows)
    {
        // The literal carries a trailing NUL, so exactly 8 bytes are written, not
        // sizeof(signature).
        static const char signature[] = "\x89PNG\r\n\x1a\n";
        if (m_out.write(signature, 8) != 8)
            return false;
        // IHDR is 13 bytes: width, height, bit depth and colour type 2 (truecolour), then
        // compression, filter and interlace, all left at 0.
        QByteArray header(13, '\0');
        qToBigEndian<quint32>(quint32(rows.width()), header.data());
        qToBigEndian<quint32>(quint32(rows.height()), header.data() + 4);
        header[8] = 8;  // bits per sample
        header[9] = 2;  // RGB
        if (!chunk("IHDR", header))
            return false;
        z_stream z{};
        if (deflateInit(&z, 6) != Z_OK)
            return false;
        // Each PNG row starts with its filter byte; index 0 stays 0 (no filter), and the pixels
        // are copied in after it.
        std::vector<uchar> line(size_t(rows.width()) * 3 + 1, 0);  // filter byte 0
        // Each fill of this 256 KiB buffer is written out as one IDAT chunk.
        std::vector<uchar> out(1 << 18);
        bool ok = true;
        // The loop runs height + 1 times. The extra pass has no input and finishes the stream with
        // Z_FINISH.
        for (int y = 0; ok && y <= rows.height(); ++y) {
            const bool last = y == rows.height();
            if (!last)
                std::copy_n(rows.next(), line.size() - 1, line.begin() + 1);
            z.next_in = last ? nullptr : line.data();
            z.avail_in = last ? 0 : uInt(line.size());
            int status = Z_OK;
            // Deflate runs again while it filled the whole buffer (more output may be pending) or,
            // on the last pass, until Z_STREAM_END.
            do {
                z.next_out = out.data();
                z.avail_out = uInt(out.size());
                status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
                const size_t produced = out.size() - z.avail_out;
                if (produced && !chunk("IDAT", QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(produced))))
                    ok = false;
            } while (ok && (z.avail_out == 0 || (last && status != Z_STREAM_END)) && status != Z_STREAM_ERROR);
            if (status == Z_STREAM_ERROR)
                ok = false;
        }
        deflateEnd(&z);
        return ok && chunk("IEND", QByteArray());
    }

private:
    bool chunk(const char *type, const QByteArray &data)
    {
        char length[4];
        qToBigEndian<quint32>(quint32(data.size()), length);
        // The CRC covers the chunk type and data, not the length.
        uLong crc = crc32(0, reinterpret_cast<const Bytef *>(type), 4);
        crc = crc32(crc, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
        char crcBytes[4];
        qToBigEndian<quint32>(quint32(crc), crcBytes);
        return m_out.write(length, 4) == 4 && m_out.write(type, 4) == 4 && m_out.write(data) == data.size()
            && m_out.write(crcBytes, 4) == 4;
    }
    QIODevice &m_out;
};

// JPEG through the system library, rows as they come. The library reports
// errors by a jump back into jpegRows, where no object with a destructor lives.
struct JpegSink {
    jpeg_error_mgr error;
    jmp_buf jump;
    jpeg_destination_mgr destination;
    QIODevice *out;
    // The 64 KiB output buffer is part of the sink, which writeJpeg allocates on the heap.
    JOCTET buffer[1 << 16];
};

// Replaces libjpeg's error_exit. It never returns: it jumps back to the setjmp in jpegRows, which
// then returns false.
void jpegFailed(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegSink *>(info->client_data)->jump, 1);
}
void jpegStart(j_compress_ptr info)
{
    auto *sink = static_cast<JpegSink *>(info->client_data);
    sink->destination.next_output_byte = sink->buffer;
    sink->destination.free_in_buffer = sizeof(sink->buffer);
}
// libjpeg calls this when the buffer is full, and the whole buffer is written. A short write jumps
// out just as a library error would.
boolean jpegFull(j_compress_ptr info)
{
    auto *sink = static_cast<JpegSink *>(info->client_data);
    if (sink->out->write(reinterpret_cast<const char *>(sink->buffer), sizeof(sink->buffer)) != qint64(sizeof(sink->buffer)))
        longjmp(sink->jump, 1);
    jpegStart(info);
    return TRUE;
}
void jpegEnd(j_compress_ptr info)
{
    auto *sink = static_cast<JpegSink *>(info->client_data);
    // At the end only the filled part of the buffer is written.
    const qint64 left = qint64(sizeof(sink->buffer) - sink->destination.free_in_buffer);
    if (sink->out->write(reinterpret_cast<const char *>(sink->buffer), left) != left)
        longjmp(sink->jump, 1);
}

bool jpegRows(jpeg_compress_struct *info, JpegSink *sink, RowSource *rows)
{
    // setjmp returns nonzero when a jump comes back here. Nothing in this function has a
    // destructor for longjmp to skip, and writeJpeg destroys the compressor either way.
    if (setjmp(sink->jump))
        return false;
    jpeg_create_compress(info);
    info->client_data = sink;
    info->dest = &sink->destination;
    info->image_width = JDIMENSION(rows->width());
    info->image_height = JDIMENSION(rows->height());
    info->input_components = 3;
    info->in_color_space = JCS_RGB;
    jpeg_set_defaults(info);
    // Quality 90; TRUE limits the quantisation tables to baseline values.
    jpeg_set_quality(info, 90, TRUE);
    jpeg_start_compress(info, TRUE);
    // jpeg_write_scanlines advances next_scanline, so every row of the source is written once.
    while (info->next_scanline < info->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows->next());
        jpeg_write_scanlines(info, &row, 1);
    }
    jpeg_finish_compress(info);
    return true;
}

bool writeJpeg(QIODevice &out, RowSource &rows)
{
    auto sink = std::make_unique<JpegSink>();
    sink->out = &out;
    sink->destination.init_destination = jpegStart;
    sink->destination.empty_output_buffer = jpegFull;
    sink->destination.term_destination = jpegEnd;
    jpeg_compress_struct info{};
    info.err = jpeg_std_error(&sink->error);
    sink->error.error_exit = jpegFailed;
    info.client_data = sink.get();
    const bool ok = jpegRows(&info, sink.get(), &rows);
    jpeg_destroy_compress(&info);
    return ok;
}

// PDF: one page the size of the image and strip at 300 dots per inch.
bool writePdf(QIODevice &out, const QImage &shown, const QImage &strip)
{
    constexpr int dpi = 300;
    QPdfWriter pdf(&out);
    pdf.setResolution(dpi);
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    // The page size in inches is pixels divided by 300. For example, 3000 × 1900 image rows plus a
    // 200-row strip give a 10 × 7 inch page.
    const QSizeF inches(double(shown.width()) / dpi, double(shown.height() + strip.height()) / dpi);
    pdf.setPageSize(QPageSize(inches, QPageSize::Inch, QString(), QPageSize::ExactMatch));
    QPainter painter;
    if (!painter.begin(&pdf))
        return false;
    // At 300 dpi the page rectangle in pixels fills the page, so paintPage scales by 1.
    paintPage(painter, QRectF(0, 0, shown.width(), shown.height() + strip.height()), shown, strip);
    return painter.end();
}

} // namespace

QString formatNumber(double value)
{
    QLocale locale;
    // Uses the default locale without group separators, printing up to 15 significant digits in
    // 'g' form.
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    if (value == 0)
        value = 0;  // no "-0"
    return locale.toString(value, 'g', 15);
}

QList<Field> captionFields(const ChartTable &t, int row)
{
    if (row < 0 || row >= t.count())
        return {};
    // Trimmed, so a missing date or time leaves no stray space.
    const QString on = (text(t, row, TextField::DateOn) + QLatin1Char(' ') + text(t, row, TextField::TimeOn)).trimmed();
    const QString volume = (formatNumber(t.number(row, NumberField::Volume)) + QLatin1Char(' ')
                            + text(t, row, TextField::VolUnit)).trimmed();
    return {
        {QStringLiteral("Client"), text(t, row, TextField::ClientID)},
        {QStringLiteral("Meter"), text(t, row, TextField::MeterID)},
        {QStringLiteral("Well"), text(t, row, TextField::WellID)},
        {QStringLiteral("LSD"), text(t, row, TextField::LSD)},
        {QStringLiteral("Field"), text(t, row, TextField::FieldName)},
        {QStringLiteral("On"), on},
        {QStringLiteral("Chart"), QString::number(t.whole(row, WholeField::ChartNo))},
        {QStringLiteral("Volume"), volume},
        {QStringLiteral("Image"), text(t, row, TextField::FileName)},
    };
}

QString captionText(const QList<Field> &fields)
{
    QStringList items;
    for (const Field &f : fields)
        items << f.caption + QStringLiteral(": ") + TextFit::capLength(f.value);
    return items.join(QStringLiteral("   "));
}

QImage captionStrip(const QList<Field> &fields, int width)
{
    if (width <= 0)
        return {};
    QFont font(QStringLiteral("DejaVu Sans"));
    // The pixel size is a sixtieth of the width, kept between 10 and 120: a width of 3000 gives
    // 50, and a width of 300 gives 10.
    font.setPixelSize(std::clamp(width / 60, 10, 120));
    const QFontMetrics metrics(font);
    const int margin = metrics.height() / 2;
    const int room = std::max(1, width - 2 * margin);
    const QString gap = QStringLiteral("    ");
    QStringList lines;
    QString line;
    for (const Field &f : fields) {
        // A cell of any length is cut before it is measured.
        const QString item = f.caption + QStringLiteral(": ") + TextFit::capLength(f.value);
        const QString joined = line.isEmpty() ? item : line + gap + item;
        // Greedy wrap: an item joins the current line unless the joined line would be wider than
        // room. An item alone wider than room still gets its own line and is elided when drawn.
        if (!line.isEmpty() && metrics.horizontalAdvance(joined) > room) {
            lines << line;
            line = item;
        } else {
            line = joined;
        }
    }
    if (!line.isEmpty())
        lines << line;
    // Height is the two margins plus one line spacing per line. RGB32 has no alpha, so RowSource
    // converts the strip directly.
    QImage strip(width, 2 * margin + int(lines.size()) * metrics.lineSpacing(), QImage::Format_RGB32);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 20));
    painter.setRenderHint(QPainter::TextAntialiasing);
    // A rule across the top separates the strip from the chart.
    painter.drawLine(0, 0, width, 0);
    for (int i = 0; i < int(lines.size()); ++i) {
        const QRect place(margin, margin + i * metrics.lineSpacing(), room, metrics.lineSpacing());
        painter.drawText(place, Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(lines[i], Qt::ElideRight, room));
    }
    return strip;
}

// Gives one "column, tab, value" line per index, up to the longer of the two lists. Missing
// entries are empty, and tabs and line breaks in values become spaces, so each value stays on its
// own line.
QString rowText(const QList<QByteArray> &columns, const QList<QByteArray> &cells)
{
    QString out;
    for (qsizetype i = 0; i < std::max(columns.size(), cells.size()); ++i) {
        QString value = i < cells.size() ? QString::fromUtf8(cells[i]) : QString();
        value.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QString column = i < columns.size() ? QString::fromUtf8(columns[i]) : QString();
        out += column + QLatin1Char('\t') + value + QLatin1Char('\n');
    }
    return out;
}

Format formatFor(const QString &path)
{
    // The suffix is compared in lower case, so "Chart.JPEG" gives Format::Jpeg.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return Format::Png;
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return Format::Jpeg;
    if (suffix == QLatin1String("pdf"))
        return Format::Pdf;
    return Format::Unknown;
}

Result exportChart(const QImage &shown, const QList<Field> &fields, const QString &path)
{
    if (shown.isNull())
        return {false, QStringLiteral("There is no chart image on display.")};
    const Format format = formatFor(path);
    if (format == Format::Unknown)
        return {false, QStringLiteral("Choose a file name ending in .png, .jpg or .pdf.")};
    // The strip is as wide as the image, so every row of the page has the same width.
    const QImage strip = captionStrip(fields, shown.width());
    // This limit is checked before the draft is opened, so an oversized JPEG touches no file.
    if (format == Format::Jpeg
        && (shown.width() > JPEG_MAX_DIMENSION || shown.height() + strip.height() > JPEG_MAX_DIMENSION))
        return {false, QStringLiteral("The chart is too large for a JPEG file.")};
    SafeWrite::Draft draft(path);
    if (!draft.open())
        return {false, draft.errorString()};
    QIODevice &file = draft.device();
    RowSource rows(shown, strip);
    bool ok = false;
    switch (format) {
    case Format::Png:
        ok = PngStream(file).write(rows);
        break;
    case Format::Jpeg:
        ok = writeJpeg(file, rows);
        break;
    default:
        ok = writePdf(file, shown, strip);
        break;
    }
    if (!ok) {
        // An encoder can fail with no error on the device (a deflate failure, for example),
        // leaving this empty. The general message covers that case.
        const QString why = draft.errorString();
        draft.cancel();
        return {false, why.isEmpty() ? QStringLiteral("The file could not be written.") : why};
    }
    // Commit can still fail at flush, check, sync or rename; the draft is then removed and the
    // target kept.
    if (!draft.commit())
        return {false, draft.errorString()};
    return {true, QString()};
}

void paintPage(QPainter &painter, const QRectF &page, const QImage &shown, const QImage &strip)
{
    const double width = shown.width();
    const double height = shown.height() + strip.height();
    if (width <= 0 || height <= 0)
        return;
    // Scales to fit while keeping proportions, centred across and aligned to the top. A 500 × 1000
    // page in a 1000 × 1000 rectangle gets scale 1 and a left offset of 250.
    const double scale = std::min(page.width() / width, page.height() / height);
    const double left = page.left() + (page.width() - width * scale) / 2;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(left, page.top());
    painter.scale(scale, scale);
    // The image is copied and drawn in bands of kBandRows, so each temporary copy stays small.
    for (int y = 0; y < shown.height(); y += kBandRows) {
        const int rows = std::min(kBandRows, shown.height() - y);
        painter.drawImage(QPointF(0, y), shown.copy(0, y, shown.width(), rows));
    }
    painter.drawImage(QPointF(0, shown.height()), strip);
    painter.restore();
}

} // namespace ChartExport
