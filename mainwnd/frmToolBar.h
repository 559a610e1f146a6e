#pragma once
// The toolbar: a strip of seven picture buttons at the top of the main window.
// It starts the "New Data Location" flow, opens the viewer, switches the viewer's
// image between front, overlay and back, and zooms while a zoom button is held.
// Each button shows a normal picture and a highlighted one while the mouse moves
// over it. There is one toolbar per program (defaultInstance).
//
// The toolbar decides nothing about the windows around it: its first two
// buttons ask for "New Data Location" and "Open Viewer" by signals, the image
// buttons show the main window's image commands (a button triggers its command
// and is enabled and checked as the command is), and the zoom buttons zoom the
// viewer the main window names while they are held.
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <array>

class QAbstractButton;
class QAction;
class frmViewer;

// A picture button of the toolbar that reports the raw mouse events of its
// index, like the toolbar's button array does. Its command's action (Qt's
// default action) sets its state; its picture and tooltip stay its own. The
// picture is one icon: the normal picture and, as QIcon::Active, the
// highlighted one, shown while the button is hot.
class ToolBarButton : public QToolButton
{
    Q_OBJECT
public:
    ToolBarButton(qint16 index, QWidget *parent);
    qint16 index() const { return m_index; }
    void setLook(const QIcon &icon, QSize normalSize, QSize hotSize, const QString &toolTip);
    // Takes its state from action (Qt's default action), keeping its look.
    void follow(QAction *action);
    void setHot(bool hot);
    bool isHot() const { return m_hot; }

signals:
    void mouseDown(qint16 index, Qt::MouseButton button);
    void mouseMoved(qint16 index);
    void mouseUp(qint16 index, Qt::MouseButton button);
    void mouseMovedWhileDisabled();

protected:
    bool event(QEvent *event) override;
    // The command's action decides whether the button shows pressed; a click
    // never flips it on its own.
    void nextCheckState() override {}
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void actionEvent(QActionEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyLook();
    qint16 m_index;
    QIcon m_icon;
    QSize m_normalSize, m_hotSize;
    QString m_toolTip;
    bool m_hot = false;
};

class frmToolBar : public QFrame
{
    Q_OBJECT
public:
    // The program's one toolbar, created on first use (as a child of parent).
    static frmToolBar *defaultInstance(QWidget *parent = nullptr);

    explicit frmToolBar(QWidget *parent = nullptr);
    ~frmToolBar() override;

    // The seven buttons, by their index in cmdToolBar.
    enum Button : qint16 {
        NewDataFile = 0,   // "Open New Data File"
        OpenViewer = 1,    // "Open Viewer"
        ShowFront = 2,     // "Show Original Image"
        ShowOverlay = 3,   // "Show Differential Overlay"
        ShowBack = 4,      // "Show Back of Image"
        ZoomIn = 5,        // "Zoom Into Image"
        ZoomOut = 6,       // "Zoom Out of Image"
        ButtonCount = 7
    };
    std::array<QAbstractButton *, ButtonCount> cmdToolBar{};

    // The command an image or zoom button shows (null: none). A zoom button
    // zooms while held and runs its command once when pressed from the keyboard.
    void setButtonAction(Button button, QAction *action);
    QAction *buttonAction(Button button) const;
    // The viewer the image and zoom buttons act on. Until the main window names
    // one, the viewer opened last (gfrmViewer) when it is open.
    void setActiveViewer(frmViewer *viewer);
    frmViewer *activeViewer() const;
    // Enables or disables "Open New Data File" and "Open Viewer".
    void setWizardButtonsEnabled(bool enabled);

    // Heights and places in twips.
    static constexpr int kClientHeight = 510;
    static constexpr int kButtonWidth = 950;
    static constexpr int kButtonHeight = 495;
    static constexpr std::array<int, 7> kButtonLeft{0, 960, 1920, 2880, 4080, 5760, 6720};
    // Bitmap numbers of each button's normal and highlighted picture.
    static constexpr std::array<int, 7> kNormalPicture{102, 104, 116, 112, 118, 106, 108};
    static constexpr std::array<int, 7> kHotPicture{101, 103, 115, 111, 117, 105, 107};
    static const std::array<QString, 7> &toolTips();

    // The main window the toolbar belongs to.
    void setPrpParentForm(QWidget *form);
    QWidget *prpParentForm() const { return mfrmParent; }

    // Click of the button array; also called by the main window with index 1.
    void cmdToolBar_Click(qint16 index);
    // Disables buttons 0 and 1, and asks the main window to disable "New Data
    // Location" (wizardButtonsDisabled).
    void m_DisableButtons();
    void m_ShowHotPicture(qint16 index);
    void m_ShowNormalPicture(qint16 index);

    // Mouse events of the button array and of the toolbar's own surface.
    void cmdToolBar_MouseDown(qint16 index);
    void cmdToolBar_MouseMove(qint16 index);
    void cmdToolBar_MouseUp(qint16 index);
    void Form_MouseMove();

    // The button showing its highlighted picture, -1 for none.
    qint16 hotButton() const { return mintHotButton; }
    // Bitmap number of the picture button index shows now (0 for none).
    int pictureShown(int index) const;
    bool zoomInHeld() const { return mblnZoomInHeld; }
    bool zoomOutHeld() const { return mblnZoomOutHeld; }

    // A held zoom button makes one step when pressed and one per this many
    // milliseconds (one display frame) after, by the button's auto-repeat, so
    // the zoom runs at the same pace on any machine.
    void setZoomStepInterval(int milliseconds);


signals:
    void newDataLocationRequested();   // button 0
    void openViewerRequested();        // button 1
    void wizardButtonsDisabled();      // m_DisableButtons ran

protected:
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    // The toolbar's private form-action entry: "INITIALIZE" runs mbln_InitButtons.
    void setFormAction(const QString &value);
    bool mbln_InitButtons();
    void zoomStep(qint16 index);
    void followAction(Button button);
    void setPictures(qint16 index);
    ToolBarButton *button(qint16 index) const;

    QPointer<QWidget> mfrmParent;
    std::array<QPointer<QAction>, ButtonCount> m_actions{};
    QPointer<frmViewer> m_activeViewer;
    bool m_viewerNamed = false;
    // A zoom button pressed with the mouse zoomed while held; its click that
    // follows the release runs nothing more.
    bool m_zoomHeldByMouse = false;
    bool mblnZoomInHeld = false;
    bool mblnZoomOutHeld = false;
    qint16 mintHotButton = 0;
    QString mstrFormAction;
    int mintZoomStepInterval = 16;
};
