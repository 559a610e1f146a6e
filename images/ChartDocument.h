#pragma once
// The chart on show in one viewer, as a document its windows observe: which
// chart, the display mode, which modes its files make available, the zoom,
// Fit and view, the traces that are on, and the picture decoded for it. Every
// change of state is announced by one `changed` signal; the pane, the panel,
// the status bar, the toolbar and the menus read what they show from here.
//
// Pictures are decoded on worker threads through the chart's image cache: the
// file shown and its traces decode in parallel and the traces are drawn at the
// scale of the decoded picture. With previewFirst on (the default) and the
// rows in view known, a JPEG not held yet at a reduced scale whose top decodes
// apart shows first from those rows (pictureReady, its main marked preview;
// the rows below are white; its traceResults empty), as soon as its decode
// has them, then whole (sharperReady, with the traces' results). A new load
// supersedes one still running: its result is dropped, and the signals report
// only the newest.
#include "images/ChartImageCache.h"
#include "images/ImageDisplay.h"
#include "images/ImageFiles.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRgb>
#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <memory>

class ChartDocument : public QObject
{
    Q_OBJECT
public:
    using Mode = ImageDisplay::Mode;

    // What to decode: the file the pane shows (empty for none) and the traces
    // to draw over it, at a scale of at least scale.
    struct Trace {
        QString path;
        QRgb colour = 0;
        ImageFiles::Role role = ImageFiles::TraceBlue;
    };
    // topRows: the rows of the full image from its top down to the bottom of
    // the view the picture first shows in; 0 when not known.
    struct Request {
        QString path;
        QList<Trace> traces;
        double scale = 1;
        int topRows = 0;
    };
    // A decoded picture: main holds the picture with the traces drawn on it
    // (or the failure of the file shown); traceResults the failure of each
    // trace in request order (their images dropped); composeError a failure to
    // draw them.
    struct Picture {
        ImageDecode::ScaledResult main;
        QList<ImageDecode::Result> traceResults;
        int composeError = ImageDecode::None;
    };

    explicit ChartDocument(QObject *parent = nullptr);
    ~ChartDocument() override;

    // The chart: its image file name (empty before the first).
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &name);

    // The mode on show, and the one the user last chose (kept while stepping).
    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    Mode wantedMode() const { return m_wanted; }
    void setWantedMode(Mode mode) { m_wanted = mode; }

    // What the chart on show can show.
    const ImageDisplay::Availability &available() const { return m_available; }
    void setAvailable(const ImageDisplay::Availability &available);

    // The zoom in percent, whether Fit is on, and the view (scroll) position.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    bool fit() const { return m_fit; }
    void setFit(bool on);
    QPointF view() const { return m_view; }
    void setView(QPointF view) { m_view = view; }

    // The file on show (empty for none) and the traces drawn on it.
    QString fileShown() const { return m_fileShown; }
    void setFileShown(const QString &path);
    QList<int> traces() const { return m_traces; }
    void setTraces(const QList<int> &traces);
    // Whether the overlay draws a trace (ImageFiles role); all until turned off.
    bool traceShown(int trace) const;
    void setTraceShown(int trace, bool shown);

    // The decoded images of the chart on show; shared with the worker threads.
    ChartImageCache &cache() const { return *m_cache; }
    std::shared_ptr<ChartImageCache> sharedCache() const { return m_cache; }

    // Starts decoding request on a worker thread and returns its ticket; an
    // earlier load still running is superseded. loading() is true until the
    // picture of the newest ticket is reported or cancelLoad() is called.
    quint64 load(const Request &request);
    bool previewFirst() const { return m_previewFirst; }
    void setPreviewFirst(bool on) { m_previewFirst = on; }
    void cancelLoad();
    bool loading() const { return m_loading; }

    // Decodes and draws request on the calling thread; cancelled (may be
    // empty) is asked between steps and ends the work early. With preview
    // set, the top of a JPEG front not held at the scale wanted is taken
    // from the whole decode as soon as it has the rows in view
    // (ImageDecode::TopFirst), drawn on and handed to preview while the
    // decode goes on.
    static Picture makePicture(ChartImageCache &cache, const Request &request,
                               const std::function<bool()> &cancelled = {},
                               const std::function<void(const Picture &)> &preview = {});

signals:
    // Anything above changed.
    void changed();
    // The picture of the newest load is ready (perhaps a preview: see above).
    void pictureReady(quint64 ticket, const ChartDocument::Picture &picture);
    // The sharp picture after a preview; loading() is false from here.
    void sharperReady(quint64 ticket, const ChartDocument::Picture &picture);
    // A load started (true) or ended (false).
    void loadingChanged(bool loading);

private:
    struct Link;
    enum class Delivery { Whole, Preview, Sharper };
    void deliver(quint64 ticket, const Picture &picture, Delivery kind);
    // Sets a piece of the state and announces it, when it changes.
    template <typename T>
    void assign(T &field, const T &value)
    {
        if (field == value)
            return;
        field = value;
        emit changed();
    }
    void setLoading(bool on);

    QString m_fileName;
    Mode m_mode = Mode::None;
    Mode m_wanted = Mode::None;
    ImageDisplay::Availability m_available;
    double m_zoom = 0;
    bool m_fit = false;
    QPointF m_view;
    QString m_fileShown;
    QList<int> m_traces;
    std::array<bool, ImageFiles::RoleCount> m_traceHidden{};
    std::shared_ptr<ChartImageCache> m_cache;
    std::shared_ptr<Link> m_link;
    quint64 m_ticket = 0;
    bool m_loading = false;
    bool m_previewFirst = true;
};
