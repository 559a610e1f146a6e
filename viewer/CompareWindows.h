#pragma once
// Side-by-side comparison of the open viewers: the Window menu (Tile, Cascade
// and one entry per open viewer, the active one checked) and the Lock Views
// action, with which zoom and scroll position follow across every open viewer's
// image pane, and Next/Previous chart and the display mode across the viewers.
#include <QObject>

class QAction;
class QMdiArea;
class QMenu;
class ViewSync;
class frmViewer;

class CompareWindows : public QObject
{
    Q_OBJECT
public:
    // Fills windowMenu now and each time it opens.
    CompareWindows(QMdiArea *area, QMenu *windowMenu, QObject *parent = nullptr);

    QAction *actTile = nullptr;
    QAction *actCascade = nullptr;
    // Checkable, for the View menu.
    QAction *actLockViews = nullptr;

    ViewSync *sync() const { return m_sync; }
    // The viewers open in the area, in the order they were opened.
    QList<frmViewer *> viewers() const;
    // Brings the panes of the open viewers into the lock (the menu does it too).
    void refresh();

private:
    void fillMenu();
    // While locked, the other viewers do what viewer did.
    void connectViewer(frmViewer *viewer);
    void followStep(frmViewer *leader, int direction);
    void followMode(frmViewer *leader, int mode);

    QMdiArea *m_area;
    QMenu *m_menu;
    ViewSync *m_sync;
    bool m_following = false;  // the other viewers are stepping or changing mode
};
