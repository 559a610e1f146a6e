#pragma once
// Keeps the decoded images of the chart on show (its front at each scale it was
// decoded at, its traces, its back), so that switching between front, overlay
// and back decodes no file again. Showing another chart lets them all go.
//
// An image is served again only while its file is unchanged (same size and
// modification time); a changed or replaced file is decoded afresh. Failures are
// never kept: a file that failed is tried again next time.
//
// A picture the overlay was drawn on in place is kept with what puts it back
// as it was decoded, and served as decoded from a copy when asked for.
//
// Worker threads decode through it while the window's thread uses it: every
// member may be called from any thread; decoding runs outside the lock, so two
// threads decode two files at once.
#include "images/ImageDecode.h"
#include "images/Overlay.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <memory>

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
    // With top, a picture decoded here hands its top on first (ImageDecode::TopFirst).
    ImageDecode::ScaledResult image(const QString &path, double wantedScale = 1,
                                    const std::function<bool()> &cancelled = {},
                                    const ImageDecode::TopFirst &top = {});
    // The trace at path as its ink mask (ImageDecode::readTraceScaled), kept
    // apart from the pictures: the same rules otherwise.
    ImageDecode::ScaledResult traceInk(const QString &path, double wantedScale);

    // The file's stamp, which tells whether it changed since it was decoded.
    struct Stamp {
        qint64 size = -1;
        qint64 modifiedNs = 0;
        bool operator==(const Stamp &) const = default;
    };
    // A picture to draw on: as image() gives it, but a picture decoded here
    // is the caller's own (fresh) and is not kept until keepDrawn() hands it
    // back drawn on, with what the drawing replaced; when the picture as
    // decoded is asked for, that is put back into a copy. A picture that is
    // not fresh is shared with the cache: draw on a copy.
    struct ForDrawing {
        ImageDecode::ScaledResult decoded;
        bool fresh = false;
        QString path, chart;
        Stamp stamp;
    };
    ForDrawing imageToDrawOn(const QString &path, double wantedScale, const std::function<bool()> &cancelled = {},
                             const ImageDecode::TopFirst &top = {});
    void keepDrawn(const ForDrawing &picture, const QImage &drawn, Overlay::Undo undo);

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
    struct Entry {
        QString path;
        bool ink = false;
        Stamp stamp;
        ImageDecode::ScaledResult decoded;
        // Set when decoded's picture was drawn on: what puts it back.
        std::shared_ptr<const Overlay::Undo> drawn;
    };
    static Stamp stampOf(const QString &path);
    ImageDecode::ScaledResult fetch(const QString &path, double wantedScale, bool ink,
                                    const std::function<bool()> &cancelled = {}, ForDrawing *forDrawing = nullptr,
                                    const ImageDecode::TopFirst &top = {});
    ImageDecode::ScaledResult undrawn(const Entry &entry);

    mutable QMutex m_lock;
    QString m_chart;
    QList<Entry> m_entries;
    int m_decodes = 0;
};
