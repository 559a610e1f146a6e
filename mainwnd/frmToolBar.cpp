#include "mainwnd/frmToolBar.h"

#include <QSignalBlocker>

#include "ground/ModMain.h"
#include "ground/WindowRefs.h"
#include "ground/Twips.h"
#include "mainwnd/MainWndPictures.h"
#include "images/ImageDisplay.h"
#include "viewer/frmViewer.h"

#include <QAction>
#include <QActionEvent>
#include <QMouseEvent>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <algorithm>

// ---------------------------------------------------------------------------
// ToolBarButton

ToolBarButton::ToolBarButton(qint16 index, QWidget *parent) : QToolButton(parent), m_index(index)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
}

void ToolBarButton::mousePressEvent(QMouseEvent *event)
{
    // The button takes the press first (it shows itself pressed and grabs the
    // mouse), then the toolbar hears of it; a held zoom button loops in there.
    const Qt::MouseButton button = event->button();
    QToolButton::mousePressEvent(event);
    event->accept();
    emit mouseDown(m_index, button);
}

bool ToolBarButton::event(QEvent *event)
{
    // A disabled button swallows mouse moves; to the user it is part of the
    // toolbar's surface then, so the move is passed on as one over the surface.
    if (event->type() == QEvent::MouseMove && !isEnabled()) {
        emit mouseMovedWhileDisabled();
        return true;
    }
    return QToolButton::event(event);
}

void ToolBarButton::mouseMoveEvent(QMouseEvent *event)
{
    QToolButton::mouseMoveEvent(event);
    // A move without a held button is ignored by the base class and would reach
    // the toolbar's surface as well, taking the highlight away again.
    event->accept();
    emit mouseMoved(m_index);
}

void ToolBarButton::mouseReleaseEvent(QMouseEvent *event)
{
    const Qt::MouseButton button = event->button();
    QToolButton::mouseReleaseEvent(event);
    emit mouseUp(m_index, button);
}

void ToolBarButton::setLook(const QIcon &icon, QSize normalSize, QSize hotSize, const QString &toolTip)
{
    m_icon = icon;
    m_normalSize = normalSize;
    m_hotSize = hotSize;
    m_toolTip = toolTip;
    applyLook();
}

void ToolBarButton::applyLook()
{
    setIcon(m_icon);
    setIconSize(m_hot ? m_hotSize : m_normalSize);
    setToolTip(m_toolTip);
}

void ToolBarButton::follow(QAction *action)
{
    setDefaultAction(action);
    applyLook();
}

void ToolBarButton::setHot(bool hot)
{
    if (m_hot == hot)
        return;
    m_hot = hot;
    setIconSize(m_hot ? m_hotSize : m_normalSize);
    update();
}

void ToolBarButton::actionEvent(QActionEvent *event)
{
    // The default action brings its state, and its own icon and tooltip too:
    // the button keeps its picture and tooltip. Following the action is no
    // toggle by the user.
    const QSignalBlocker quiet(this);
    QToolButton::actionEvent(event);
    if (event->type() == QEvent::ActionChanged)
        applyLook();
}

void ToolBarButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    if (m_hot && isEnabled())
        option.icon = QIcon(m_icon.pixmap(m_hotSize, devicePixelRatioF(), QIcon::Active));
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

// ---------------------------------------------------------------------------
// frmToolBar

namespace {
QPointer<frmToolBar> &theInstance()
{
    static QPointer<frmToolBar> instance;
    return instance;
}
} // namespace

const std::array<QString, 7> &frmToolBar::toolTips()
{
    static const std::array<QString, 7> tips{
        QStringLiteral("Open New Data File"),        QStringLiteral("Open Viewer"),
        QStringLiteral("Show Original Image"),       QStringLiteral("Show Differential Overlay"),
        QStringLiteral("Show Back of Image"),        QStringLiteral("Zoom Into Image"),
        QStringLiteral("Zoom Out of Image"),
    };
    return tips;
}

frmToolBar *frmToolBar::defaultInstance(QWidget *parent)
{
    QPointer<frmToolBar> &instance = theInstance();
    if (!instance)
        instance = new frmToolBar(parent);
    return instance;
}

frmToolBar::frmToolBar(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("frmToolBar"));
    setAccessibleName(QStringLiteral("Toolbar"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setMouseTracking(true);
    setAutoFillBackground(true);
    const int border = frameWidth();
    setFixedHeight(Twips::y(kClientHeight) + 2 * border);

    for (qint16 i = 0; i < 7; ++i) {
        auto *button = new ToolBarButton(i, this);
        button->setObjectName(QStringLiteral("cmdToolBar%1").arg(i));
        button->setAccessibleName(toolTips()[i]);
        button->setGeometry(Twips::rect(kButtonLeft[i], 0, kButtonWidth, kButtonHeight).translated(border, border));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        if (i == ZoomIn || i == ZoomOut) {
            // Held, a zoom button steps once a frame.
            button->setAutoRepeat(true);
            button->setAutoRepeatDelay(mintZoomStepInterval);
            button->setAutoRepeatInterval(mintZoomStepInterval);
        }
        connect(button, &QAbstractButton::clicked, this, [this, i] { cmdToolBar_Click(i); });
        // A screen reader's "toggle" sets the state without a click: run the
        // command, and let its action decide the state again.
        connect(button, &QAbstractButton::toggled, this, [this, i] {
            cmdToolBar_Click(i);
            followAction(Button(i));
        });
        connect(button, &ToolBarButton::mouseDown, this, [this](qint16 index) { cmdToolBar_MouseDown(index); });
        connect(button, &ToolBarButton::mouseMoved, this, [this](qint16 index) { cmdToolBar_MouseMove(index); });
        connect(button, &ToolBarButton::mouseUp, this, [this](qint16 index) { cmdToolBar_MouseUp(index); });
        connect(button, &ToolBarButton::mouseMovedWhileDisabled, this, &frmToolBar::Form_MouseMove);
        cmdToolBar[std::size_t(i)] = button;
    }
    // Load.
    setFormAction(QStringLiteral("INITIALIZE"));
}

frmToolBar::~frmToolBar() = default;

void frmToolBar::setPrpParentForm(QWidget *form) { mfrmParent = form; }

void frmToolBar::setFormAction(const QString &value)
{
    if (value.toUpper() == QLatin1String("INITIALIZE"))
        mbln_InitButtons();
    mstrFormAction = value;
}

bool frmToolBar::mbln_InitButtons()
{
    for (qint16 i = 0; i < 7; ++i)
        setPictures(i);
    ModMain::gfrmToolBar = this;
    return true;
}

void frmToolBar::setActiveViewer(frmViewer *viewer)
{
    m_activeViewer = viewer;
    m_viewerNamed = true;
}

frmViewer *frmToolBar::activeViewer() const
{
    frmViewer *viewer = m_viewerNamed ? m_activeViewer.data() : ModMain::gfrmViewer.data();
    return viewer && !viewer->isHidden() ? viewer : nullptr;
}

void frmToolBar::setButtonAction(Button button, QAction *action)
{
    if (button < ShowFront || button >= ButtonCount)
        return;
    if (m_actions[size_t(button)])
        disconnect(m_actions[size_t(button)], nullptr, this, nullptr);
    m_actions[size_t(button)] = action;
    const QSignalBlocker quiet(cmdToolBar[size_t(button)]);   // following is no toggle by the user
    this->button(button)->follow(action);
}

ToolBarButton *frmToolBar::button(qint16 index) const
{
    return static_cast<ToolBarButton *>(cmdToolBar[size_t(index)]);
}

QAction *frmToolBar::buttonAction(Button button) const
{
    return button >= 0 && button < ButtonCount ? m_actions[size_t(button)].data() : nullptr;
}

// Puts the button back to its action's state after a toggle that was not the
// action's doing (a screen reader's, or a click's).
void frmToolBar::followAction(Button button)
{
    QAction *action = m_actions[size_t(button)];
    if (!action)
        return;
    const QSignalBlocker quiet(cmdToolBar[size_t(button)]);
    this->button(button)->follow(action);
}

void frmToolBar::cmdToolBar_Click(qint16 index)
{
    switch (index) {
    case NewDataFile:
        emit newDataLocationRequested();
        break;
    case OpenViewer:
        emit openViewerRequested();
        break;
    case ShowFront:
    case ShowOverlay:
    case ShowBack:
        if (QAction *action = m_actions[size_t(index)])
            action->trigger();
        else if (frmViewer *viewer = activeViewer())
            viewer->m_ButtonClicked(index);
        break;
    case ZoomIn:
    case ZoomOut:
        // A click while the button is still down is its auto-repeat: one more
        // step. Held with the mouse, the button has zoomed already
        // (cmdToolBar_MouseDown) and its release runs nothing more; from the
        // keyboard it makes one step.
        if (cmdToolBar[size_t(index)]->isDown())
            zoomStep(index);
        else if (m_zoomHeldByMouse)
            m_zoomHeldByMouse = false;
        else if (QAction *action = m_actions[size_t(index)])
            action->trigger();
        break;
    default:
        break;
    }
    // A click leaves a checkable button as its command says, not toggled.
    if (index >= ShowFront && index < ButtonCount)
        followAction(Button(index));
}

void frmToolBar::m_DisableButtons()
{
    setWizardButtonsEnabled(false);
    emit wizardButtonsDisabled();
}

void frmToolBar::setWizardButtonsEnabled(bool enabled)
{
    cmdToolBar[NewDataFile]->setEnabled(enabled);
    cmdToolBar[OpenViewer]->setEnabled(enabled);
}

// The button's picture: its normal and highlighted pictures in one icon.
void frmToolBar::setPictures(qint16 index)
{
    ToolBarButton *b = button(index);
    const double scale = Twips::dpiX() / 96.0;
    // The larger pictures are drawn smaller to fit the button.
    const QSize room = b->size() - QSize(6, 6);
    const auto sizeOf = [&](int number) {
        QSize size = MainWndPictures::toolbarNaturalSize(number) * scale;
        if (size.width() > room.width() || size.height() > room.height())
            size.scale(room, Qt::KeepAspectRatio);
        return size;
    };
    const int normal = kNormalPicture[std::size_t(index)];
    const int hot = kHotPicture[std::size_t(index)];
    const QSize normalSize = sizeOf(normal), hotSize = sizeOf(hot);
    QIcon icon;
    icon.addPixmap(MainWndPictures::render(MainWndPictures::toolbarResource(normal), normalSize), QIcon::Normal);
    icon.addPixmap(MainWndPictures::render(MainWndPictures::toolbarResource(hot), hotSize), QIcon::Active);
    b->setLook(icon, normalSize, hotSize, toolTips()[std::size_t(index)]);
}

int frmToolBar::pictureShown(int index) const
{
    if (index < 0 || index > 6)
        return 0;
    return button(qint16(index))->isHot() ? kHotPicture[std::size_t(index)] : kNormalPicture[std::size_t(index)];
}

void frmToolBar::m_ShowHotPicture(qint16 index)
{
    if (index < 0 || index > 6)
        return;
    button(index)->setHot(true);
}

void frmToolBar::m_ShowNormalPicture(qint16 index)
{
    if (index < 0 || index > 6)
        return;
    button(index)->setHot(false);
}

void frmToolBar::cmdToolBar_MouseMove(qint16 index)
{
    m_ShowHotPicture(index);
    if (mintHotButton != index)
        m_ShowNormalPicture(mintHotButton);
    mintHotButton = index;
}

void frmToolBar::Form_MouseMove()
{
    if (mintHotButton != -1) {
        m_ShowNormalPicture(mintHotButton);
        mintHotButton = -1;
    }
}

void frmToolBar::mouseMoveEvent(QMouseEvent *event)
{
    QFrame::mouseMoveEvent(event);
    Form_MouseMove();
}

void frmToolBar::setZoomStepInterval(int milliseconds)
{
    mintZoomStepInterval = std::max(milliseconds, 0);
    for (const qint16 i : {qint16(ZoomIn), qint16(ZoomOut)}) {
        cmdToolBar[size_t(i)]->setAutoRepeatDelay(mintZoomStepInterval);
        cmdToolBar[size_t(i)]->setAutoRepeatInterval(mintZoomStepInterval);
    }
}

void frmToolBar::cmdToolBar_MouseDown(qint16 index)
{
    if (index != ZoomIn && index != ZoomOut)
        return;
    m_zoomHeldByMouse = true;
    if (!activeViewer()) {
        cmdToolBar[size_t(index)]->setDown(false);   // no viewer: no repeat either
        return;
    }
    (index == ZoomIn ? mblnZoomInHeld : mblnZoomOutHeld) = true;
    zoomStep(index);
}

void frmToolBar::cmdToolBar_MouseUp(qint16 index)
{
    m_zoomHeldByMouse = false;   // the click, if any, has run by now
    if (index == ZoomIn)
        mblnZoomInHeld = false;
    else if (index == ZoomOut)
        mblnZoomOutHeld = false;
}

// One step of a held zoom button, on the viewer held on. The bounds are tested
// on its zoom before the step; at a bound, with no viewer left, or when the
// step fails, the button stops repeating (it stays held until released).
void frmToolBar::zoomStep(qint16 index)
{
    const bool zoomIn = index == ZoomIn;
    frmViewer *viewer = activeViewer();
    const auto withinBounds = [&](const frmViewer &v) {
        const qint16 zoom = v.zoomPercent();
        return zoomIn ? zoom < ImageDisplay::kZoomInBelow : zoom > ImageDisplay::kZoomOutAbove;
    };
    if (!viewer || !withinBounds(*viewer)
        || !viewer->mbln_Zoom(zoomIn ? QStringLiteral("UP") : QStringLiteral("DOWN"))) {
        if (cmdToolBar[size_t(index)])
            cmdToolBar[size_t(index)]->setDown(false);
    }
}
