#include "images/ChartDocument.h"

#include "images/ImageBuffer.h"
#include "images/Overlay.h"

#include <QMutex>
#include <QThreadPool>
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

ChartDocument::Picture ChartDocument::makePicture(ChartImageCache &cache, const Request &request,
                                                  const std::function<bool()> &cancelled)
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
                try {
                    return cache.traceInk(path, scale);
                } catch (const std::bad_alloc &) {
                    ImageDecode::ScaledResult r;
                    r.error = ImageDecode::OutOfMemory;
                    return r;
                }
            }));
        }
    }
    try {
        if (!request.path.isEmpty() && !stop())
            p.main = cache.image(request.path, request.scale);
    } catch (const std::bad_alloc &) {
        p.main = {};
        p.main.error = ImageDecode::OutOfMemory;
    }
    QList<ImageDecode::ScaledResult> decoded;
    for (auto &f : traces)
        decoded.append(f.get());
    if (!draw || !p.main.ok() || stop())
        return p;

    // Drawn on a copy in 32 bits: the picture as decoded stays in the cache
    // for the front.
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
            t = cache.traceInk(request.traces[i].path, p.main.scale);
        p.traceResults.append(t);
        p.traceResults.last().image = QImage();
        if (!t.ok() || p.composeError != ImageDecode::None || stop())
            continue;
        const int factor = std::max(1, int(std::lround(t.scale / p.main.scale)));
        if (!Overlay::drawTraceReduced(front, t.image, request.traces[i].colour, factor))
            p.composeError = ImageDecode::OutOfMemory;
    }
    p.main.image = front;
    return p;
}

quint64 ChartDocument::load(const Request &request)
{
    const quint64 ticket = ++m_ticket;
    m_link->newest = ticket;
    setLoading(true);
    std::shared_ptr<Link> link = m_link;
    std::shared_ptr<ChartImageCache> cache = m_cache;
    QThreadPool::globalInstance()->start([link, cache, request, ticket] {
        const auto superseded = [&link, ticket] { return link->newest.load() != ticket; };
        if (superseded())
            return;
        Picture picture = makePicture(*cache, request, superseded);
        const QMutexLocker lock(&link->lock);
        if (superseded() || !link->document)
            return;
        ChartDocument *doc = link->document;
        QMetaObject::invokeMethod(
            doc, [doc, ticket, picture = std::move(picture)] { doc->deliver(ticket, picture); },
            Qt::QueuedConnection);
    });
    return ticket;
}

void ChartDocument::cancelLoad()
{
    m_link->newest = ++m_ticket;
    setLoading(false);
}

void ChartDocument::deliver(quint64 ticket, const Picture &picture)
{
    if (ticket != m_ticket)
        return;
    setLoading(false);
    emit pictureReady(ticket, picture);
}

void ChartDocument::setLoading(bool on)
{
    if (on == m_loading)
        return;
    m_loading = on;
    emit loadingChanged(on);
}
