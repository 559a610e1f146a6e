#pragma once
// The shared references to windows: the viewer opened last and the one toolbar.
// They belong to the widget library; the core state is in ground/ModMain.h.
#include <QPointer>

class frmViewer;
class frmToolBar;

namespace ModMain {

// The viewer opened last (null once it has closed) and the one toolbar.
inline QPointer<frmViewer> gfrmViewer;
inline QPointer<frmToolBar> gfrmToolBar;

inline void resetWindowRefs()
{
    gfrmViewer.clear();
    gfrmToolBar.clear();
}

} // namespace ModMain
