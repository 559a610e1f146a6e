#include "images/JpegRows.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <jpeglib.h>   // after cstdio, which it needs
#include <jerror.h>

namespace JpegRows {

namespace {

constexpr int kBandRows = 16;
constexpr size_t kPiece = 64 * 1024;

// Everything the library's callbacks reach, kept in one place in memory (the
// error exit jumps back into decode()).
struct State {
    jpeg_decompress_struct decoder{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    std::jmp_buf jump{};
    QIODevice *device = nullptr;
    const std::function<bool()> *cancelled = nullptr;
    bool damaged = false;
    bool stopped = false;
    JOCTET piece[kPiece];
};

State &stateOf(j_common_ptr c) { return *static_cast<State *>(c->client_data); }

void errorExit(j_common_ptr c) { std::longjmp(stateOf(c).jump, 1); }

// Warnings: only data that ends early or scans out of order count as damage.
void emitMessage(j_common_ptr c, int level)
{
    if (level >= 0)
        return;
    const int code = c->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_BOGUS_PROGRESSION)
        stateOf(c).damaged = true;
    ++c->err->num_warnings;
}

void outputMessage(j_common_ptr) {}

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr c)
{
    State &s = stateOf(reinterpret_cast<j_common_ptr>(c));
    if (*s.cancelled && (*s.cancelled)()) {
        s.stopped = true;
        std::longjmp(s.jump, 1);
    }
    const qint64 n = s.device->read(reinterpret_cast<char *>(s.piece), qint64(kPiece));
    if (n <= 0) {
        // The data ended early: an end marker ends the decode, the rest of
        // the rows as the library fills them in.
        WARNMS(c, JWRN_JPEG_EOF);
        s.piece[0] = 0xFF;
        s.piece[1] = JPEG_EOI;
        c->src->next_input_byte = s.piece;
        c->src->bytes_in_buffer = 2;
        return TRUE;
    }
    c->src->next_input_byte = s.piece;
    c->src->bytes_in_buffer = size_t(n);
    return TRUE;
}

void skipInput(j_decompress_ptr c, long count)
{
    while (count > 0) {
        if (c->src->bytes_in_buffer == 0)
            fillInput(c);
        const size_t step = std::min(size_t(count), c->src->bytes_in_buffer);
        c->src->next_input_byte += step;
        c->src->bytes_in_buffer -= step;
        count -= long(step);
    }
}

// Reads the header, chooses the output and decodes every row; false when the
// picture was not made for this file. Jumps back to decode() on any error.
bool run(jpeg_decompress_struct &c, State &s, int denominator, QImage &picture,
         const std::function<bool(int rows)> &bandDone)
{
    jpeg_read_header(&c, TRUE);
    const bool colour = c.num_components == 3 && (c.jpeg_color_space == JCS_YCbCr || c.jpeg_color_space == JCS_RGB);
    const bool grey = c.num_components == 1 && c.jpeg_color_space == JCS_GRAYSCALE;
    if (!(colour && picture.format() == QImage::Format_RGB32) && !(grey && picture.format() == QImage::Format_Grayscale8))
        return false;
    // 0xAARRGGBB as the bytes B, G, R, A: the pixels of Format_RGB32 with
    // alpha 255.
    c.out_color_space = colour ? (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB)
                               : JCS_GRAYSCALE;
    c.scale_num = 1;
    c.scale_denom = unsigned(denominator);
    jpeg_calc_output_dimensions(&c);
    if (int(c.output_width) != picture.width() || int(c.output_height) != picture.height())
        return false;
    jpeg_start_decompress(&c);
    while (c.output_scanline < c.output_height) {
        if (*s.cancelled && (*s.cancelled)()) {
            s.stopped = true;
            return true;
        }
        JSAMPROW rows[kBandRows];
        const int first = int(c.output_scanline);
        const int n = std::min(kBandRows, int(c.output_height) - first);
        for (int k = 0; k < n; ++k)
            rows[k] = picture.scanLine(first + k);
        // A band is read in one or more calls (the library gives what it has).
        for (int done = 0; done < n;)
            done += int(jpeg_read_scanlines(&c, rows + done, JDIMENSION(n - done)));
        // Rows filled in for data that ended early are not told.
        if (bandDone && !s.damaged && !bandDone(first + n)) {
            s.stopped = true;
            return true;
        }
    }
    jpeg_finish_decompress(&c);
    return true;
}

} // namespace

Outcome decode(QIODevice &device, int denominator, QImage &picture, const std::function<bool()> &cancelled,
               const std::function<bool(int rows)> &bandDone)
{
    if (picture.isNull() || !device.seek(0) || !(denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8))
        return Outcome::Unsupported;
    // The picture is written through scanLine(): it must not be shared.
    if (!picture.bits())
        return Outcome::Unsupported;
    auto state = std::make_unique<State>();
    State &s = *state;
    jpeg_decompress_struct &c = s.decoder;
    s.device = &device;
    s.cancelled = &cancelled;
    c.err = jpeg_std_error(&s.errors);
    s.errors.error_exit = errorExit;
    s.errors.emit_message = emitMessage;
    s.errors.output_message = outputMessage;
    c.client_data = &s;
    if (setjmp(s.jump)) {
        jpeg_destroy_decompress(&c);
        return s.stopped ? Outcome::Cancelled : Outcome::Failed;
    }
    jpeg_create_decompress(&c);
    s.source.init_source = initSource;
    s.source.fill_input_buffer = fillInput;
    s.source.skip_input_data = skipInput;
    s.source.resync_to_restart = jpeg_resync_to_restart;
    s.source.term_source = termSource;
    c.src = &s.source;
    const bool made = run(c, s, denominator, picture, bandDone);
    jpeg_destroy_decompress(&c);
    if (!made)
        return Outcome::Unsupported;
    if (s.stopped)
        return Outcome::Cancelled;
    return s.damaged ? Outcome::Damaged : Outcome::Done;
}

} // namespace JpegRows
