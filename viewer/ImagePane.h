#pragma once
// The image pane: shows one chart image at a zoom in percent, with scroll bars.
// The viewer keeps two of them in `ldLead`: the pane the user sees and a hidden
// work pane on which traces are coloured before they are laid over the chart.
//
// Painting draws only the part of the image in view, at zoom below 50 % from a
// half-size and below 25 % from a quarter-size copy, each made once per image
// when first needed; a zoom step never rescales the whole image.
//
// The view position is the scroll position (horizontal, vertical) in pixels of
// the zoomed image; writing back values read earlier, after setting the same
// zoom, restores the view. viewPositionChanged() is raised whenever it changes,
// by scrolling, zooming or resizing, except while the display switches are off
// (the image is being replaced and the view put back as it was).
//
// The user's own gestures: Ctrl+wheel zooms about the point under the cursor,
// a plain wheel scrolls, dragging with the left button pans (open hand, closed
// while dragging), a double-click toggles between fit and 100 %. These free
// zooms run from what fits the whole image in view up to 800 % and are
// reported by zoomChanged(); setZoom(), the caller's own zoom, is not.
//
// The image may be one decoded at a reduced scale (ImageDecode::ScaledResult):
// it is drawn at the user's zoom all the same, and when a zoom needs more pixels
// than it has, the pane decodes its file again at the scale needed (through the
// cache when one is set). Enlarged images are drawn smoothly unless
// setSmoothDrawing(false) asks for the pixels as blocks.
//
// A picture smaller than the view is centred on that axis. Fit is a state:
// while it is on, every resize and every new picture fits again; any other
// zoom turns it off (fitChanged() tells).
//
// A picture drawn from several files (the overlay) has no one file to decode
// again: setFullImageSource() gives the way to its full image, and a zoom that
// needs more pixels than it holds asks for them with detailWanted().
//
// While the overlay is on, a legend is drawn in the view's top-right corner:
// a colour swatch and a name per trace. The pane that observes the viewer's
// chart document (observe()) takes the legend and what it shows from there.
//
// For screen readers the pane is a graphic whose accessible name says what it
// shows ("Front: ", "Overlay: " or "Back: " and the file's name, empty without
// an image) and whose accessible description gives the zoom ("42%").
#include "images/ImageDecode.h"
#include "images/Overlay.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <functional>

class ChartDocument;

class ChartImageCache;

class ImagePane : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit ImagePane(QWidget *parent = nullptr);
    ~ImagePane() override;

    // Replaces the image by the file's, at full scale. On failure the pane
    // keeps what it had.
    ImageDecode::Result load(const QString &path);
    // Replaces the image by the file's decoded at the scale that zoomPercent
    // needs (ImageDecode::decodeScaleFor); the zoom itself is not changed.
    ImageDecode::Result loadAtZoom(const QString &path, double zoomPercent);
    // Shows a decoded file: r's picture, at its scale, read again from path
    // when a zoom needs more pixels (unless r is a preview: then the sharper
    // picture is awaited through setSharperImage).
    void setDecoded(const ImageDecode::ScaledResult &r, const QString &path);
    // Where fullImage() and sharper pictures come from when no one file does;
    // an empty function for none. Kept until the image is replaced.
    void setFullImageSource(std::function<QImage()> source) { m_fullSource = std::move(source); }
    // The same picture at the same or a larger scale (its full size
    // unchanged): the zoom and view stay. A null image only ends the wait for one.
    void setSharperImage(const QImage &image, double scale);
    // Replaces the image; fileName is what the accessible name shows.
    void setImage(const QImage &image, const QString &fileName = QString());
    // Replaces the image by one decoded at scale (its full size fullSize).
    void setScaledImage(const QImage &image, double scale, QSize fullSize, const QString &fileName = QString());
    // Drops the image: the pane shows nothing.
    void clear();
    // The pixels held: at imageScale() of the file's full image.
    const QImage &image() const { return m_image; }
    // The pictures held (the image and its reduced copies), which may share
    // their pixels with each other and with the cache.
    QList<QImage> heldImages() const;
    // Keeps a copy of the picture with no more pixels than box in place of
    // the picture (halved until it has; zoom, view and full size stay). A zoom that needs
    // more detail decodes again, as for any reduced picture.
    void shrinkTo(QSize box);
    double imageScale() const { return m_scale; }
    bool hasImage() const { return !m_image.isNull(); }
    QString fileName() const { return m_fileName; }
    // The file the image was decoded from, empty once it was drawn on.
    QString sourcePath() const { return m_sourcePath; }
    // The file's full image: the one held, or decoded again when a reduced
    // scale is held; null when that fails.
    QImage fullImage() const;

    // Files are read through cache while it is set (not owned; null for none).
    void setImageCache(ChartImageCache *cache) { m_cache = cache; }

    // What is shown: "Front", "Overlay", "Back" or empty.
    void setShownKind(const QString &kind);
    QString shownKind() const { return m_kind; }

    // Zoom in percent. Kept between kMinZoom and kMaxZoom; the centre of the
    // view stays where it was.
    double zoom() const { return m_zoom; }
    void setZoom(double percent);
    static constexpr double kMinZoom = 1;
    static constexpr double kMaxZoom = 1600;

    // The zoom at which the whole image fits in the view (0 without an image).
    double fitZoom() const;
    // The user's free zooms: fit the whole image, or pixel for pixel. Both
    // report zoomChanged().
    void zoomToFit();
    void zoomToActualSize();
    // Fit as a state (see above); zoomToFit() turns it on.
    bool fitting() const { return m_fit; }
    void setFitting(bool on);
    // Where the picture's top-left corner lies in the view.
    QPoint pictureOffset() const;

    // Enlarged images drawn with smooth filtering (on by default) or as blocks.
    void setSmoothDrawing(bool smooth);
    bool smoothDrawing() const { return m_smooth; }

    // Follows doc from now on (not owned): what it shows is the document's
    // mode, and the legend lists the document's traces that are drawn.
    void observe(const ChartDocument *doc);
    // The name of a trace (ImageFiles role) as the legend and the menus show it.
    static QString traceName(int trace);

    // The overlay's legend; an empty list hides it.
    void setLegend(const QList<Overlay::LegendEntry> &entries);
    QList<Overlay::LegendEntry> legend() const { return m_legend; }

    double viewPos1() const;   // horizontal
    double viewPos2() const;   // vertical
    void setViewPos1(double value);
    void setViewPos2(double value);

    // Off while the image is replaced: nothing is painted and no view change
    // is reported. On again: the pane repaints.
    void setDisplaySwitches(bool on);

    // Paints again with the current settings.
    void repaintImage();

    // The size of the file's full image, whatever scale is held.
    int bitmapWidth() const { return m_fullSize.width(); }
    int bitmapHeight() const { return m_fullSize.height(); }

    // Every non-white pixel of the image takes colour (white stays white).
    // 0, or a failure number of ImageDecode. Both this and combine() work on
    // the full image: one held at a reduced scale is decoded in full first.
    int colourNonWhite(QRgb colour);
    // Lays trace over the image at its top-left corner; white pixels of the
    // trace leave the image as it was. 0, or a failure number of ImageDecode.
    int combine(const QImage &trace);

    // The size the image has at the current zoom.
    QSize zoomedSize() const;

signals:
    // The view position may have changed (scroll, zoom, resize).
    void viewPositionChanged();
    // The user changed the zoom (Ctrl+wheel, double-click, fit, 100 %).
    void zoomChanged(double percent);
    // A double-click toggled between fit and 100 %.
    void actualSizeOrFitToggled();
    // Fit went on or off.
    void fitChanged(bool on);
    // The zoom needs the picture at scale (larger than held), and only the
    // full-image source can make it.
    void detailWanted(double scale);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    ImageDecode::ScaledResult read(const QString &path, double wantedScale);
    ImageDecode::Result showDecoded(ImageDecode::ScaledResult r, const QString &path);
    // Zooms keeping the image point under anchor (a point of the view) in place.
    void applyZoom(double percent, QPointF anchor);
    void fitAgain();
    void userZoom(double percent, QPointF anchor);
    // Decodes the file again when the zoom needs more pixels than are held.
    void sharpenForZoom();
    int needFullScale();
    void paintLegend(QPainter &p);
    void updateCursor();
    void imageReplaced();
    void dropLevels();
    void updateScrollBars();
    void reportView();
    void updateAccessibleText();
    void showDocument();
    const QImage &level(int index);   // 0 full, 1 half, 2 quarter

    QImage m_image;
    QImage m_levels[3];   // made when first painted from
    double m_scale = 1;   // of m_image against the file's full image
    QSize m_fullSize;
    QString m_sourcePath;   // the file m_image came from, to decode again
    ChartImageCache *m_cache = nullptr;
    const ChartDocument *m_doc = nullptr;
    bool m_smooth = true;
    QList<Overlay::LegendEntry> m_legend;
    bool m_dragging = false;
    QPoint m_dragFrom;
    QPoint m_scrollFrom;
    QString m_fileName;
    QString m_kind;
    double m_zoom = 100;
    bool m_switchesOn = true;
    bool m_fit = false;
    bool m_fitting = false;   // the zoom being set is Fit's own
    std::function<QImage()> m_fullSource;
    int m_quietScroll = 0;   // scroll bar changes made by the pane itself
    bool m_sharperComing = false;   // a preview is shown; its sharper picture is on its way
};
