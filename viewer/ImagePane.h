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
// For screen readers the pane's accessible name says what it shows ("Front: ",
// "Overlay: " or "Back: " and the file's name, empty without an image) and its
// accessible description the zoom ("42%").
#include "viewer/ImageDecode.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QString>

class ImagePane : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit ImagePane(QWidget *parent = nullptr);
    ~ImagePane() override;

    // Replaces the image by the file's. On failure the pane keeps what it had.
    ImageDecode::Result load(const QString &path);
    // Replaces the image; fileName is what the accessible name shows.
    void setImage(const QImage &image, const QString &fileName = QString());
    // Drops the image: the pane shows nothing.
    void clear();
    const QImage &image() const { return m_image; }
    bool hasImage() const { return !m_image.isNull(); }
    QString fileName() const { return m_fileName; }

    // What is shown: "Front", "Overlay", "Back" or empty.
    void setShownKind(const QString &kind);
    QString shownKind() const { return m_kind; }

    // Zoom in percent. Kept between kMinZoom and kMaxZoom; the centre of the
    // view stays where it was.
    double zoom() const { return m_zoom; }
    void setZoom(double percent);
    static constexpr double kMinZoom = 1;
    static constexpr double kMaxZoom = 1600;

    double viewPos1() const;   // horizontal
    double viewPos2() const;   // vertical
    void setViewPos1(double value);
    void setViewPos2(double value);

    // Off while the image is replaced: nothing is painted and no view change
    // is reported. On again: the pane repaints.
    bool displaySwitches() const { return m_switchesOn; }
    void setDisplaySwitches(bool on);

    // Paints again with the current settings.
    void repaintImage();

    int bitmapWidth() const { return m_image.width(); }
    int bitmapHeight() const { return m_image.height(); }

    // Every non-white pixel of the image takes colour (white stays white).
    // 0, or a failure number of ImageDecode.
    int colourNonWhite(QRgb colour);
    // Lays trace over the image at its top-left corner; white pixels of the
    // trace leave the image as it was. 0, or a failure number of ImageDecode.
    int combine(const QImage &trace);

    // The size the image has at the current zoom.
    QSize zoomedSize() const;

signals:
    // The view position may have changed (scroll, zoom, resize).
    void viewPositionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void imageReplaced();
    void dropLevels();
    void updateScrollBars();
    void reportView();
    void updateAccessibleText();
    const QImage &level(int index);   // 0 full, 1 half, 2 quarter

    QImage m_image;
    QImage m_levels[3];   // made when first painted from
    QString m_fileName;
    QString m_kind;
    double m_zoom = 100;
    bool m_switchesOn = true;
    int m_quietScroll = 0;   // scroll bar changes made by the pane itself
};
