#include "viewer/frmViewer.h"

#include "ground/ModMain.h"
#include "ground/WindowRefs.h"
#include "ground/Twips.h"
#include "images/ChartExport.h"
#include "tree/ChartFilterModel.h"
#include "tree/ChartTreeModel.h"
#include "tree/ChartTreeAhead.h"
#include "tree/TextFit.h"
#include "viewer/DocumentStatus.h"
#include "viewer/TreeFilterBar.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Places in twips.
constexpr int kClientWidth = 11430;
constexpr int kClientHeight = 6945;
// The tree and the detail panel keep the width of their column; the tree
// takes any height beyond the detail panel's, the image pane all the rest.
constexpr int kLeftColumnWidth = 3915;
constexpr int kDetailHeight = 2115;
constexpr int kDetailOverlap = 15;   // the panel's frame lies over the tree's last line
constexpr int kPaneLeft = 3960;
constexpr int kPaneRightGap = 15;
constexpr int kNotAvailableWidth = 6435;
constexpr int kNotAvailableHeight = 495;

enum LabelStyle { Plain, Boxed, Caption, Heading };

// A gap kept between a value and the caption to its right.
constexpr int kCaptionGap = 2;

// The colour of the "not available" caption: blue 192.
constexpr quint32 kNotAvailableColour = 0x00C00000;

// A sunken panel of plain text for the status bar.
QLabel *newStatusPanel(QStatusBar *bar, const QString &name, const QString &description)
{
    auto *panel = new QLabel(bar);
    panel->setObjectName(name);
    panel->setAccessibleDescription(description);
    panel->setTextFormat(Qt::PlainText);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setContentsMargins(2, 0, 2, 0);
    return panel;
}

} // namespace

frmViewer::frmViewer(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmViewer"));
    setWindowTitle(QStringLiteral("Viewer"));
    setAccessibleName(QStringLiteral("Viewer"));
    // Opens at its planned size; the main window may resize or maximise it.
    resize(Twips::size(kClientWidth, kClientHeight));
    setMinimumSize(Twips::size(kLeftColumnWidth + 2000, kDetailHeight + 1500));

    buildSplitters();
    treTree = new QTreeView(m_treeColumn);
    treTree->setObjectName(QStringLiteral("treTree"));
    treTree->setAccessibleName(QStringLiteral("Charts"));
    m_treeColumn->layout()->addWidget(treTree);
    treTree->setHeaderHidden(true);
    treTree->setUniformRowHeights(true);
    treTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treTree->setSelectionMode(QAbstractItemView::SingleSelection);
    treTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    treTree->setIconSize(QSize(16, 16));
    treTree->setAllColumnsShowFocus(true);
    treTree->header()->setStretchLastSection(false);
    treTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_model = new ChartTreeModel(this);
    treTree->setModel(m_model);
    treTree->viewport()->installEventFilter(this);
    treTree->installEventFilter(this);
    connect(treTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &frmViewer::selectionChanged);
    connect(treTree, &QAbstractItemView::clicked, this, &frmViewer::nodeClicked);

    Frame1 = new QGroupBox(m_leftSplit);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setAccessibleName(QStringLiteral("Chart details"));
    m_leftSplit->addWidget(Frame1);
    m_leftSplit->setStretchFactor(0, 1);
    m_leftSplit->setStretchFactor(1, 0);
    // The panel's places are tight; a small font keeps the values readable in them.
    QFont panelFont = Frame1->font();
    panelFont.setPointSizeF(std::min<qreal>(panelFont.pointSizeF() > 0 ? panelFont.pointSizeF() : 8, 8));
    Frame1->setFont(panelFont);
    buildDetailPanel();

    // The caption lies beneath the image pane and shows through while the pane
    // is hidden.
    lblNotAvailable = new QLabel(QStringLiteral("Image Currently Not Available"), this);
    lblNotAvailable->setObjectName(QStringLiteral("lblNotAvailable"));
    lblNotAvailable->setAccessibleName(lblNotAvailable->text());
    lblNotAvailable->setGeometry(Twips::rect(4740, 2700, 6435, 495));
    QFont notAvailableFont;
    notAvailableFont.setFamilies({QStringLiteral("Garamond"), QStringLiteral("EB Garamond"),
                                  QStringLiteral("serif")});
    notAvailableFont.setStyleHint(QFont::Serif);
    notAvailableFont.setPointSize(24);
    // Where the serif that stands in is wider, step the size down so that the
    // whole caption fits its place.
    while (notAvailableFont.pointSize() > 12
           && QFontMetrics(notAvailableFont).horizontalAdvance(lblNotAvailable->text())
               > lblNotAvailable->width()) {
        notAvailableFont.setPointSize(notAvailableFont.pointSize() - 1);
    }
    lblNotAvailable->setFont(notAvailableFont);
    QPalette notAvailablePalette = lblNotAvailable->palette();
    notAvailablePalette.setColor(QPalette::WindowText, Twips::color(kNotAvailableColour));
    lblNotAvailable->setPalette(notAvailablePalette);

    // The panes name themselves after what they show.
    ldLead[0] = new ImagePane(this);
    ldLead[0]->setObjectName(QStringLiteral("ldLead0"));
    ldLead[0]->setGeometry(Twips::rect(3960, 0, 7455, 6735));
    ldLead[1] = new ImagePane(this);
    ldLead[1]->setObjectName(QStringLiteral("ldLead1"));
    ldLead[1]->setGeometry(Twips::rect(4980, 3300, 1215, 735));
    ldLead[1]->hide();
    m_doc = new ChartDocument(this);
    ldLead[0]->observe(m_doc);
    connectDocument();
    for (int i = 0; i < 2; ++i) {
        ldLead[size_t(i)]->setImageCache(&m_doc->cache());
        connect(ldLead[size_t(i)], &ImagePane::viewPositionChanged, this, [this, i] { ldLead_ViewChanged(i); });
    }
    // The user's own zooms on the pane (Ctrl+wheel, double-click) are the
    // viewer's zoom from then on, as the zoom commands' are.
    connect(ldLead[0], &ImagePane::zoomChanged, this, [this] { ldLead_ViewChanged(0); });
    connect(ldLead[0], &ImagePane::actualSizeOrFitToggled, this, [this] { ldLead_ViewChanged(0); });

    buildStatusBar();
    addPaneKeys();
    new DocumentStatus(m_doc, ldLead[0], stbMode, stbZoom, stbImageSize, this);
    connect(this, &frmViewer::chartDetailShown, this, &frmViewer::showChartPosition);
    layoutControls();

    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &frmViewer::updateClock);
    updateClock();
    m_clock->start();
}

frmViewer::~frmViewer() { setBusy(false); }

// The tree (with the find box above it) and the detail panel share the left
// column, the image pane has the rest; splitters between them let the user
// widen the tree or the panel. The pane itself lies over an empty place in the
// splitter, so that hiding it leaves the place (and shows what lies beneath).
void frmViewer::buildSplitters()
{
    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setObjectName(QStringLiteral("splViewer"));
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(std::max(1, Twips::x(kPaneLeft - kLeftColumnWidth)));
    m_leftSplit = new QSplitter(Qt::Vertical, m_split);
    m_leftSplit->setObjectName(QStringLiteral("splTreePanel"));
    m_leftSplit->setChildrenCollapsible(false);
    m_leftSplit->setHandleWidth(m_split->handleWidth());
    m_treeColumn = new QWidget(m_leftSplit);
    m_treeColumn->setObjectName(QStringLiteral("treeColumn"));
    auto *column = new QVBoxLayout(m_treeColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_leftSplit->addWidget(m_treeColumn);
    m_paneSlot = new QWidget(m_split);
    m_paneSlot->setObjectName(QStringLiteral("paneSlot"));
    m_paneSlot->installEventFilter(this);
    m_split->addWidget(m_leftSplit);
    m_split->addWidget(m_paneSlot);
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
}

// The chart's place within its group, under the lowest sort key: "chart 3 of 12".
void frmViewer::showChartPosition(int row)
{
    const ChartTree &tree = m_model->tree();
    const int leaf = tree.isEmpty() || !m_charts ? -1 : tree.nodeCount() - m_charts->count() + row;
    const int group = leaf < 0 ? -1 : tree.parent(tree.parent(leaf));
    const ChartTreeRows::Span span = ChartTreeRows::rowsUnder(tree, group);
    stbPosition->setText(span.last < span.first
                             ? QString()
                             : QStringLiteral("chart %1 of %2").arg(row - span.first + 1).arg(span.last - span.first + 1));
    stbPosition->setVisible(!stbPosition->text().isEmpty());
}

// The size of the image on show, in its own pixels.
// Browsing keys while the image pane has the focus: + = and - zoom, Space and
// Backspace step, Home and End go to the first and last chart, F11 shows the
// window full screen and Escape leaves it. The arrows scroll the pane.
bool frmViewer::paneKey(const QKeyEvent &key)
{
    if (key.modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (key.key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        if (!m_doc->fileShown().isEmpty())
            zoomIn();
        return true;
    case Qt::Key_Minus:
        if (!m_doc->fileShown().isEmpty())
            zoomOut();
        return true;
    case Qt::Key_Space:
        showNextChart();
        return true;
    case Qt::Key_Backspace:
        showPreviousChart();
        return true;
    case Qt::Key_Home:
        stepChart(+1, -1);
        return true;
    case Qt::Key_End:
        stepChart(-1, m_model->tree().nodeCount());
        return true;
    case Qt::Key_F11:
        window()->setWindowState(window()->windowState() ^ Qt::WindowFullScreen);
        return true;
    case Qt::Key_Escape:
        if (!window()->isFullScreen())
            return false;
        window()->setWindowState(window()->windowState() & ~Qt::WindowFullScreen);
        return true;
    default:
        return false;
    }
}

void frmViewer::addPaneKeys()
{
    ldLead[0]->setFocusPolicy(Qt::StrongFocus);
    ldLead[0]->installEventFilter(this);
}

// The status bar lies below the tree, the detail panel and the image pane
// (layoutControls docks it along the bottom).
void frmViewer::buildStatusBar()
{
    stbStatus = new QStatusBar(this);
    stbStatus->setObjectName(QStringLiteral("stbStatus"));
    stbStatus->setAccessibleName(QStringLiteral("Status"));
    stbStatus->setSizeGripEnabled(false);
    // The panels read out as what they show; the description says what that is.
    const QString panelNames[3] = {QStringLiteral("Image file name"), QStringLiteral("Image file"),
                                   QStringLiteral("Time of day")};
    for (int i = 0; i < 3; ++i)  // plain text: a path is shown as written
        stbPanels[size_t(i)] = newStatusPanel(stbStatus, QStringLiteral("stbPanel%1").arg(i + 1), panelNames[i]);
    stbPanels[0]->setText(QStringLiteral("Filename :"));
    stbPanels[1]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stbStatus->addWidget(stbPanels[0]);
    stbStatus->addWidget(stbPanels[1], 1);
    stbStatus->addPermanentWidget(stbPanels[2]);
    // The mode with the file on show, and the zoom, before the clock.
    stbMode = newStatusPanel(stbStatus, QStringLiteral("stbMode"), QStringLiteral("Image on show"));
    stbZoom = newStatusPanel(stbStatus, QStringLiteral("stbZoom"), QStringLiteral("Zoom"));
    stbStatus->insertPermanentWidget(2, stbMode);
    stbStatus->insertPermanentWidget(3, stbZoom);
    // The chart's place in its group and the image's size, before the mode;
    // shown only while they apply.
    stbPosition = newStatusPanel(stbStatus, QStringLiteral("stbPosition"), QStringLiteral("Chart in its group"));
    stbImageSize = newStatusPanel(stbStatus, QStringLiteral("stbImageSize"), QStringLiteral("Image size"));
    stbPosition->hide();
    stbImageSize->hide();
    stbStatus->insertPermanentWidget(2, stbPosition);
    stbStatus->insertPermanentWidget(3, stbImageSize);
}

QSize frmViewer::sizeHint() const { return Twips::size(kClientWidth, kClientHeight); }

void frmViewer::placeLabel(QLabel *label, int left, int top, int width, int height, int style)
{
    label->setGeometry(Twips::rect(left, top, width, height));
    switch (style) {
    case Boxed:
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setLineWidth(1);
        label->setAlignment(Qt::AlignCenter);
        break;
    case Caption: {
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A caption ends where its place ends; a font wider than planned makes
        // it start further left rather than lose its first letters.
        const QRect place = label->geometry();
        const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 2;
        if (needed > place.width())
            label->setGeometry(place.right() + 1 - needed, place.top(), needed, place.height());
        break;
    }
    case Heading:
        label->setAlignment(Qt::AlignCenter);
        break;
    default:
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        break;
    }
}

QLabel *frmViewer::addCaption(const char *name, int left, int top, int width, int height, const QString &caption)
{
    QLabel *label = new QLabel(caption, Frame1);
    label->setObjectName(QLatin1String(name));
    label->setAccessibleName(caption);
    placeLabel(label, left, top, width, height, Caption);
    return label;
}

ValueLabel *frmViewer::addValue(const char *name, const QString &what, int left, int top, int width, int height,
                                int style, int kind)
{
    ValueLabel *label = new ValueLabel(what, ValueLabel::Kind(kind), Frame1);
    label->setObjectName(QLatin1String(name));
    placeLabel(label, left, top, width, height, style);
    return label;
}

void frmViewer::buildDetailPanel()
{
    const int T = ValueLabel::Text, N = ValueLabel::Number;
    // Line 1
    lblClientID = addValue("lblClientID", QStringLiteral("Client ID"), 240, 180, 885, 195, Plain, T);
    addCaption("lblLSDLabel", 1200, 180, 555, 195, QStringLiteral("LSD:"));
    lblLSD = addValue("lblLSD", QStringLiteral("LSD"), 1800, 180, 2025, 255, Boxed, T);
    // Lines 2 and 3
    lblFieldName = addValue("lblFieldName", QStringLiteral("Field name"), 240, 480, 1755, 195, Plain, T);
    lblDesc = addValue("lblDesc", QStringLiteral("Description"), 240, 660, 2235, 195, Plain, T);
    QLabel *orif = addCaption("lblOrifCaption", 2040, 660, 495, 195, QStringLiteral("Orif:"));
    lblOrificeSize = addValue("lblOrificeSize", QStringLiteral("Orifice size"), 2580, 660, 825, 255, Boxed, N);
    lblOrificeUnit = addValue("lblOrificeUnit", QStringLiteral("Orifice unit"), 3420, 660, 405, 255, Boxed, T);
    // Line 4
    addCaption("lblOnCaption", 180, 900, 315, 195, QStringLiteral("ON:"));
    lblTimeOn = addValue("lblTimeOn", QStringLiteral("Time on"), 540, 900, 525, 255, Boxed, T);
    addCaption("lblChtCaption", 960, 900, 495, 195, QStringLiteral("Cht:"));
    lblChartNo = addValue("lblChartNo", QStringLiteral("Chart number"), 1500, 900, 525, 255, Boxed, N);
    addCaption("lblLineCaption", 2040, 900, 495, 195, QStringLiteral("Line:"));
    lblLineSize = addValue("lblLineSize", QStringLiteral("Line size"), 2580, 900, 825, 255, Boxed, N);
    lblLineUnit = addValue("lblLineUnit", QStringLiteral("Line unit"), 3420, 900, 405, 255, Boxed, T);
    // Line 5: headings over the values of line 6
    addCaption("lblTmpCaption", 480, 1260, 375, 195, QStringLiteral("Tmp"));
    addCaption("lblHoursCaption", 1260, 1260, 495, 195, QStringLiteral("Hours"));
    addCaption("lblIRCaption", 2040, 1260, 255, 195, QStringLiteral("IR"));
    lblStatUnit = addValue("lblStatUnit", QStringLiteral("Static pressure unit"), 2520, 1260, 675, 195, Heading, T);
    lblDiffUnit = addValue("lblDiffUnit", QStringLiteral("Differential pressure unit"), 3180, 1260, 675, 195,
                           Heading, T);
    // Line 6
    lblTemp = addValue("lblTemp", QStringLiteral("Temperature"), 120, 1500, 735, 255, Boxed, N);
    lblTempUnit = addValue("lblTempUnit", QStringLiteral("Temperature unit"), 840, 1500, 375, 255, Boxed, T);
    lblHours = addValue("lblHours", QStringLiteral("Flow hours"), 1200, 1500, 705, 255, Boxed, T);
    lblIR = addValue("lblIR", QStringLiteral("Integration count"), 1920, 1500, 585, 255, Boxed, N);
    lblStat = addValue("lblStat", QStringLiteral("Static pressure"), 2520, 1500, 675, 255, Boxed, N);
    lblDiff = addValue("lblDiff", QStringLiteral("Differential pressure"), 3180, 1500, 645, 255, Boxed, N);
    // Line 7
    addCaption("lblVolCaption", 840, 1800, 1455, 195, QStringLiteral("Total Volume :"));
    lblVol = addValue("lblVol", QStringLiteral("Total volume"), 2340, 1800, 885, 255, Boxed, N);
    lblVolUnit = addValue("lblVolUnit", QStringLiteral("Volume unit"), 3240, 1800, 585, 255, Boxed, T);

    // The description's place reaches under the "Orif:" caption; it ends before it.
    const QRect desc = lblDesc->geometry();
    lblDesc->setGeometry(desc.left(), desc.top(), std::max(0, orif->x() - kCaptionGap - desc.left()), desc.height());
}

// The planned places at the planned size: the left column keeps its width and
// the detail panel its height, the image pane takes the rest, until the user
// moves a splitter (or its state is restored); from then on the splitters keep
// what the user chose.
void frmViewer::layoutControls()
{
    // Docked along the bottom of the client area.
    const int statusHeight = std::max(Twips::y(210), stbStatus->sizeHint().height());
    const int bottom = height() - statusHeight;
    stbStatus->setGeometry(0, bottom, width(), statusHeight);
    m_split->setGeometry(0, 0, std::max(0, width() - Twips::x(kPaneRightGap)), bottom);

    const bool planned = m_plannedSizes.empty()
                         || (m_split->sizes() == m_plannedSizes[0] && m_leftSplit->sizes() == m_plannedSizes[1]);
    if (planned) {
        const int columnWidth = Twips::x(kLeftColumnWidth);
        const int detailHeight = Twips::y(kDetailHeight);
        m_split->setSizes({columnWidth, std::max(1, m_split->width() - columnWidth - m_split->handleWidth())});
        m_leftSplit->setSizes({std::max(1, bottom - detailHeight - m_leftSplit->handleWidth()), detailHeight});
        m_plannedSizes = {m_split->sizes(), m_leftSplit->sizes()};
    }
    placePane();
}

// The pane and the "not available" caption beneath it cover the pane's place.
void frmViewer::placePane()
{
    const QRect pane(m_paneSlot->mapTo(this, QPoint(0, 0)), m_paneSlot->size());
    ldLead[0]->setGeometry(pane);
    QRect label(0, 0, Twips::x(kNotAvailableWidth), Twips::y(kNotAvailableHeight));
    label.moveCenter(pane.center());
    lblNotAvailable->setGeometry(label);
}

void frmViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void frmViewer::setPrpFormAction(const QString &value)
{
    if (value.toUpper() == QLatin1String("INITIALIZE"))
        m_Initialize();
    m_formAction = value;
}

void frmViewer::Form_Load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    setPrpFormAction(QStringLiteral("INITIALIZE"));
    m_dataFolder = m_month->dataFolder;
    m_imagesFolder = m_month->imagesFolder;
    ModMain::gstrImagesFolder = m_imagesFolder;
    const QString month = monthName();
    setWindowTitle(month.isEmpty() ? QStringLiteral("Viewer") : QStringLiteral("Viewer - ") + TextFit::capLength(month));
    reportImageState();
}

QString frmViewer::monthName() const { return m_month ? m_month->name : QString(); }

void frmViewer::m_Initialize()
{
    ModMain::gfrmViewer = this;
    if (!m_month)
        m_month = std::make_shared<const Month>(Month::make(nullptr, {}, QString(), QString()));
    m_charts = m_month->table;
    m_BuildTree(m_month->keyCount);
}

void frmViewer::m_BuildTree(int keyCount)
{
    m_model->setTree(ChartTreeAhead::take(m_charts, keyCount));
    if (m_model->tree().rootExpanded())
        treTree->expand(m_model->rootIndex());
}

void frmViewer::showEvent(QShowEvent *event)
{
    Form_Load();
    QWidget::showEvent(event);
}

void frmViewer::closeEvent(QCloseEvent *event)
{
    m_parentForm.clear();
    event->accept();
    emit unloaded();
}

bool frmViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_paneSlot && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        placePane();
        return false;
    }
    if (watched == ldLead[0] && event->type() == QEvent::KeyPress)
        return paneKey(*static_cast<QKeyEvent *>(event)) || QWidget::eventFilter(watched, event);
    if (watched == treTree->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const QModelIndexList selected = treTree->selectionModel()->selectedIndexes();
            m_selectedAtPress = selected.isEmpty() ? QModelIndex() : selected.first();
            m_mouseDown = true;
            m_selectionMovedByMouse = false;
            break;
        }
        case QEvent::MouseButtonDblClick:
            m_mouseDown = true;
            break;
        case QEvent::MouseButtonRelease:
            // Runs before the view sees the release, so before its click.
            m_mouseDown = false;
            if (m_selectionMovedByMouse) {
                m_selectionMovedByMouse = false;
                m_selectedAtPress = QModelIndex();
                showSelectedNode();
            }
            break;
        default:
            break;
        }
    } else if (watched == treTree && event->type() == QEvent::KeyPress) {
        m_mouseDown = false;  // a release we never saw must not hold the keyboard back
        // The tree opens a node with + (its own) and with = (the same key unshifted).
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Equal && !(key->modifiers() & ~Qt::KeypadModifier)) {
            treTree->expand(treTree->currentIndex());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A node selected with the keyboard runs at once. One selected with the mouse
// runs when the button comes up, once, however many nodes the pointer passed
// on its way. A click on the node that was already selected changes no
// selection, so it runs from the click; each press allows one such run.
void frmViewer::selectionChanged()
{
    if (m_quietSelection)
        return;
    if (m_mouseDown) {
        m_selectionMovedByMouse = true;
        return;
    }
    showSelectedNode();
}

void frmViewer::nodeClicked(const QModelIndex &index)
{
    if (!index.isValid() || index != m_selectedAtPress)
        return;
    m_selectedAtPress = QModelIndex();
    showNode(index);
}

void frmViewer::showSelectedNode()
{
    const QModelIndexList selected = treTree->selectionModel()->selectedIndexes();
    if (!selected.isEmpty())
        showNode(selected.first());
}

// The row is the number in the node's key.
void frmViewer::showNode(const QModelIndex &index)
{
    const int row = ChartTree::rowFromKey(index.data(ChartTreeModel::KeyRole).toString());
    if (row >= 0)
        m_ShowChartDetail(row);
}

QString frmViewer::formatNumber(double value) { return ChartExport::formatNumber(value); }

// Which field each value label of the detail panel shows, from the table of
// chart fields (which also tells how the value reads).
std::span<const frmViewer::PanelField> frmViewer::panelFields()
{
    static const PanelField fields[] = {
        {&frmViewer::lblClientID, &chartField(TextField::ClientID)},
        {&frmViewer::lblFieldName, &chartField(TextField::FieldName)},
        {&frmViewer::lblDesc, &chartField(TextField::Description)},
        {&frmViewer::lblLSD, &chartField(TextField::LSD)},
        {&frmViewer::lblTimeOn, &chartField(TextField::TimeOn)},
        {&frmViewer::lblHours, &chartField(TextField::FlowTime)},
        {&frmViewer::lblOrificeSize, &chartField(NumberField::OrificeSize)},
        {&frmViewer::lblOrificeUnit, &chartField(TextField::OrificeUnit)},
        {&frmViewer::lblLineSize, &chartField(NumberField::LineSize)},
        {&frmViewer::lblLineUnit, &chartField(TextField::LineUnit)},
        {&frmViewer::lblStat, &chartField(NumberField::StatPress)},
        {&frmViewer::lblStatUnit, &chartField(TextField::StatUnit)},
        {&frmViewer::lblDiff, &chartField(NumberField::DiffPress)},
        {&frmViewer::lblDiffUnit, &chartField(TextField::DiffUnit)},
        {&frmViewer::lblChartNo, &chartField(WholeField::ChartNo)},
        {&frmViewer::lblVol, &chartField(NumberField::Volume)},
        {&frmViewer::lblVolUnit, &chartField(TextField::VolUnit)},
        {&frmViewer::lblTemp, &chartField(NumberField::Temperature)},
        {&frmViewer::lblTempUnit, &chartField(TextField::TempUnit)},
        {&frmViewer::lblIR, &chartField(WholeField::IntegCount)},
    };
    return fields;
}

// A field's value of one row as the panel shows it.
QString frmViewer::fieldValue(const ChartTable &table, int row, const ChartField &field)
{
    switch (field.kind) {
    case ChartField::Number:
        return formatNumber(table.number(row, NumberField(field.index)));
    case ChartField::Whole:
        return QString::number(table.whole(row, WholeField(field.index)));
    case ChartField::Text:
    case ChartField::Group:
        break;
    }
    return table.text(row, TextField(field.index));
}

void frmViewer::m_ShowChartDetail(int row)
{
    // Keys come from this viewer's own table, so the row is inside it; refuse
    // anything else rather than read past the end.
    if (!m_charts || row < 0 || row >= m_charts->count())
        return;
    const ChartTable &t = *m_charts;
    for (const PanelField &shown : panelFields())
        (this->*shown.label)->setValue(fieldValue(t, row, *shown.field));

    setCurrentFileName(t.text(row, TextField::FileName));
    if (m_keepView) {
        showInModeOnShow();
    } else {
        mblnNewChart = true;
        m_ButtonClicked(2);
    }
    emit chartDetailShown(row);
}

void frmViewer::setCurrentFileName(const QString &name)
{
    m_curFileName = name;
    m_hasChart = true;
    ModMain::gstrCurFileName = name;
}

// Next or previous chart: the leaves in tree order are the leaf nodes in node
// order, since the tree lists its nodes as it builds them, each after its parent.
// While the find box filters, only the charts it shows count. The view's index
// carries the node number whichever model it belongs to.
bool frmViewer::stepChart(int direction)
{
    const int node = ChartTreeModel::nodeOf(treTree->currentIndex());
    return (node >= 0 || direction > 0) && stepChart(direction, node);
}

// The first chart shown after node (before it, for a negative direction).
bool frmViewer::stepChart(int direction, int node)
{
    const ChartTree &tree = m_model->tree();
    const TreeFilterBar *bar = findChild<TreeFilterBar *>();
    const ChartFilterModel *filter = bar && bar->isFiltering() ? bar->filterModel() : nullptr;
    for (node += direction; node >= 0 && node < tree.nodeCount(); node += direction) {
        if (!tree.isLeaf(node) || (filter && !filter->isShown(node)))
            continue;
        const QModelIndex leaf = filter ? bar->viewIndex(m_model->indexOfNode(node)) : m_model->indexOfNode(node);
        m_quietSelection = true;
        treTree->setCurrentIndex(leaf);
        treTree->scrollTo(leaf);
        m_quietSelection = false;
        showChartKeepingView(tree.firstRow(node));
        return true;
    }
    return false;
}

void frmViewer::showChartKeepingView(int row)
{
    m_keepView = true;
    m_ShowChartDetail(row);
    m_keepView = false;
}

bool frmViewer::showNextChart()
{
    const bool stepped = stepChart(+1);
    if (stepped)
        emit chartStepped(+1);
    return stepped;
}

bool frmViewer::showPreviousChart()
{
    const bool stepped = stepChart(-1);
    if (stepped)
        emit chartStepped(-1);
    return stepped;
}

void frmViewer::updateClock()
{
    const QString now = QLocale().toString(QTime::currentTime(), QLocale::ShortFormat);
    if (stbPanels[2]->text() != now)
        stbPanels[2]->setText(now);
}

// The image display and the zoom are in frmViewerImages.cpp.
