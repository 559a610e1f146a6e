#include "mainwnd/frmToolBar.h"

#include <QSignalBlocker>

#include "ground/ModMain.h"
#include "ground/WindowRefs.h"
#include "ground/Seams.h"
#include "ground/Twips.h"
#include "mainwnd/MainWndPictures.h"
#include "viewer/ImageDisplay.h"
#include "viewer/frmViewer.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>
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
        button->setToolTip(toolTips()[i]);
        button->setAccessibleName(toolTips()[i]);
        button->setGeometry(Twips::rect(kButtonLeft[i], 0, kButtonWidth, kButtonHeight).translated(border, border));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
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
        m_ShowNormalPicture(i);
    ModMain::gfrmToolBar = this;
    return true;
}

bool frmToolBar::viewerIsOpen()
{
    const frmViewer *viewer = ModMain::gfrmViewer.data();
    return viewer && !viewer->isHidden();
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
    if (!action)
        return;
    connect(action, &QAction::changed, this, [this, button] { followAction(button); });
    followAction(button);
}

QAction *frmToolBar::buttonAction(Button button) const
{
    return button >= 0 && button < ButtonCount ? m_actions[size_t(button)].data() : nullptr;
}

void frmToolBar::followAction(Button button)
{
    const QAction *action = m_actions[size_t(button)];
    QAbstractButton *b = cmdToolBar[size_t(button)];
    if (!action || !b)
        return;
    const QSignalBlocker quiet(b);   // following is no toggle by the user
    b->setEnabled(action->isEnabled());
    b->setCheckable(action->isCheckable());
    b->setChecked(action->isChecked());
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
        // Held with the mouse, the button has zoomed already
        // (cmdToolBar_MouseDown); from the keyboard it makes one step.
        if (m_zoomHeldByMouse)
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

void frmToolBar::setPicture(qint16 index, int number)
{
    QAbstractButton *button = cmdToolBar[std::size_t(index)];
    const double scale = Twips::dpiX() / 96.0;
    QSize size = MainWndPictures::toolbarNaturalSize(number) * scale;
    // The larger pictures are drawn smaller to fit the button.
    const QSize room = button->size() - QSize(6, 6);
    if (size.width() > room.width() || size.height() > room.height())
        size.scale(room, Qt::KeepAspectRatio);
    const QPixmap picture = MainWndPictures::render(MainWndPictures::toolbarResource(number), size);
    button->setIcon(QIcon(picture));
    button->setIconSize(size);
    button->setProperty("pictureNumber", number);
}

int frmToolBar::pictureShown(int index) const
{
    if (index < 0 || index > 6)
        return 0;
    return cmdToolBar[std::size_t(index)]->property("pictureNumber").toInt();
}

void frmToolBar::m_ShowHotPicture(qint16 index)
{
    if (index < 0 || index > 6)
        return;
    setPicture(index, kHotPicture[std::size_t(index)]);
}

void frmToolBar::m_ShowNormalPicture(qint16 index)
{
    if (index < 0 || index > 6)
        return;
    setPicture(index, kNormalPicture[std::size_t(index)]);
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

void frmToolBar::cmdToolBar_MouseDown(qint16 index)
{
    if (index != ZoomIn && index != ZoomOut)
        return;
    m_zoomHeldByMouse = true;
    if (activeViewer())
        holdZoom(index);
}

void frmToolBar::cmdToolBar_MouseUp(qint16 index)
{
    m_zoomHeldByMouse = false;   // the click, if any, has run by now
    if (index == ZoomIn)
        mblnZoomInHeld = false;
    else if (index == ZoomOut)
        mblnZoomOutHeld = false;
}

void frmToolBar::holdZoom(qint16 index)
{
    const bool zoomIn = index == ZoomIn;
    const QString direction = zoomIn ? QStringLiteral("UP") : QStringLiteral("DOWN");
    QPointer<frmToolBar> self(this);
    (zoomIn ? mblnZoomInHeld : mblnZoomOutHeld) = true;
    bool lastResult = true;

    // The flags are read afresh after every pass: the release arrives while
    // pending events run, and it may even close the toolbar or the viewer.
    const auto held = [&] { return self && (zoomIn ? mblnZoomInHeld : mblnZoomOutHeld); };
    // The bounds are tested on the zoom of the viewer held on, before each step.
    const auto withinBounds = [&](const frmViewer &viewer) {
        const qint16 zoom = viewer.zoomPercent();
        return zoomIn ? zoom < ImageDisplay::kZoomInBelow : zoom > ImageDisplay::kZoomOutAbove;
    };

    while (held() && lastResult) {
        frmViewer *viewer = activeViewer();
        if (!viewer || !withinBounds(*viewer))
            break;
        QElapsedTimer sinceStep;
        sinceStep.start();
        lastResult = viewer->mbln_Zoom(direction);
        Seams::processEvents();
        // One step per display frame at most: the rest of the frame is spent
        // letting events run, so the image repaints and the release is seen.
        while (held() && mintZoomStepInterval > 0) {
            const qint64 left = mintZoomStepInterval - sinceStep.elapsed();
            if (left <= 0)
                break;
            QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, 2)));
            Seams::processEvents();
        }
    }
}
