#pragma once
// Drawing of one sample chart: a circular orifice-meter chart with its printed
// rings, curved time lines and scale, and two or three ink pens wandering round
// it; the black-on-white integration traces that follow the pens; the front with
// the traces laid over it in colour; and the back of the chart paper.
//
// Construct on the GUI thread: all lettering is turned into outlines there, so
// the render functions touch no font and may run on any thread.
#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>

class ChartArt
{
public:
    struct Look {
        int size = 2000;        // side of the square front scan
        int backSize = 2000;    // side of the back scan
        int pens = 3;           // 2 or 3
        bool daily = false;     // a 24-hour chart, else a 7-day one
        quint64 seed = 1;
    };

    explicit ChartArt(const Look &look);

    const Look &look() const { return m_look; }
    int pens() const { return int(m_pens.size()); }

    // RGB32, look().size square.
    QImage front() const;
    // Grayscale8 of canvas x canvas pixels, white with pen `pen` traced in black
    // in the front's coordinates: a smaller canvas crops the trace, a larger one
    // leaves white beyond the front's edge.
    QImage trace(int pen, int canvas) const;
    // The front with every pen's trace drawn over it: first pen blue, second red,
    // third black.
    QImage prepared(const QImage &front) const;
    // RGB32, look().backSize square.
    QImage back() const;

private:
    struct Label {
        QPainterPath path;      // outline at its final place
        QColor colour;
    };

    QPointF at(double turn, double radius) const;
    void buildFront();
    void buildBack();

    Look m_look;
    QPointF m_centre;
    double m_paper = 0;         // paper radius
    double m_inner = 0;         // innermost ring
    double m_outer = 0;         // outermost ring
    double m_arm = 0;           // pen arm length: curvature of the time lines
    double m_startTurn = 0;     // where the first day begins
    QColor m_print;
    QColor m_paperColour;
    QList<QPolygonF> m_pens;
    QList<QColor> m_inks;
    QList<QPainterPath> m_timeLines[2];   // thin, thick
    QList<Label> m_labels;
    QPainterPath m_scribble;            // pencil notes on the front
    QList<Label> m_backLabels;
    QPainterPath m_backRules;
    QPainterPath m_backWriting;
};
