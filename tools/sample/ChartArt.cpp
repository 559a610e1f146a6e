/*
 * Draws made-up circular recording charts as images: a printed front with rings, time lines,
 * labels, pencil notes and one to three pen traces; a back with a printed form, rules and
 * handwriting; a black-on-white trace of one pen; and a copy of a front with the pens redrawn in
 * fixed colours. The constructor clamps the look, then builds all geometry once, front before
 * back, because the back reuses the print colour, centre and radii chosen for the front. The
 * drawing methods only paint those cached paths, so repeated calls give the same picture. Every
 * random choice comes from generators seeded by look.seed mixed with a fixed salt per part, so one
 * seed always gives one chart.
 */
#include "ChartArt.h"

#include "SampleRandom.h"

#include <QFont>
#include <QPainter>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>

using SampleData::Rng;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Lettering turned into an outline, centred on `centre` and turned by `degrees`.
QPainterPath textOutline(const QString &text, const QFont &font, QPointF centre, double degrees)
{
    // Transforms act on points in reverse order: the path's own middle is moved to the origin,
    // turned, then moved to `centre`, so the lettering turns about its own middle.
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QPointF middle = path.boundingRect().center();
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(degrees);
    t.translate(-middle.x(), -middle.y());
    return t.map(path);
}

// Left-aligned outline with its baseline at `origin`.
QPainterPath textAt(const QString &text, const QFont &font, QPointF origin)
{
    QPainterPath path;
    path.addText(origin, font, text);
    return path;
}

QFont printFont(double pixels, bool bold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    // Floored at 4 pixels so small images still get usable text; at size 200 a 0.011 factor gives
    // 2.2, which becomes 4.
    font.setPixelSize(std::max(4, int(std::lround(pixels))));
    font.setBold(bold);
    return font;
}

// A line of running handwriting: a looping stroke (a prolate cycloid) whose
// letters vary in height and width, with gaps between the words.
QPainterPath handwriting(Rng &rng, QPointF start, double width, double height)
{
    QPainterPath path(start);
    // The sine term swings x back and forth by up to loopX, which makes the loops of the stroke.
    const double loopX = 0.22 * height;
    double x = start.x();
    double t = 0;
    double letter = height * rng.uniform(0.4, 0.6);
    double advance = height * rng.uniform(0.08, 0.13);
    // Each step moves t by 0.35 rad, so one letter (one 2π cycle) takes about 18 steps and moves x
    // by about 6.3 times `advance`.
    while (x - start.x() < width) {
        t += 0.35;
        if (t >= 2 * kPi) {                    // next letter
            t -= 2 * kPi;
            letter = height * (rng.chance(0.25) ? rng.uniform(0.9, 1.1) : rng.uniform(0.4, 0.6));
            advance = height * rng.uniform(0.08, 0.13);
            if (rng.chance(0.18)) {            // a gap between words
                x += height * rng.uniform(0.5, 0.9);
                path.moveTo(x, start.y());
                t = 0;
                continue;
            }
        }
        x += advance * 0.35;
        // The cosine term lifts the pen from the baseline up to `letter` and back each cycle, with
        // y shrinking upward on screen.
        path.lineTo(x + loopX * std::sin(t), start.y() - letter * 0.5 * (1 - std::cos(t)));
    }
    return path;
}

} // namespace

ChartArt::ChartArt(const Look &look) : m_look(look)
{
    // Sizes are floored at 16 pixels, and pens are kept to 1–3 because buildFront and prepared
    // index three-entry colour tables by pen.
    m_look.size = std::max(16, m_look.size);
    m_look.backSize = std::max(16, m_look.backSize);
    m_look.pens = std::clamp(m_look.pens, 1, 3);
    buildFront();
    buildBack();
}

// Maps a fraction of a turn and a radius to a point. `turn` is added to the chart's random start
// turn, and the negated angle makes increasing turns go counter-clockwise on screen.
QPointF ChartArt::at(double turn, double radius) const
{
    // Time lines are arcs swept by the pen arm, so the angle bends with the radius.
    const double bend = std::acos(std::min(1.0, radius / (2 * m_arm)))
                        - std::acos(std::min(1.0, m_inner / (2 * m_arm)));
    // The bend is zero at the inner ring, so every time line starts at its plain angle there and
    // curves further as the radius grows; the min keeps acos inside its domain.
    const double angle = -2 * kPi * (m_startTurn + turn) + bend;
    return m_centre + QPointF(std::cos(angle), std::sin(angle)) * radius;
}

void ChartArt::buildFront()
{
    Rng rng(SampleData::mixSeed(m_look.seed, 0xF407));
    const double s = m_look.size;
    // The centre is moved by up to 0.8% of the size on each axis, so charts do not sit exactly
    // centred.
    m_centre = QPointF(s / 2 + rng.uniform(-0.008, 0.008) * s, s / 2 + rng.uniform(-0.008, 0.008) * s);
    m_paper = 0.47 * s;
    m_inner = 0.085 * s;
    m_outer = 0.43 * s;
    m_arm = 0.46 * s;
    m_startTurn = rng.uniform(0.0, 1.0);

    static const QColor prints[] = {QColor(46, 110, 80), QColor(58, 68, 92), QColor(128, 52, 50),
                                    QColor(40, 92, 120)};
    // The print colour is used for all front printing and, through buildBack, for the back labels
    // and rules.
    m_print = prints[rng.range(0, 3)];
    m_paperColour = QColor(246 + rng.range(-3, 3), 243 + rng.range(-3, 3), 232 + rng.range(-4, 4));

    // Time lines: every 15 minutes on a day chart (hours thick), every 2 hours on
    // a week chart (days thick).
    const int lines = m_look.daily ? 96 : 84;
    // A day chart has 96 lines with every 4th thick (each hour), and a week chart has 84 with
    // every 12th thick (each day). Slot 1 of m_timeLines holds the thick lines and slot 0 the thin
    // ones.
    const int thickEvery = m_look.daily ? 4 : 12;
    for (int i = 0; i < lines; ++i) {
        QPainterPath line;
        // Each time line is sampled at 25 radii from inner to outer ring, so the bend from at()
        // shows as a curve.
        for (int k = 0; k <= 24; ++k) {
            const QPointF p = at(double(i) / lines, m_inner + (m_outer - m_inner) * k / 24.0);
            k == 0 ? line.moveTo(p) : line.lineTo(p);
        }
        m_timeLines[i % thickEvery == 0 ? 1 : 0].append(line);
    }

    // Scale numbers on the major rings, along four time lines.
    const QFont scaleFont = printFont(0.011 * s);
    for (int q = 0; q < 4; ++q) {
        // Each set sits in a quarter of the dial and is shifted half a line spacing, which puts
        // the numbers between two time lines; on a day chart q = 0 gives 0.125 + 0.0052.
        const double turn = (q + 0.5) / 4.0 + 0.5 / lines;
        for (int j = 0; j <= 10; ++j) {
            const double r = m_inner + (m_outer - m_inner) * j / 10.0;
            const QPointF p = at(turn, r);
            // The direction from the centre plus 90° gives the tangent, so the digits run along
            // their ring.
            const double deg = std::atan2(p.y() - m_centre.y(), p.x() - m_centre.x()) * 180 / kPi + 90;
            m_labels.append({textOutline(QString::number(j), scaleFont, p, deg), m_print});
        }
    }

    // The time band outside the rings.
    const QFont bandFont = printFont(0.016 * s, true);
    const QFont hourFont = printFont(0.010 * s);
    const double band = m_outer + 0.02 * s;
    auto tangentDeg = [this](QPointF p) {
        return std::atan2(p.y() - m_centre.y(), p.x() - m_centre.x()) * 180 / kPi + 90;
    };
    if (m_look.daily) {
        for (int h = 0; h < 24; ++h) {
            // Hours are shown in 12-hour form, with 0 and 12 replaced by words in the bold font;
            // hour 15 is shown as 3.
            const int shown = h % 12 == 0 ? 12 : h % 12;
            QString text = QString::number(shown);
            if (h == 0)
                text = QStringLiteral("MIDNIGHT");
            else if (h == 12)
                text = QStringLiteral("NOON");
            const QPointF p = at(h / 24.0, band);
            m_labels.append({textOutline(text, h % 12 == 0 ? bandFont : hourFont, p, tangentDeg(p)), m_print});
        }
    } else {
        static const char *days[] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};
        for (int d = 0; d < 7; ++d) {
            // Day names sit in the middle of each seventh of the turn, with small hour marks at 6
            // and 18, both shown as 6.
            QPointF p = at((d + 0.5) / 7.0, band);
            m_labels.append({textOutline(QString::fromLatin1(days[d]), bandFont, p, tangentDeg(p)), m_print});
            for (int h : {6, 18}) {
                p = at((d + h / 24.0) / 7.0, band);
                m_labels.append({textOutline(QString::number(h > 12 ? h - 12 : h), hourFont, p, tangentDeg(p)),
                                 m_print});
            }
        }
    }

    // The printing round the hub.
    const QFont hubBig = printFont(0.017 * s, true);
    const QFont hubSmall = printFont(0.0085 * s);
    m_labels.append({textOutline(m_look.daily ? QStringLiteral("24 HOUR") : QStringLiteral("7 DAY"), hubBig,
                                 m_centre + QPointF(0, -0.045 * s), 0),
                     m_print});
    m_labels.append({textOutline(QStringLiteral("0-10 SQUARE ROOT"), hubSmall, m_centre + QPointF(0, 0.034 * s), 0),
                     m_print});
    m_labels.append({textOutline(QStringLiteral("FORM %1-%2").arg(m_look.daily ? "D" : "W").arg(rng.range(100, 899)),
                                 hubSmall, m_centre + QPointF(0, 0.050 * s), 0),
                     m_print});
    m_labels.append({textOutline(QStringLiteral("METER No. ________"), hubSmall, m_centre + QPointF(0, 0.066 * s), 0),
                     m_print});

    // Pencil notes of the field operator near the hub.
    m_scribble = handwriting(rng, m_centre + QPointF(0.008 * s, 0.064 * s), 0.035 * s, 0.012 * s);
    m_scribble.addPath(handwriting(rng, m_centre + QPointF(0.10 * s, -0.16 * s), 0.09 * s, 0.014 * s));

    // The pens: differential (wiggly, stops when the flow stops), static (steady)
    // and temperature (slow daily swing).
    static const QColor inks[] = {QColor(196, 28, 40, 230), QColor(32, 62, 188, 230), QColor(24, 128, 62, 230)};
    const int points = m_look.daily ? 900 : 1600;
    // The traces cover only 93–98.5% of a turn, so the end of a trace never meets its start.
    const double span = rng.uniform(0.93, 0.985);
    const double days = m_look.daily ? 1.0 : 7.0;
    for (int pen = 0; pen < m_look.pens; ++pen) {
        // Each pen has its own generator keyed by its index, so a pen's trace depends only on the
        // seed and that index.
        Rng pr(SampleData::mixSeed(m_look.seed, 0x9E11 + pen));
        QPolygonF line;
        line.reserve(points);
        // Pen 0 and pen 1 get a random resting level as a fraction of the ring span; pen 2 is
        // fixed at 0.30.
        const double mean = pen == 0 ? pr.uniform(0.30, 0.60) : pen == 1 ? pr.uniform(0.55, 0.80) : 0.30;
        double v = mean;
        int stopped = 0;
        const double phase = pr.uniform(0, 1);
        for (int i = 0; i < points; ++i) {
            const double turn = span * i / (points - 1);
            if (pen == 0) {
                // While stopped, pen 0 falls 35% of the way toward 0.015 per point. A stop starts
                // with a 0.25% chance per point and lasts 15–70 points.
                if (stopped > 0) {
                    --stopped;
                    v += 0.35 * (0.015 - v);
                } else {
                    if (pr.chance(0.0025))
                        stopped = pr.range(15, 70);
                    // Otherwise the value is pulled 8% of the way back to its resting level and
                    // jittered by Gaussian noise.
                    v += 0.08 * (mean - v) + 0.02 * pr.gauss();
                }
            } else if (pen == 1) {
                v += 0.03 * (mean - v) + 0.006 * pr.gauss();
            } else {
                // The sine makes one cycle per day: turn times days counts elapsed days, with a
                // swing of ±0.09 around the resting level.
                v += 0.05 * (mean + 0.09 * std::sin(2 * kPi * (turn * days + phase)) - v) + 0.003 * pr.gauss();
            }
            // The value is kept inside the rings. Pen 0 also gets per-point jitter that does not
            // carry into the next step, clamped again to 0–1.
            v = std::clamp(v, 0.01, 0.98);
            const double jitter = pen == 0 ? 0.004 * pr.gauss() : 0.0;
            // The value maps linearly onto the radius between the inner and outer ring.
            line.append(at(turn, m_inner + (m_outer - m_inner) * std::clamp(v + jitter, 0.0, 1.0)));
        }
        m_pens.append(line);
        m_inks.append(inks[pen]);
    }
}

void ChartArt::buildBack()
{
    // The back uses its own salted generator and is laid out in backSize units, not front size.
    Rng rng(SampleData::mixSeed(m_look.seed, 0xBAC4));
    const double b = m_look.backSize;
    const QPointF c(b / 2, b / 2);
    const QFont title = printFont(0.024 * b, true);
    const QFont label = printFont(0.0125 * b);
    const double left = c.x() - 0.30 * b;
    const double right = c.x() + 0.30 * b;
    double y = c.y() - 0.22 * b;
    m_backLabels.append({textOutline(QStringLiteral("CHART RECORD"), title, QPointF(c.x(), y), 0), m_print});
    y += 0.06 * b;
    static const char *fields[] = {"METER No.", "LOCATION", "DATE ON", "TIME ON", "DATE OFF", "TIME OFF",
                                   "ORIFICE", "STATIC RANGE", "DIFF. RANGE", "REMARKS", "SIGNED"};
    // Each of the 11 fields gets a label at the left, a rule from just after the label to the
    // right edge, and a 70% chance of handwriting on the rule. Rows are 0.042 of the size apart.
    for (const char *field : fields) {
        const QPainterPath text = textAt(QString::fromLatin1(field), label, QPointF(left, y));
        m_backLabels.append({text, m_print});
        const double start = text.boundingRect().right() + 0.01 * b;
        m_backRules.moveTo(start, y + 0.003 * b);
        m_backRules.lineTo(right, y + 0.003 * b);
        if (rng.chance(0.7)) {
            const double width = (right - start) * rng.uniform(0.25, 0.8);
            m_backWriting.addPath(handwriting(rng, QPointF(start + 0.01 * b, y - 0.002 * b), width, 0.016 * b));
        }
        y += 0.042 * b;
    }
}

QImage ChartArt::front() const
{
    const int s = m_look.size;
    QImage img(s, s, QImage::Format_RGB32);
    img.fill(QColor(216, 216, 212));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    // The paper with its shadow on the scanner glass.
    p.setBrush(QColor(196, 196, 192));
    // The shadow is the same disc offset down and right, painted first so the paper covers most of
    // it.
    p.drawEllipse(m_centre + QPointF(0.004 * s, 0.004 * s), m_paper, m_paper);
    QRadialGradient shade(m_centre, m_paper);
    shade.setColorAt(0.0, m_paperColour);
    shade.setColorAt(0.85, m_paperColour);
    // Only the outer 15% of the radius darkens, giving the paper a slight edge.
    shade.setColorAt(1.0, m_paperColour.darker(106));
    p.setBrush(shade);
    p.drawEllipse(m_centre, m_paper, m_paper);

    // Rings: 50 divisions, every fifth one heavier.
    p.setBrush(Qt::NoBrush);
    QColor minor = m_print;
    minor.setAlpha(150);
    // Line widths scale with the image but never drop below 0.6 and 1 pixel.
    const double thin = std::max(0.6, 0.00035 * s);
    const double thick = std::max(1.0, 0.0009 * s);
    // 51 rings with every fifth one heavy give 11 major rings, the ones the 0–10 scale numbers sit
    // on.
    for (int j = 0; j <= 50; ++j) {
        const double r = m_inner + (m_outer - m_inner) * j / 50.0;
        p.setPen(QPen(j % 5 == 0 ? m_print : minor, j % 5 == 0 ? thick : thin));
        p.drawEllipse(m_centre, r, r);
    }
    p.setPen(QPen(m_print, thick));
    p.drawEllipse(m_centre, m_outer + 0.045 * s, m_outer + 0.045 * s);

    p.setPen(QPen(minor, thin));
    for (const QPainterPath &line : m_timeLines[0])
        p.drawPath(line);
    p.setPen(QPen(m_print, thick));
    for (const QPainterPath &line : m_timeLines[1])
        p.drawPath(line);

    // Printing leaves a little blank paper round its letters.
    const QPen halo(m_paperColour, std::max(1.5, 0.005 * s), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Each label is first stroked wide in paper colour, then filled, so the lettering cuts through
    // the rings and lines under it.
    for (const Label &label : m_labels) {
        p.strokePath(label.path, halo);
        p.fillPath(label.path, label.colour);
    }

    // The hub and its hole.
    p.setPen(QPen(m_print, thick));
    p.setBrush(m_paperColour);
    p.drawEllipse(m_centre, 0.016 * s, 0.016 * s);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(52, 52, 50));
    p.drawEllipse(m_centre, 0.007 * s, 0.007 * s);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(90, 90, 96, 200), std::max(1.0, 0.0012 * s), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(m_scribble);

    // Pens are painted last, so the ink lies over all the printing and the pencil notes.
    const double inkWidth = std::max(1.0, 0.0017 * s);
    for (int i = 0; i < m_pens.size(); ++i) {
        p.setPen(QPen(m_inks[i], inkWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(m_pens[i]);
    }
    p.end();
    return img;
}

QImage ChartArt::trace(int pen, int canvas) const
{
    // The canvas is white at 255. Pen coordinates are in front-size pixels, so a canvas smaller
    // than the size crops the trace, and an unknown pen index returns it blank.
    QImage img(std::max(1, canvas), std::max(1, canvas), QImage::Format_Grayscale8);
    img.fill(255);
    if (pen < 0 || pen >= m_pens.size())
        return img;
    QPainter p(&img);
    // With antialiasing off, every pixel is pure black or pure white.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, std::max(1.0, std::round(0.0012 * m_look.size)), Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.drawPolyline(m_pens[pen]);
    p.end();
    return img;
}

QImage ChartArt::prepared(const QImage &front) const
{
    // Pen 0 is redrawn blue, pen 1 red and pen 2 black, at the same width as trace(), over a copy
    // of the given front.
    static const QColor colours[] = {QColor(0, 0, 255), QColor(255, 0, 0), QColor(0, 0, 0)};
    QImage img = front.convertToFormat(QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double width = std::max(1.0, std::round(0.0012 * m_look.size));
    for (int i = 0; i < m_pens.size(); ++i) {
        p.setPen(QPen(colours[i], width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(m_pens[i]);
    }
    p.end();
    return img;
}

QImage ChartArt::back() const
{
    const int b = m_look.backSize;
    // `k` scales front geometry to the back size. The centre's x is reflected; with size 1000,
    // centre x 504 and backSize 500, k = 0.5 and c.x = 500 − 252 = 248.
    const double k = double(b) / m_look.size;
    // Seen from behind, the paper lies mirrored.
    const QPointF c(b - m_centre.x() * k, m_centre.y() * k);
    QImage img(b, b, QImage::Format_RGB32);
    img.fill(QColor(214, 214, 210));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(194, 194, 190));
    // The shadow offset is mirrored to the lower left to match the flipped paper.
    p.drawEllipse(c + QPointF(-0.004 * b, 0.004 * b), m_paper * k, m_paper * k);
    const QColor paper = m_paperColour.lighter(101);
    p.setBrush(paper);
    p.drawEllipse(c, m_paper * k, m_paper * k);

    // The printing of the front shows through faintly.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(paper.darker(104), std::max(0.6, 0.0009 * b)));
    for (int j = 0; j <= 10; ++j) {
        const double r = (m_inner + (m_outer - m_inner) * j / 10.0) * k;
        p.drawEllipse(c, r, r);
    }
    // The hole gets a wide dark edge, so it looks larger than the bare 0.007 radius.
    p.setPen(QPen(QColor(60, 60, 60), std::max(1.0, 0.014 * b)));
    p.setBrush(QColor(52, 52, 50));
    p.drawEllipse(c, 0.007 * b, 0.007 * b);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(m_print, std::max(1.0, 0.0008 * b)));
    p.drawPath(m_backRules);
    p.setPen(Qt::NoPen);
    for (const Label &label : m_backLabels)
        p.fillPath(label.path, label.colour);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(28, 40, 120, 220), std::max(1.0, 0.0016 * b), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(m_backWriting);
    p.end();
    return img;
}
