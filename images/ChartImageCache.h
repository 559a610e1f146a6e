#pragma once
// Keeps the decoded images of the chart on show (its front at each scale it was
// decoded at, its traces, its back), so that switching between front, overlay
// and back decodes no file again. Showing another chart lets them all go.
//
// An image is served again only while its file is unchanged (same size and
// modification time); a changed or replaced file is decoded afresh. Failures are
// never kept: a file that failed is tried again next time.
//
// Worker threads decode through it while the window's thread uses it: every
// member may be called from any thread; decoding runs outside the lock, so two
// threads decode two files at once.
#include "images/ImageDecode.h"

#include <QList>
#include <QMutex>
#include <QString>

class ChartImageCache
{
public:
    // The chart on show, by any key that tells charts apart (its image file
    // name). A key other than the current one empties the cache.
    void showChart(const QString &chartKey);
    QString chart() const;

    // The image at path decoded at a scale of at least wantedScale (1 for the
    // full image): from the cache when it holds one, the smallest that serves;
    // otherwise decoded (at the smallest scale the format offers, see
    // ImageDecode::readImageFileScaled) and kept.
    // A decode ends early, as the failure Cancelled, once cancelled (may be
    // empty) answers true.
    ImageDecode::ScaledResult image(const QString &path, double wantedScale = 1,
                                    const std::function<bool()> &cancelled = {});
    // The trace at path as its ink mask (ImageDecode::readTraceScaled), kept
    // apart from the pictures: the same rules otherwise.
    ImageDecode::ScaledResult traceInk(const QString &path, double wantedScale);

    // Whether a picture of path at a scale of at least wantedScale is held.
    bool holds(const QString &path, double wantedScale) const;

    // Lets every image go (the chart key stays).
    void clear();

    // How many files were decoded since the cache was made; for tests and
    // benchmarks.
    int decodeCount() const;
    // How many images are held, their bytes, and the images themselves
    // (sharing their pixels with the cache).
    int size() const;
    qint64 bytes() const;
    QList<QImage> images() const;

private:
    struct Stamp {
        qint64 size = -1;
        qint64 modifiedNs = 0;
        bool operator==(const Stamp &) const = default;
    };
    struct Entry {
        QString path;
        bool ink = false;
        Stamp stamp;
        ImageDecode::ScaledResult decoded;
    };
    static Stamp stampOf(const QString &path);
    ImageDecode::ScaledResult fetch(const QString &path, double wantedScale, bool ink,
                                    const std::function<bool()> &cancelled = {});

    mutable QMutex m_lock;
    QString m_chart;
    QList<Entry> m_entries;
    int m_decodes = 0;
};
