#pragma once
// The image commands of the main window (front, overlay, back, zoom in and out,
// 100 %, next and previous chart) as actions that act on one viewer, the active
// one. updateActions() alone decides which are enabled and which mode is
// checked, from that viewer's state; it runs whenever the viewer reports a
// change or another viewer becomes active.
#include <QObject>
#include <QPointer>
#include <array>

class QAction;
class QMenu;
class QWidget;
class frmToolBar;
class frmViewer;

class ImageCommands : public QObject
{
    Q_OBJECT
public:
    enum Command {
        ShowFront,
        ShowOverlay,
        ShowBack,
        ZoomIn,
        ZoomOut,
        ActualSize,
        NextChart,
        PreviousChart,
        CommandCount
    };

    // The actions belong to window, where their shortcuts apply.
    explicit ImageCommands(QWidget *window);

    QAction *action(Command command) const { return m_actions[size_t(command)]; }
    // Adds the commands to menu, in order, with separators between the groups.
    void addToMenu(QMenu *menu) const;
    // The toolbar's image and zoom buttons show the commands, and its zoom
    // buttons act on the active viewer.
    void attachToolBar(frmToolBar *toolBar);

    // The viewer the commands act on; null when none is open.
    void setViewer(frmViewer *viewer);
    frmViewer *viewer() const;

    void updateActions();

private:
    QAction *addAction(Command command, const QString &text, const QString &toolTip,
                       const QList<QKeySequence> &keys, bool checkable = false);
    void run(Command command);

    QWidget *m_window;
    std::array<QAction *, CommandCount> m_actions{};
    QPointer<frmViewer> m_viewer;
    QPointer<frmToolBar> m_toolBar;
};
