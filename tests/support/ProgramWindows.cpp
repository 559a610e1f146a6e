/*
 * Deletes the program's top-level windows in two passes, main windows first and then splash
 * screens and viewers, delivers pending deferred deletions, and then resets the shared state and
 * the window references.
 */
#include "support/ProgramWindows.h"

#include "ground/ModMain.h"
#include "ground/WindowRefs.h"
#include "mainwnd/frmMain.h"
#include "mainwnd/frmSplash.h"
#include "viewer/frmViewer.h"

#include <QApplication>
#include <QPointer>

namespace {

template <typename IsKind>
void deleteAll(IsKind isKind)
{
    // The list is copied into guarded pointers before any deletion, because deleting one window
    // can delete another; a pointer to a window that is already gone reads null and is skipped.
    QList<QPointer<QWidget>> all;
    for (QWidget *w : QApplication::topLevelWidgets())
        all.append(w);
    for (const QPointer<QWidget> &w : all)
        if (w && isKind(w.data()))
            delete w.data();
}

} // namespace

void deleteProgramWindows()
{
    deleteAll([](QWidget *w) { return qobject_cast<frmMain *>(w) != nullptr; });
    deleteAll([](QWidget *w) { return qobject_cast<frmSplash *>(w) || qobject_cast<frmViewer *>(w); });
    // Objects queued with deleteLater are destroyed here, before the state is reset.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ModMain::resetState();
    ModMain::resetWindowRefs();
}
