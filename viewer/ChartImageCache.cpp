/*
 * Keeps decoded images for the chart on display, by file path and scale, and drops them all when
 * another chart is shown.
 */
#include "viewer/ChartImageCache.h"

#include <QFileInfo>

void ChartImageCache::showChart(const QString &chartKey)
{
    if (chartKey == m_chart)
        return;
    clear();
    m_chart = chartKey;
}

void ChartImageCache::clear() { m_entries.clear(); }

qint64 ChartImageCache::bytes() const
{
    qint64 total = 0;
    for (const Entry &e : m_entries)
        total += e.decoded.image.sizeInBytes();
    return total;
}

ChartImageCache::Stamp ChartImageCache::stampOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return {info.size(), info.lastModified()};
}

ImageDecode::ScaledResult ChartImageCache::image(const QString &path, double wantedScale)
{
    // A file that changed or went is never shown from the cache.
    const Stamp stamp = stampOf(path);
    // A file whose size or modification time changed, or that is gone, loses its cached decodes
    // before any lookup.
    m_entries.removeIf([&](const Entry &e) { return e.path == path && (e.stamp != stamp || stamp.size < 0); });

    const Entry *best = nullptr;
    for (const Entry &e : m_entries) {
        // The smallest cached scale at or above the wanted one is reused: with 0.5 and 1.0 cached,
        // 0.4 gets 0.5 and 0.75 gets 1.0.
        if (e.path == path && e.decoded.scale >= wantedScale && (!best || e.decoded.scale < best->decoded.scale))
            best = &e;
    }
    if (best)
        return best->decoded;

    ++m_decodes;
    ImageDecode::ScaledResult r = ImageDecode::readImageFileScaled(path, wantedScale);
    if (r.ok() && stamp.size >= 0)
        m_entries.append({path, stamp, r});
    return r;
}
