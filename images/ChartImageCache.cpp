/*
 * Serves decoded chart images from a list of entries guarded by one mutex, matched by path, ink
 * flag and scale and checked against a stamp of file size and nanosecond modification time. image,
 * traceInk and imageToDrawOn all go through fetch, which under the lock drops stale entries for
 * the path and picks the smallest held scale that serves. On a miss it decodes outside the lock
 * and appends the result only if the chart on show is still the one it began under. A drawn-on
 * entry carries an undo shared by its copies, and undrawn restores a copy and stores it in every
 * entry sharing that undo.
 */
#include "images/ChartImageCache.h"

#include "ground/FileNames.h"
#include "images/ImageBuffer.h"

#include <QFileInfo>
#include <optional>

#include <algorithm>
#include <sys/stat.h>

void ChartImageCache::showChart(const QString &chartKey)
{
    const QMutexLocker lock(&m_lock);
    // Showing the current chart again keeps its entries; only a different key empties the list.
    if (chartKey == m_chart)
        return;
    m_entries.clear();
    m_chart = chartKey;
}

QString ChartImageCache::chart() const
{
    const QMutexLocker lock(&m_lock);
    return m_chart;
}

void ChartImageCache::clear()
{
    const QMutexLocker lock(&m_lock);
    m_entries.clear();
}

int ChartImageCache::decodeCount() const
{
    const QMutexLocker lock(&m_lock);
    return m_decodes;
}

int ChartImageCache::size() const
{
    const QMutexLocker lock(&m_lock);
    return int(m_entries.size());
}

qint64 ChartImageCache::bytes() const
{
    const QMutexLocker lock(&m_lock);
    qint64 total = 0;
    for (const Entry &e : m_entries)
        total += e.decoded.image.sizeInBytes();
    return total;
}

bool ChartImageCache::holds(const QString &path, double wantedScale) const
{
    const QMutexLocker lock(&m_lock);
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry &e) {
        // Drawn-on entries count as held, while ink masks never do.
        return e.path == path && !e.ink && e.decoded.scale >= wantedScale;
    });
}

QList<QImage> ChartImageCache::images() const
{
    const QMutexLocker lock(&m_lock);
    QList<QImage> all;
    for (const Entry &e : m_entries)
        all.append(e.decoded.image);
    return all;
}

ChartImageCache::Stamp ChartImageCache::stampOf(const QString &path)
{
    // By the name's bytes, so that a name that is not UTF-8 is stamped too.
    struct stat st {};
    // A file that cannot be stat'ed gets the default stamp, size -1, which fetch never caches.
    if (::stat(FileNames::nativePath(path).constData(), &st) != 0)
        return {};
    // Nanoseconds since the epoch, e.g. 5 s and 20 ns give 5000000020.
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

ImageDecode::ScaledResult ChartImageCache::image(const QString &path, double wantedScale,
                                                 const std::function<bool()> &cancelled,
                                                 const ImageDecode::TopFirst &top)
{
    return fetch(path, wantedScale, false, cancelled, nullptr, top);
}

ChartImageCache::ForDrawing ChartImageCache::imageToDrawOn(const QString &path, double wantedScale,
                                                           const std::function<bool()> &cancelled,
                                                           const ImageDecode::TopFirst &top)
{
    ForDrawing f;
    f.decoded = fetch(path, wantedScale, false, cancelled, &f, top);
    return f;
}

void ChartImageCache::keepDrawn(const ForDrawing &picture, const QImage &drawn, Overlay::Undo undo)
{
    // A picture served from the cache leaves fresh false because fetch returns before filling
    // forDrawing, so it is never appended twice; a drawing that gave up is not kept either.
    if (!picture.fresh || !picture.decoded.ok() || undo.gaveUp)
        return;
    Entry e{picture.path, false, picture.stamp, picture.decoded, {}};
    e.decoded.image = drawn;
    // With nothing replaced, the entry is stored as a plain picture and later served as is.
    if (!undo.replaced.empty())
        e.drawn = std::make_shared<const Overlay::Undo>(std::move(undo));
    const QMutexLocker lock(&m_lock);
    // Kept only while its chart is still the one on show.
    if (picture.stamp.size >= 0 && picture.chart == m_chart)
        m_entries.append(std::move(e));
}

// The picture of a drawn-on entry as it was decoded, from a copy; kept in the
// entry's place. A failure when memory ran out.
ImageDecode::ScaledResult ChartImageCache::undrawn(const Entry &entry)
{
    ImageDecode::ScaledResult r = entry.decoded;
    r.image = ImageBuffer::copy(entry.decoded.image);
    // A failed copy and a failed undo are both reported as OutOfMemory.
    if (r.image.isNull() || !Overlay::undoDrawing(r.image, *entry.drawn)) {
        ImageDecode::ScaledResult failed;
        failed.error = ImageDecode::OutOfMemory;
        failed.message = ImageDecode::describe(ImageDecode::OutOfMemory, QFileInfo(entry.path).fileName());
        return failed;
    }
    const QMutexLocker lock(&m_lock);
    for (Entry &e : m_entries) {
        // Every entry sharing this undo takes the restored picture, so later fetches return it
        // without another copy; if the entry went while the lock was released, nothing changes.
        if (e.drawn == entry.drawn) {
            e.decoded.image = r.image;
            e.drawn.reset();
        }
    }
    return r;
}

ImageDecode::ScaledResult ChartImageCache::traceInk(const QString &path, double wantedScale)
{
    return fetch(path, wantedScale, true);
}

ImageDecode::ScaledResult ChartImageCache::fetch(const QString &path, double wantedScale, bool ink,
                                                 const std::function<bool()> &cancelled, ForDrawing *forDrawing,
                                                 const ImageDecode::TopFirst &top)
{
    // A file that changed or went is never shown from the cache.
    const Stamp stamp = stampOf(path);
    QString chart;
    std::optional<Entry> drawn;
    {
        const QMutexLocker lock(&m_lock);
        // Drops entries whose stamp differs, and every entry of the path once the file is gone
        // (size < 0).
        m_entries.removeIf(
            [&](const Entry &e) { return e.path == path && (e.stamp != stamp || stamp.size < 0); });
        const Entry *best = nullptr;
        for (const Entry &e : m_entries) {
            // Smallest scale that serves: holding 0.5 and 1, a request for 0.4 picks 0.5 and one
            // for 0.7 picks 1.
            if (e.path == path && e.ink == ink && e.decoded.scale >= wantedScale && (!best || e.decoded.scale < best->decoded.scale))
                best = &e;
        }
        if (best && !best->drawn)
            return best->decoded;
        if (best) {
            // Copied so the lock can be released; the copy keeps the undo pointer, by which
            // undrawn finds the entries again.
            drawn = *best;
        } else {
            ++m_decodes;
            // Records the chart at decode start, so that a showChart during the decode keeps its
            // result out.
            chart = m_chart;
        }
    }
    // Put back outside the lock: the copy of a large picture takes a while.
    if (drawn)
        return undrawn(*drawn);

    ImageDecode::Limits limits;
    limits.cancelled = cancelled;
    ImageDecode::ScaledResult r = ink ? ImageDecode::readTraceScaled(path, wantedScale, limits)
                                      : ImageDecode::readImageFileScaled(path, wantedScale, limits, top);
    if (forDrawing) {
        *forDrawing = {r, r.ok(), path, chart, stamp};
        return r;
    }
    const QMutexLocker lock(&m_lock);
    // Kept only while its chart is still the one on show.
    if (r.ok() && stamp.size >= 0 && chart == m_chart)
        m_entries.append({path, ink, stamp, r, {}});
    return r;
}
