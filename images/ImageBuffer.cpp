/*
 * Gives a large image pixels in an anonymous mapping rounded to 2 MiB, advised for huge pages. The
 * QImage owns that mapping through a cleanup callback that unmaps it. Small images, mono or
 * indexed formats and a failed mapping all get an ordinary QImage. copy reuses allocate and copies
 * the bytes in one go when the row strides agree.
 */
#include "images/ImageBuffer.h"

#include <cstring>
#include <limits>
#include <sys/mman.h>

namespace ImageBuffer {

namespace {

struct Mapping {
    void *address = nullptr;
    size_t length = 0;
};

void unmap(void *info)
{
    auto *m = static_cast<Mapping *>(info);
    ::munmap(m->address, m->length);
    delete m;
}

} // namespace

QImage allocate(QSize size, QImage::Format format)
{
    if (size.isEmpty() || format == QImage::Format_Invalid)
        return {};
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Rows are padded to 32 bits. For example, width 3 at 24 bits gives (72+31)/32 = 3 words, so
    // 12 bytes.
    const qint64 bytesPerLine = ((qint64(size.width()) * depth + 31) / 32) * 4;
    const qint64 bytes = bytesPerLine * size.height();
    if (bytes < kLargeBytes || bytesPerLine > std::numeric_limits<int>::max() || format == QImage::Format_Mono
        || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8)
        return QImage(size, format);
    constexpr size_t kHuge = size_t(2) << 20;
    // Rounded up to a whole number of 2 MiB; for example 5 MiB becomes 6 MiB.
    const size_t length = (size_t(bytes) + kHuge - 1) & ~(kHuge - 1);
    void *address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        return QImage(size, format);
    ::madvise(address, length, MADV_HUGEPAGE);   // advice only: without it, ordinary pages
    auto *mapping = new Mapping{address, length};
    // unmap runs when the last QImage sharing these pixels lets go, freeing the mapping and its
    // Mapping record.
    QImage image(static_cast<uchar *>(address), size.width(), size.height(), qsizetype(bytesPerLine), format,
                 &unmap, mapping);
    if (image.isNull())
        unmap(mapping);
    return image;
}

QImage copy(const QImage &image)
{
    if (image.isNull())
        return {};
    QImage out = allocate(image.size(), image.format());
    // A single memcpy of the whole buffer is only valid when both images have the same stride.
    if (out.isNull() || out.bytesPerLine() != image.bytesPerLine())
        return image.copy();
    std::memcpy(out.bits(), image.constBits(), size_t(image.sizeInBytes()));
    // The colour table and resolution are set here because allocate gives only the size and
    // format.
    out.setColorTable(image.colorTable());
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    return out;
}

} // namespace ImageBuffer
