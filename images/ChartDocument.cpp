#include "images/ChartDocument.h"

#include "images/ImageBuffer.h"
#include "images/Overlay.h"

#include <QMutex>
#include <QThreadPool>
#include <algorithm>
#include <future>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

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

void ChartDocument::setFileName(const QString &name)
{
    if (name == m_fileName)
        return;
    m_fileName = name;
    emit changed();
}

void ChartDocument::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit changed();
}

void ChartDocument::setAvailable(const ImageDisplay::Availability &available)
{
    if (available == m_available)
        return;
    m_available = available;
    emit changed();
}

void ChartDocument::setZoom(double zoom)
{
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    emit changed();
}

void ChartDocument::setFit(bool on)
{
    if (on == m_fit)
        return;
    m_fit = on;
    emit changed();
}

void ChartDocument::setFileShown(const QString &path)
{
    if (path == m_fileShown)
        return;
    m_fileShown = path;
    emit changed();
}

void ChartDocument::setTraces(const QList<int> &traces)
{
    if (traces == m_traces)
        return;
    m_traces = traces;
    emit changed();
}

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

// Draws the decoded traces on a copy of p's picture (in 32 bits: the picture
// as decoded stays in the cache for the front) and notes each trace's result.
void drawTraces(ChartDocument::Picture &p, ChartImageCache &cache, const ChartDocument::Request &request,
                const QList<ImageDecode::ScaledResult> &decoded, const std::function<bool()> &stop)
{
    const QImage &decodedFront = p.main.image;
    QImage front = decodedFront.format() == QImage::Format_RGB32 ? ImageBuffer::copy(decodedFront)
                                                                 : Overlay::toTrueColour(decodedFront);
    if (front.isNull()) {
        p.composeError = ImageDecode::OutOfMemory;
        front = decodedFront;
    }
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
        if (!Overlay::drawTraceReduced(front, t.image, request.traces[i].colour, factor))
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
    // The traces decode beside the picture, each on a thread of its own,
    // straight to their ink at the picture's scale.
    std::vector<std::future<ImageDecode::ScaledResult>> traces;
    const bool draw = !request.path.isEmpty() && !request.traces.isEmpty();
    if (draw) {
        for (const Trace &t : request.traces) {
            traces.push_back(std::async(std::launch::async, [&cache, path = t.path, scale = request.scale] {
                return guarded([&] { return cache.traceInk(path, scale); });
            }));
        }
    }
    QList<ImageDecode::ScaledResult> decoded;
    const auto collect = [&] {
        for (auto &f : traces)
            decoded.append(f.get());
        traces.clear();
    };
    const auto decodeMain = [&cache, &request] {
        return guarded([&] { return cache.image(request.path, request.scale); });
    };

    // A JPEG's entropy decoding costs much the same at every scale, so the
    // coarser picture is not much quicker to make; but the two decode side by
    // side, and the first is on screen while the sharp one is still on its way.
    const double target = ImageDecode::decodeScaleFor(request.scale * 100);
    if (preview && !request.path.isEmpty() && target > 0.125 && !stop() && !cache.holds(request.path, target)
        && ImageDecode::sniffFile(request.path) == "jpeg") {
        // Asked before the sharp decode starts, which puts its picture in the cache.
        const bool halfHeld = cache.holds(request.path, target / 2);
        // The sharp decode yields to the first one when the cores are busy.
        std::future<ImageDecode::ScaledResult> sharp = std::async(std::launch::async, [&decodeMain] {
            ::setpriority(PRIO_PROCESS, ::gettid(), std::min(::getpriority(PRIO_PROCESS, ::gettid()) + 2, 19));
            return decodeMain();
        });
        Picture first;
        first.main = guarded([&] {
            return halfHeld ? cache.image(request.path, target / 2)
                            : ImageDecode::readImageFileScaled(request.path, target / 2);
        });
        collect();
        if (first.main.ok() && first.main.scale < target && !stop()) {
            if (draw)
                drawTraces(first, cache, request, decoded, stop);
            first.main.preview = true;
            if (!stop())
                preview(first);
        }
        p.main = sharp.get();
    } else if (!request.path.isEmpty() && !stop()) {
        p.main = decodeMain();
    }
    collect();
    if (!draw || !p.main.ok() || stop())
        return p;
    drawTraces(p, cache, request, decoded, stop);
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
