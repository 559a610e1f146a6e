/*
 * Keeps the MDI area's Window menu and the Lock Views lock over every open viewer. refresh brings
 * the ViewSync's panes in line with the viewers now open, adding each viewer's first lead pane and
 * hooking its step and mode signals once. While the lock is on, followStep and followMode repeat
 * the leading viewer's action on every other viewer. fillMenu rebuilds the menu each time it is
 * about to show, after a refresh.
 */
#include "viewer/CompareWindows.h"

#include "viewer/ViewSync.h"
#include "viewer/frmViewer.h"

#include <QAction>
#include <QActionGroup>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

CompareWindows::CompareWindows(QMdiArea *area, QMenu *windowMenu, QObject *parent)
    : QObject(parent), m_area(area), m_menu(windowMenu), m_sync(new ViewSync(this))
{
    actTile = new QAction(QStringLiteral("&Tile"), this);
    actTile->setObjectName(QStringLiteral("mnuWindowTile"));
    connect(actTile, &QAction::triggered, m_area, &QMdiArea::tileSubWindows);
    actCascade = new QAction(QStringLiteral("&Cascade"), this);
    actCascade->setObjectName(QStringLiteral("mnuWindowCascade"));
    connect(actCascade, &QAction::triggered, m_area, &QMdiArea::cascadeSubWindows);
    actLockViews = new QAction(QStringLiteral("&Lock Views"), this);
    actLockViews->setObjectName(QStringLiteral("mnuViewLockViews"));
    actLockViews->setCheckable(true);
    actLockViews->setToolTip(QStringLiteral("Zoom, scroll, step and change mode in every open viewer together"));
    // refresh runs before setLocked so that the pane set is current when the lock turns on.
    connect(actLockViews, &QAction::toggled, this, [this](bool on) {
        refresh();
        m_sync->setLocked(on);
    });
    // Activating a subwindow refreshes the lock, so a viewer opened since the last refresh joins
    // it.
    connect(m_area, &QMdiArea::subWindowActivated, this, &CompareWindows::refresh);
    connect(m_menu, &QMenu::aboutToShow, this, &CompareWindows::fillMenu);
    fillMenu();
}

// Only frames whose widget is a frmViewer count; other subwindows are skipped.
QList<frmViewer *> CompareWindows::viewers() const
{
    QList<frmViewer *> out;
    for (QMdiSubWindow *frame : m_area->subWindowList(QMdiArea::CreationOrder)) {
        if (auto *viewer = qobject_cast<frmViewer *>(frame->widget()))
            out.append(viewer);
    }
    return out;
}

void CompareWindows::refresh()
{
    const QList<frmViewer *> open = viewers();
    // A pane is dropped when no open viewer has it as ldLead[0], for example after its viewer's
    // window was closed.
    for (ImagePane *pane : m_sync->panes()) {
        bool stillOpen = false;
        for (frmViewer *v : open)
            stillOpen = stillOpen || v->ldLead[0] == pane;
        if (!stillOpen)
            m_sync->removePane(pane);
    }
    // Every refresh adds every open viewer again; connectViewer guards itself against connecting
    // twice.
    for (frmViewer *v : open) {
        m_sync->addPane(v->ldLead[0]);
        connectViewer(v);
    }
}

void CompareWindows::connectViewer(frmViewer *viewer)
{
    // The "lockFollowed" property marks a viewer whose signals are already hooked. Without it each
    // refresh would add another connection, and one step would move the other viewers several
    // charts.
    if (viewer->property("lockFollowed").toBool())
        return;
    viewer->setProperty("lockFollowed", true);
    // The lambdas keep the leader so that it can be skipped while the others follow.
    connect(viewer, &frmViewer::chartStepped, this, [this, viewer](int direction) { followStep(viewer, direction); });
    connect(viewer, &frmViewer::modeChosen, this, [this, viewer](ImageDisplay::Mode mode) { followMode(viewer, int(mode)); });
}

void CompareWindows::followStep(frmViewer *leader, int direction)
{
    if (!m_sync->isLocked() || m_following)
        return;
    // The other viewers may emit their own chartStepped while they step. The flag makes those
    // nested calls return, so each viewer steps exactly once.
    m_following = true;
    for (frmViewer *v : viewers()) {
        if (v == leader)
            continue;
        // Any direction that is not positive, zero included, steps back.
        if (direction > 0)
            v->showNextChart();
        else
            v->showPreviousChart();
    }
    m_following = false;
}

void CompareWindows::followMode(frmViewer *leader, int mode)
{
    if (!m_sync->isLocked() || m_following)
        return;
    // The same guard as in followStep keeps a followed mode change from echoing back.
    m_following = true;
    for (frmViewer *v : viewers()) {
        if (v != leader)
            v->followMode(ImageDisplay::Mode(mode));
    }
    m_following = false;
}

void CompareWindows::fillMenu()
{
    refresh();
    // actTile and actCascade are owned by this object, so clearing the menu only takes them out of
    // it before they are added again.
    m_menu->clear();
    m_menu->addAction(actTile);
    m_menu->addAction(actCascade);
    const QList<QMdiSubWindow *> frames = m_area->subWindowList(QMdiArea::CreationOrder);
    actTile->setEnabled(!frames.isEmpty());
    actCascade->setEnabled(!frames.isEmpty());
    if (frames.isEmpty())
        return;
    m_menu->addSeparator();
    auto *group = new QActionGroup(m_menu);
    int number = 0;
    for (QMdiSubWindow *frame : frames) {
        ++number;
        // The title comes from the hosted widget, or from the frame when it hosts none.
        QWidget *shown = frame->widget() ? frame->widget() : frame;
        // Entries are numbered from 1 in creation order; "&" makes the number the entry's shortcut
        // letter.
        QAction *entry = m_menu->addAction(QStringLiteral("&%1 %2").arg(number).arg(shown->windowTitle()));
        entry->setCheckable(true);
        entry->setChecked(frame == m_area->activeSubWindow());
        // The group is exclusive, so only the active frame's entry shows as checked.
        group->addAction(entry);
        // area and frame are captured by value, and m_area is the context, so the connection ends
        // with the area.
        connect(entry, &QAction::triggered, m_area, [area = m_area, frame] { area->setActiveSubWindow(frame); });
    }
}
