// Values from the data file as the viewer shows them: as written, never read as
// markup, and never cut silently (detail panel, status bar, chart tree), and the
// status bar's place below the panes.
#include "support/RecordBuilder.h"
#include "support/TestMonth.h"
#include "support/TestSeams.h"
#include "ground/ModMain.h"
#include "ground/WindowRefs.h"
#include "tree/ChartTreeModel.h"
#include "tree/TextFit.h"
#include "viewer/ValueLabel.h"
#include "viewer/frmViewer.h"

#include <QGroupBox>
#include <QLabel>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextDocument>
#include <QTreeView>
#include <QtTest>

namespace {

// The single character "…" that marks a cut value; tests check endings against it, never against
// three dots.
const QChar kEllipsis(0x2026);

// Parsing through QTextDocument gives what a reader of the rich-text tooltip would see, so
// comparing it with the raw cell shows any markup in the cell was escaped rather than interpreted.
QString plainOf(const QString &richText)
{
    QTextDocument doc;
    doc.setHtml(richText);
    return doc.toPlainText();
}

// The panel's base size of 8 points; fitDecision measures widths against it and expects an elided
// value that may not shrink to stay at 8.0.
QFont panelFont()
{
    QFont f;
    f.setPointSizeF(8);
    return f;
}

int advance(const QFont &font, qreal pointSize, const QString &text)
{
    // Works on a copy, so the caller's font keeps its size.
    QFont f = font;
    f.setPointSizeF(pointSize);
    return QFontMetrics(f).horizontalAdvance(text);
}

// What is shown is the value, or its start followed by "…".
bool isValueOrItsStart(const QString &shown, const QString &value)
{
    if (shown == value)
        return true;
    // Drops the ellipsis and requires the rest to be a prefix of the value: "abcd…" passes for
    // "abcdef", "abce…" does not. A lone "…" also passes, since an empty start is a prefix of
    // anything.
    return shown.endsWith(kEllipsis) && value.startsWith(shown.chopped(1));
}

ChartRecord chart(const QString &fieldName, const QString &description, const QString &fileName)
{
    // Every record shares the group, day, time, LSD, chart number 12, orifice 2.5 and volume 10;
    // only field name, description and file name vary per call.
    return RecordBuilder()
        .group(QStringLiteral("A "))
        .day(QStringLiteral("03/01/2024"))
        .time(QStringLiteral("8:00"))
        .set(TextField::FieldName, fieldName)
        .set(TextField::Description, description)
        .file(fileName)
        .set(TextField::LSD, QStringLiteral("06-01-054"))
        .chartNo(12)
        .set(NumberField::OrificeSize, 2.5)
        .set(NumberField::Volume, 10);
}

} // namespace

class tst_ValueLabel : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void capLength_data();
    void capLength();
    void fitDecision_data();
    void fitDecision();
    void markupCellsShownAsWritten_data();
    void markupCellsShownAsWritten();
    void wideValuesNeverShowAnotherValue_data();
    void wideValuesNeverShowAnotherValue();
    void descriptionEndsBeforeOrifCaption();
    void statusBarLiesBelowPanes();
    void longCellsAreCutEverywhere();

private:
    // Form_Load runs after setMonth so the load sees the charts, and show() gives the widgets real
    // geometry, which the layout tests measure.
    std::unique_ptr<frmViewer> openViewer(const QList<ChartRecord> &charts,
                                          const QString &dataFolder = QStringLiteral("/nonexistent/root/2024-03/"));
    // Made fresh in init and released in cleanup, so nothing recorded carries over between test
    // functions.
    std::unique_ptr<SeamRecorder> m_seams;
};

void tst_ValueLabel::init()
{
    m_seams = std::make_unique<SeamRecorder>();
    // Clears shared state and window references so a viewer from an earlier test leaves nothing
    // behind.
    ModMain::resetState();
    ModMain::resetWindowRefs();
    // A fixed locale keeps number text, and so its width, the same on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void tst_ValueLabel::cleanup()
{
    // Restores the C locale for whatever runs after this test.
    QLocale::setDefault(QLocale::c());
    m_seams.reset();
}

std::unique_ptr<frmViewer> tst_ValueLabel::openViewer(const QList<ChartRecord> &charts, const QString &dataFolder)
{
    auto v = std::make_unique<frmViewer>();
    v->setMonth(TestMonth::of(charts, dataFolder));
    v->Form_Load();
    v->show();
    return v;
}

void tst_ValueLabel::capLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QString() << 5 << QString();
    QTest::newRow("shorter") << "abc" << 5 << "abc";
    QTest::newRow("exactly the length") << "abcde" << 5 << "abcde";
    // Six characters capped at five keep four plus the ellipsis, five in all.
    QTest::newRow("one longer") << "abcdef" << 5 << QStringLiteral("abcd…");
    // The emoji is two UTF-16 units at positions 3 and 4; keeping four units would split it, so
    // only "abc" is kept and the result is four units long.
    QTest::newRow("a character of two units is not split")
        << (QStringLiteral("abc") + QString::fromUcs4(U"\U0001F600") + "xyz") << 5 << QStringLiteral("abc…");
    QTest::newRow("default length") << QString(300, 'm') << TextFit::kMaxShownChars
                                    << QString(TextFit::kMaxShownChars - 1, 'm') + kEllipsis;
}

void tst_ValueLabel::capLength()
{
    QFETCH(QString, text);
    QFETCH(int, maxChars);
    QFETCH(QString, expected);
    QCOMPARE(TextFit::capLength(text, maxChars), expected);
}

// Widths are given as a share of the value's own width at 8 and at 7 points.
void tst_ValueLabel::fitDecision_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("shareOf8pt");
    QTest::addColumn<double>("shareOf7pt");
    QTest::addColumn<bool>("shrink");
    QTest::addColumn<bool>("shrinks");
    QTest::addColumn<bool>("elided");
    QTest::newRow("number that fits") << "12345.67" << 1.0 << 0.0 << true << false << false;
    // A width equal to the 7-point width fails at 8 points but fits once shrunk, so the number
    // shows in full.
    QTest::newRow("number a little too wide shrinks, in full") << "1234567" << 0.0 << 1.0 << true << true
                                                               << false;
    // Only 0.6 of the 7-point width: the test expects shrinking and then elision at the smallest
    // size.
    QTest::newRow("number far too wide: smallest size, then elided") << "12345.67" << 0.0 << 0.6 << true << true
                                                                     << true;
    QTest::newRow("text too wide is elided at its size") << "KESTREL NORTH FIELD" << 0.7 << 0.0 << false
                                                         << false << true;
    QTest::newRow("text that fits") << "KESTREL" << 1.0 << 0.0 << false << false << false;
}

void tst_ValueLabel::fitDecision()
{
    QFETCH(QString, text);
    QFETCH(double, shareOf8pt);
    QFETCH(double, shareOf7pt);
    QFETCH(bool, shrink);
    QFETCH(bool, shrinks);
    QFETCH(bool, elided);
    const QFont font = panelFont();
    // Truncation to int can only make the width smaller, never give the value extra room.
    const int width = int(shareOf8pt * advance(font, 8, text) + shareOf7pt * advance(font, 7, text));
    const TextFit::Fit fit = TextFit::fit(text, font, width, shrink);
    QCOMPARE(fit.elided, elided);
    QCOMPARE(fit.pointSize < 8, shrinks);
    QVERIFY(fit.pointSize >= TextFit::kMinPointSize);
    // An elided value sits at the smallest size if it may shrink, otherwise at the panel's 8
    // points.
    if (elided)
        QCOMPARE(fit.pointSize, shrink ? TextFit::kMinPointSize : 8.0);
    QVERIFY2(isValueOrItsStart(fit.shown, text), qPrintable(fit.shown));
    QCOMPARE(fit.shown == text, !elided);
    // The guarantee the other checks lean on: the shown text, at the chosen size, fits in the
    // width.
    QVERIFY(advance(font, fit.pointSize, fit.shown) <= width);
}

void tst_ValueLabel::markupCellsShownAsWritten_data()
{
    QTest::addColumn<QString>("cell");
    // Each cell is something a rich-text label would act on: a tag, a line break, an image
    // pointing at a local file, entities, and doubled spaces that HTML collapses.
    QTest::newRow("font tag") << "<font color=red>KESTREL</font>";
    QTest::newRow("line break") << "06-01<br>054";
    QTest::newRow("local image") << "<img src=\"/tmp/some/local/file.svg\">";
    QTest::newRow("entity") << "A&amp;B &lt;x&gt;";
    QTest::newRow("bold with spaces") << "<b>a  b</b>";
}

void tst_ValueLabel::markupCellsShownAsWritten()
{
    QFETCH(QString, cell);
    // The file name carries markup as well, so the status bar panel must show it verbatim.
    const QString fileName = QStringLiteral("<b>C7<br>.jpg");
    auto v = openViewer({chart(cell, cell, fileName)});
    v->treTree->expandAll();
    // The last node in the tree is the chart's leaf; selecting it fills the detail labels.
    const QModelIndex leaf = v->treeModel()->indexOfNode(v->treeModel()->tree().nodeCount() - 1);
    v->treTree->setCurrentIndex(leaf);

    for (ValueLabel *label : {v->lblFieldName, v->lblDesc}) {
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // value() keeps the whole cell even when text() is cut.
        QCOMPARE(label->value(), cell);
        QVERIFY2(isValueOrItsStart(label->text(), cell), qPrintable(label->text()));
        QCOMPARE(plainOf(label->toolTip()), cell);
    }
    QCOMPARE(v->lblFieldName->accessibleName(), QStringLiteral("Field name: ") + cell);
    for (QLabel *panel : v->stbPanels)
        QCOMPARE(panel->textFormat(), Qt::PlainText);
    // Status bar panel 1 ends with the file name exactly as written.
    QVERIFY(v->stbPanels[1]->text().endsWith(fileName));

    // A node's tooltip shows the cell as written too.
    ChartRecord grouped = chart(QStringLiteral("F"), QStringLiteral("D"), QStringLiteral("N/A"));
    // strField0 feeds the group node's text, as the checks against tree().text(1) show.
    grouped.strField0 = cell;
    auto w = openViewer({grouped});
    const QModelIndex group = w->treeModel()->index(0, 0, w->treeModel()->rootIndex());
    QCOMPARE(group.data(Qt::DisplayRole).toString(), w->treeModel()->tree().text(1));
    QCOMPARE(plainOf(group.data(Qt::ToolTipRole).toString()), w->treeModel()->tree().text(1));
    // The node text holds the cell only in trimmed form, so the check uses trimmed().
    QVERIFY(w->treeModel()->tree().text(1).contains(cell.trimmed()));
}

void tst_ValueLabel::wideValuesNeverShowAnotherValue_data()
{
    QTest::addColumn<int>("chartNo");
    QTest::addColumn<double>("volume");
    QTest::addColumn<QString>("fieldName");
    QTest::newRow("ordinary") << 12 << 1234.5 << "KESTREL";
    QTest::newRow("wide chart number and volume") << 1234567 << 12345.67 << "KESTREL";
    // The largest int and a value with twelve integer digits, far wider than the labels.
    QTest::newRow("very wide numbers") << 2147483647 << 123456789012.345 << "KESTREL";
    QTest::newRow("long field name") << 1 << 1.0 << QString(400, QLatin1Char('W'));
}

void tst_ValueLabel::wideValuesNeverShowAnotherValue()
{
    QFETCH(int, chartNo);
    QFETCH(double, volume);
    QFETCH(QString, fieldName);
    ChartRecord r = chart(fieldName, QStringLiteral("Meter run"), QStringLiteral("N/A"));
    r.lngChartNo = chartNo;
    r.dblVolume = volume;
    auto v = openViewer({r});
    // Selects the root index before the labels are read.
    v->treTree->setCurrentIndex(v->treeModel()->rootIndex());

    const QString numberText = QString::number(chartNo);
    QCOMPARE(v->lblChartNo->value(), numberText);
    QCOMPARE(v->lblChartNo->accessibleName(), QStringLiteral("Chart number: ") + numberText);
    QCOMPARE(v->lblVol->value(), frmViewer::formatNumber(volume));
    for (ValueLabel *label : {v->lblChartNo, v->lblVol, v->lblFieldName}) {
        QVERIFY2(isValueOrItsStart(label->text(), label->value()), qPrintable(label->text()));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->textWidth());
        // The tooltip holds the capped value, not the possibly shorter text shown in the label.
        QCOMPARE(plainOf(label->toolTip()), TextFit::capLength(label->value()));
        QVERIFY(label->font().pointSizeF() >= TextFit::kMinPointSize);
    }
    // Text keeps its size and is cut with "…"; numbers shrink before they are cut.
    QCOMPARE(v->lblFieldName->font().pointSizeF(), v->Frame1->font().pointSizeF());
    // A chart number cut with "…" must already have shrunk to the smallest size.
    if (v->lblChartNo->text().endsWith(kEllipsis))
        QCOMPARE(v->lblChartNo->font().pointSizeF(), TextFit::kMinPointSize);
}

void tst_ValueLabel::descriptionEndsBeforeOrifCaption()
{
    auto v = openViewer({chart(QStringLiteral("F"), QString(200, QLatin1Char('D')), QStringLiteral("N/A"))});
    v->treTree->setCurrentIndex(v->treeModel()->rootIndex());
    const QLabel *orif = v->Frame1->findChild<QLabel *>(QStringLiteral("lblOrifCaption"));
    QVERIFY(orif);
    // The long description stops short of the orifice caption instead of running under it.
    QVERIFY(v->lblDesc->geometry().right() < orif->geometry().left());
    QVERIFY(v->lblDesc->text().endsWith(kEllipsis));
}

void tst_ValueLabel::statusBarLiesBelowPanes()
{
    auto v = openViewer({chart(QStringLiteral("F"), QStringLiteral("D"), QStringLiteral("N/A"))});
    const QRect status = v->stbStatus->geometry();
    for (const QWidget *w : {static_cast<QWidget *>(v->treTree), static_cast<QWidget *>(v->Frame1),
                             static_cast<QWidget *>(v->ldLead[0])}) {
        QVERIFY2(!w->geometry().intersects(status), qPrintable(w->objectName()));
        QVERIFY(w->geometry().bottom() < status.top());
    }
    // The status bar spans the window's full width at its bottom edge, and is not squashed below
    // its size hint.
    QCOMPARE(status.bottom(), v->height() - 1);
    QCOMPARE(status.width(), v->width());
    QVERIFY(status.height() >= v->stbStatus->sizeHint().height());
    // The pane's horizontal scroll bar lies whole inside the window, above the status bar.
    const QScrollBar *bar = v->ldLead[0]->horizontalScrollBar();
    // The bar's geometry is relative to its parent, so its origin is mapped into window
    // coordinates first.
    const QRect barInWindow(bar->mapTo(v.get(), QPoint(0, 0)), bar->size());
    QVERIFY(barInWindow.bottom() < status.top());
}

// A long cell is cut before any place lays it out: the tree node and its
// tooltip, the labels' tooltips and accessible names, the status bar's file
// name and the window title. The labels keep the whole value.
void tst_ValueLabel::longCellsAreCutEverywhere()
{
    // Two million characters, also placed in the data folder so the window title has a huge path
    // to cut.
    const QString huge(2 * 1024 * 1024, QLatin1Char('7'));
    ChartRecord r = chart(huge, huge, huge + QStringLiteral(".jpg"));
    r.strField0 = huge;
    auto v = openViewer({r}, QStringLiteral("/data/") + huge + QLatin1Char('/'));
    const ChartTreeModel &model = *v->treeModel();
    const QModelIndex group = model.index(0, 0, model.rootIndex());
    const QString full = model.tree().text(model.nodeOf(group));
    QVERIFY(full.size() > TextFit::kMaxShownChars);
    const QString shown = group.data(Qt::DisplayRole).toString();
    // The node's display text is exactly the cap long, ending in the ellipsis.
    QCOMPARE(shown.size(), TextFit::kMaxShownChars);
    QVERIFY(isValueOrItsStart(shown, full));
    QCOMPARE(plainOf(group.data(Qt::ToolTipRole).toString()), shown);

    v->treTree->expandAll();
    v->treTree->setCurrentIndex(model.indexOfNode(model.tree().nodeCount() - 1));
    const int bound = TextFit::kMaxShownChars;
    for (ValueLabel *label : {v->lblFieldName, v->lblDesc}) {
        QCOMPARE(label->value(), huge);
        QCOMPARE(plainOf(label->toolTip()).size(), bound);
        // The accessible name is bounded by the label's description, a two-character separator and
        // the capped value.
        QVERIFY(label->accessibleName().size() <= label->accessibleDescription().size() + 2 + bound);
    }
    QVERIFY(!v->stbPanels[1]->text().isEmpty());
    QVERIFY(v->stbPanels[1]->text().size() <= bound);
    // The title is at most "Viewer - " plus the cap, and ends in "…" because the huge path was
    // cut.
    QVERIFY(v->windowTitle().size() <= int(qstrlen("Viewer - ")) + bound);
    QVERIFY(v->windowTitle().endsWith(QChar(0x2026)));
}

// QTEST_MAIN rather than the guiless form, since this test builds and shows widgets.
QTEST_MAIN(tst_ValueLabel)
#include "tst_valuelabel.moc"
