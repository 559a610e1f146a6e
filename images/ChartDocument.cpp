#include "images/ChartDocument.h"

#include "images/ImageBuffer.h"
#include "images/Overlay.h"

#include <QMutex>
#include <QThreadPool>
#include <algorithm>
#include <future>
#include <new>

// What a worker needs to hand its result back: the document while it lives,
// and the newest ticket, which tells a worker whether it was superseded.
struct ChartDocument::Link {
    QMutex lock;
    ChartDocument *document = nullptr;
    std::atomic<quint64> newest{0};
};

ChartDocument::ChartDocument(QObject *parent)
    : QObject(parent), m_cache(std::make_shared<ChartImageCache>()), m_link(std::make_shared<Link>())
{
    m_link->document = this;
}

ChartDocument::~ChartDocument()
{
    // A worker that finishes later finds no document to report to.
    const QMutexLocker lock(&m_link->lock);
    m_link->document = nullptr;
}

void ChartDocument::setFileName(const QString &name) { assign(m_fileName, name); }

void ChartDocument::setMode(Mode mode) { assign(m_mode, mode); }

void ChartDocument::setAvailable(const ImageDisplay::Availability &available) { assign(m_available, available); }

void ChartDocument::setZoom(double zoom) { assign(m_zoom, zoom); }

void ChartDocument::setFit(bool on) { assign(m_fit, on); }

void ChartDocument::setFileShown(const QString &path) { assign(m_fileShown, path); }

void ChartDocument::setTraces(const QList<int> &traces) { assign(m_traces, traces); }

bool ChartDocument::traceShown(int trace) const
{
    return trace >= 0 && trace < ImageFiles::RoleCount && !m_traceHidden[size_t(trace)];
}

void ChartDocument::setTraceShown(int trace, bool shown)
{
    if (trace < 0 || trace >= ImageFiles::RoleCount || m_traceHidden[size_t(trace)] == !shown)
        return;
    m_traceHidden[size_t(trace)] = !shown;
    emit changed();
}

namespace {

// A decode that ran out of memory reports so rather than throw.
template <typename Decode>
ImageDecode::ScaledResult guarded(Decode decode)
{
    try {
        return decode();
    } catch (const std::bad_alloc &) {
        ImageDecode::ScaledResult r;
        r.error = ImageDecode::OutOfMemory;
        return r;
    }
}

// Draws the decoded traces on p's picture and notes each trace's result. The
// picture is drawn on in place when it is p's own (own), else on a copy in 32
// bits: the picture as decoded stays in the cache for the front. With undo,
// a picture drawn on in place has what the drawing replaced noted there.
void drawTraces(ChartDocument::Picture &p, ChartImageCache &cache, const ChartDocument::Request &request,
                const QList<ImageDecode::ScaledResult> &decoded, const std::function<bool()> &stop, bool own,
                Overlay::Undo *undo = nullptr)
{
    const QImage &decodedFront = p.main.image;
    if (!own || decodedFront.format() != QImage::Format_RGB32)
        undo = nullptr;
    QImage front = decodedFront.format() != QImage::Format_RGB32 ? Overlay::toTrueColour(decodedFront)
                   : own                                         ? decodedFront
                                                                 : ImageBuffer::copy(decodedFront);
    if (front.isNull()) {
        p.composeError = ImageDecode::OutOfMemory;
        front = decodedFront;
    }
    p.main.image = QImage();   // the picture drawn on is front's alone
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        ImageDecode::ScaledResult t = decoded[i];
        // A trace held at a smaller scale than the picture is read again at its scale.
        if (t.ok() && t.scale < p.main.scale)
            t = guarded([&] { return cache.traceInk(request.traces[i].path, p.main.scale); });
        p.traceResults.append(t);
        p.traceResults.last().image = QImage();
        if (!t.ok() || p.composeError != ImageDecode::None || stop())
            continue;
        const int factor = std::max(1, int(std::lround(t.scale / p.main.scale)));
        if (!Overlay::drawTraceReduced(front, t.image, request.traces[i].colour, factor, undo))
            p.composeError = ImageDecode::OutOfMemory;
    }
    p.main.image = front;
}

} // namespace

ChartDocument::Picture ChartDocument::makePicture(ChartImageCache &cache, const Request &request,
                                                  const std::function<bool()> &cancelled,
                                                  const std::function<void(const Picture &)> &preview)
{
    const auto stop = [&cancelled] { return cancelled && cancelled(); };
    Picture p;
    const bool draw = !request.path.isEmpty() && !request.traces.isEmpty();
    // A picture's decode stops as soon as a newer request supersedes this one.
    // One to draw on, when decoded here, is drawn on in place (no copy of it
    // on the way to the screen) and handed to the cache with what puts it back.
    ChartImageCache::ForDrawing mine;
    const auto decodeMain = [&cache, &request, &cancelled, &mine, draw](const ImageDecode::TopFirst &top) {
        if (!draw)
            return guarded([&] { return cache.image(request.path, request.scale, cancelled, top); });
        try {
            mine = cache.imageToDrawOn(request.path, request.scale, cancelled, top);
        } catch (const std::bad_alloc &) {
            mine = {};
            mine.decoded.error = ImageDecode::OutOfMemory;
        }
        ImageDecode::ScaledResult r = mine.decoded;
        mine.decoded.image = QImage();   // drawn on in place: the picture must be r's alone
        return r;
    };
    // The traces' ink, read one after another: they are line drawings, a
    // small part of the front's work, and a thread apiece would take turns
    // with the front's decode on a machine of two cores.
    const auto readTraces = [&cache, &request, &stop, draw] {
        QList<ImageDecode::ScaledResult> inks;
        for (qsizetype i = 0; draw && i < request.traces.size(); ++i) {
            inks.append(stop() ? ImageDecode::ScaledResult()
                               : guarded([&] { return cache.traceInk(request.traces[i].path, request.scale); }));
        }
        return inks;
    };
    QList<ImageDecode::ScaledResult> decoded;

    if (!request.path.isEmpty() && !stop()) {
        // With preview, the top of a JPEG front not held at the scale wanted
        // is handed on, the traces drawn on it, the moment the front's decode
        // has the rows in view; the decode goes on meanwhile. Only a reduced
        // picture: at full scale a second picture of the top would take as
        // much memory as the whole one.
        const double target = ImageDecode::decodeScaleFor(request.scale * 100);
        const bool topFirst = preview && request.topRows > 0 && target < 1 && !cache.holds(request.path, target);
        const auto showTop = [&](ImageDecode::ScaledResult &&rows, const QList<ImageDecode::ScaledResult> &inks) {
            if (!rows.ok() || stop())
                return;
            Picture first;
            first.main = std::move(rows);
            if (draw) {
                drawTraces(first, cache, request, inks, stop, true);
                // A trace that fails is reported with the whole picture.
                first.traceResults.clear();
            }
            if (!stop())
                preview(first);
        };
        // The traces decode beside the picture, on a thread of their own
        // started first, straight to their ink at the picture's scale; that
        // thread draws them on the top too, while the front decodes on.
        // (The promise goes before the thread is waited for, should anything
        // throw: the thread then stops waiting for the top.)
        std::future<QList<ImageDecode::ScaledResult>> traces;
        std::promise<ImageDecode::ScaledResult> topRows;
        bool topHanded = false;
        if (draw) {
            traces = std::async(std::launch::async, [&, inView = topRows.get_future()]() mutable {
                QList<ImageDecode::ScaledResult> inks = readTraces();
                if (topFirst)
                    showTop(inView.get(), inks);
                return inks;
            });
        }
        ImageDecode::TopFirst top;
        if (topFirst) {
            top.rows = request.topRows;
            top.ready = [&](ImageDecode::ScaledResult &&rows) {
                topHanded = true;
                if (draw)
                    topRows.set_value(std::move(rows));
                else
                    showTop(std::move(rows), {});
            };
        }
        p.main = decodeMain(top);
        if (draw && topFirst && !topHanded) {
            ImageDecode::ScaledResult none;
            none.error = ImageDecode::Cancelled;
            topRows.set_value(std::move(none));
        }
        if (traces.valid())
            decoded = traces.get();
    }
    if (!draw || !p.main.ok())
        return p;
    // A fresh picture in 32 bits is drawn on in place; any other is kept as decoded.
    const bool inPlace = mine.fresh && p.main.image.format() == QImage::Format_RGB32 && !stop();
    const QImage asDecoded = mine.fresh && !inPlace ? p.main.image : QImage();
    Overlay::Undo undo;
    undo.limit = qsizetype(p.main.image.width()) * p.main.image.height() / 8;
    if (!stop())
        drawTraces(p, cache, request, decoded, stop, mine.fresh, &undo);
    if (inPlace)
        cache.keepDrawn(mine, p.main.image, std::move(undo));
    else if (mine.fresh)
        cache.keepDrawn(mine, asDecoded, {});
    return p;
}

quint64 ChartDocument::load(const Request &request)
{
    const quint64 ticket = ++m_ticket;
    m_link->newest = ticket;
    setLoading(true);
    std::shared_ptr<Link> link = m_link;
    std::shared_ptr<ChartImageCache> cache = m_cache;
    QThreadPool::globalInstance()->start([link, cache, request, ticket, previewFirst = m_previewFirst] {
        const auto superseded = [&link, ticket] { return link->newest.load() != ticket; };
        if (superseded())
            return;
        const auto post = [&](const Picture &picture, Delivery kind) {
            const QMutexLocker lock(&link->lock);
            if (superseded() || !link->document)
                return;
            ChartDocument *doc = link->document;
            QMetaObject::invokeMethod(
                doc, [doc, ticket, picture, kind] { doc->deliver(ticket, picture, kind); }, Qt::QueuedConnection);
        };
        bool previewed = false;
        std::function<void(const Picture &)> preview;
        if (previewFirst) {
            preview = [&](const Picture &first) {
                previewed = true;
                post(first, Delivery::Preview);
            };
        }
        const Picture picture = makePicture(*cache, request, superseded, preview);
        post(picture, previewed ? Delivery::Sharper : Delivery::Whole);
    });
    return ticket;
}

void ChartDocument::cancelLoad()
{
    m_link->newest = ++m_ticket;
    setLoading(false);
}

void ChartDocument::deliver(quint64 ticket, const Picture &picture, Delivery kind)
{
    if (ticket != m_ticket)
        return;
    if (kind == Delivery::Preview) {
        emit pictureReady(ticket, picture);
        return;
    }
    setLoading(false);
    if (kind == Delivery::Sharper)
        emit sharperReady(ticket, picture);
    else
        emit pictureReady(ticket, picture);
}

void ChartDocument::setLoading(bool on)
{
    if (on == m_loading)
        return;
    m_loading = on;
    emit loadingChanged(on);
}
