#include "mainwnd/frmMain.h"

#include "ground/ModMain.h"
#include "ground/WindowRefs.h"
#include "ground/Seams.h"
#include "ground/Twips.h"
#include "app/frmDialog2.h"
#include "app/frmSetup.h"
#include "mainwnd/ImageCommands.h"
#include "mainwnd/MainWndPictures.h"
#include "mainwnd/frmAbout.h"
#include "mainwnd/frmToolBar.h"
#include "app/WizardDialog.h"
#include "sortkeys/frmDialog3.h"
#include "viewer/ChartCommands.h"
#include "viewer/CompareWindows.h"
#include "viewer/frmViewer.h"

#include <QAction>
#include <QCloseEvent>
#include <QLayout>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <algorithm>
#include <utility>

frmMain::frmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Tolvane Pellomir"));
    setWindowIcon(MainWndPictures::programIcon());

    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("clientArea"));
    m_client->installEventFilter(this);
    m_mdiArea = new QMdiArea(m_client);
    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
    m_mdiArea->setFrameShape(QFrame::NoFrame);
    m_mdiArea->setBackground(palette().brush(QPalette::Dark));
    setCentralWidget(m_client);

    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFileImport = mnuFile->addAction(QStringLiteral("New Data Location"));
    mnuFileImport->setObjectName(QStringLiteral("mnuFileImport"));
    mnuFileSep1 = mnuFile->addSeparator();
    mnuFileSep1->setObjectName(QStringLiteral("mnuFileSep1"));
    mnuFileProd = mnuFile->addAction(QStringLiteral("New Production Period"));
    mnuFileProd->setObjectName(QStringLiteral("mnuFileProd"));
    mnuFileSep2 = mnuFile->addSeparator();
    mnuFileSep2->setObjectName(QStringLiteral("mnuFileSep2"));
    mnuFileExit = mnuFile->addAction(QStringLiteral("Exit"));
    mnuFileExit->setObjectName(QStringLiteral("mnuFileExit"));
    m_commands = new ImageCommands(this);
    m_commands->addFileCommands(mnuFile, mnuFileSep2);
    mnuEdit = menuBar()->addMenu(QStringLiteral("&Edit"));
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    m_commands->addEditCommands(mnuEdit);
    mnuView = menuBar()->addMenu(QStringLiteral("&View"));
    mnuView->setObjectName(QStringLiteral("mnuView"));
    m_commands->addToMenu(mnuView);
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &frmMain::viewerActivated);
    mnuWindow = menuBar()->addMenu(QStringLiteral("&Window"));
    mnuWindow->setObjectName(QStringLiteral("mnuWindow"));
    m_compare = new CompareWindows(m_mdiArea, mnuWindow, this);
    mnuView->addSeparator();
    mnuView->addAction(m_compare->actLockViews);
    m_commands->setCompareWindows(m_compare);

    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelpAbout = mnuHelp->addAction(QStringLiteral("&About"));
    mnuHelpAbout->setObjectName(QStringLiteral("mnuHelpAbout"));

    // Each item runs once its menu has closed and the event that chose it has
    // been answered: the wizard and About wait in modal windows, and whoever
    // chose the item (a screen reader, say) must not wait with them.
    connect(mnuFileImport, &QAction::triggered, this, &frmMain::mnuFileImport_Click, Qt::QueuedConnection);
    connect(mnuFileProd, &QAction::triggered, this, &frmMain::mnuFileProd_Click, Qt::QueuedConnection);
    connect(mnuFileExit, &QAction::triggered, this, &frmMain::mnuFileExit_Click, Qt::QueuedConnection);
    connect(mnuHelpAbout, &QAction::triggered, this, &frmMain::mnuHelpAbout_Click, Qt::QueuedConnection);

    // The size when restored: a client area of 7890 x 6120 twips.
    resize(Twips::size(7890, 6120) + QSize(0, menuBar()->sizeHint().height()));
}

frmMain::~frmMain()
{
    // Closing the workspace's windows while this window is being taken apart
    // activates them one by one; nobody is left here to follow that.
    disconnect(m_mdiArea, nullptr, this, nullptr);
}

void frmMain::setPrpFormAction(const QString &value)
{
    if (value.toUpper() == QLatin1String("INITIALIZE"))
        m_SetUpToolBar();
    mstrFormAction = value;
}

void frmMain::Form_Load()
{
    if (mblnLoaded)
        return;
    mblnLoaded = true;
    setPrpFormAction(QStringLiteral("INITIALIZE"));
}

void frmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    Form_Load();
}

void frmMain::m_SetUpToolBar()
{
    frmToolBar *toolBar = frmToolBar::defaultInstance(m_client);
    if (toolBar->parentWidget() != m_client)
        toolBar->setParent(m_client);
    toolBar->setPrpParentForm(this);
    // The toolbar asks; the main window decides.
    connect(toolBar, &frmToolBar::newDataLocationRequested, this, &frmMain::mnuFileImport_Click,
            Qt::UniqueConnection);
    connect(toolBar, &frmToolBar::openViewerRequested, this, &frmMain::openViewer, Qt::UniqueConnection);
    connect(toolBar, &frmToolBar::wizardButtonsDisabled, this, &frmMain::disableImport, Qt::UniqueConnection);
    m_commands->attachToolBar(toolBar);
    toolBar->move(0, 0);
    toolBar->show();
    layoutClientArea();
    if (ModMain::gfrmToolBar)
        ModMain::gfrmToolBar->cmdToolBar_Click(frmToolBar::OpenViewer);
}

void frmMain::layoutClientArea()
{
    // The toolbar along the top of the client area, 250 twips narrower than
    // the window; the workspace of the viewer windows right below it.
    int top = 0;
    frmToolBar *toolBar = ModMain::gfrmToolBar.data();
    if (toolBar && toolBar->parentWidget() == m_client && !toolBar->isHidden()) {
        const int width = std::max(0, frameGeometry().width() - Twips::x(250));
        toolBar->setGeometry(0, 0, width, toolBar->height());
        top = toolBar->height();
    }
    m_mdiArea->setGeometry(0, top, m_client->width(), std::max(0, m_client->height() - top));
}

void frmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    layoutClientArea();
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_client && event->type() == QEvent::Resize)
        layoutClientArea();
    return QMainWindow::eventFilter(watched, event);
}

QMdiSubWindow *frmMain::m_AddViewer(frmViewer *viewer, const QPoint &place)
{
    auto *frame = new QMdiSubWindow;
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWidget(viewer);
    m_mdiArea->addSubWindow(frame, Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                       | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    frame->resize(frame->sizeHint());
    frame->move(m_mdiArea->viewport()->mapFrom(m_client, place));
    return frame;
}

QPoint frmMain::placeForNewViewer() const
{
    // The first: 100 twips from the left, right below the toolbar.
    const frmToolBar *toolBar = ModMain::gfrmToolBar.data();
    const int top = toolBar && toolBar->parentWidget() == m_client && !toolBar->isHidden()
                        ? toolBar->geometry().bottom() + 1
                        : 0;
    const QPoint first(Twips::x(100), top);
    const QMdiSubWindow *last = m_lastViewerWindow;
    if (!last || last->isHidden() || last->isMaximized())
        return first;
    // Later ones: one title bar down and to the right of the one before, back
    // to the first place where that would leave most of it out of sight.
    const int step = last->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, last);
    const QPoint next = last->mapTo(m_client, QPoint(0, 0)) + QPoint(step, step);
    const QRect room = m_mdiArea->geometry();
    if (next.x() + step * 4 > room.right() || next.y() + step * 4 > room.bottom())
        return first + QPoint(step, 0) * (1 + int(m_mdiArea->subWindowList().size()) % 4);
    return next;
}

void frmMain::openViewer()
{
    auto *viewer = new frmViewer;
    ModMain::gfrmViewer = viewer;
    if (m_month)
        viewer->setMonth(m_month);
    viewer->setPrpParentForm(this);
    connect(viewer, &frmViewer::unloaded, this, &frmMain::viewerUnloaded);
    ChartCommands::attach(*viewer);
    QMdiSubWindow *frame = m_AddViewer(viewer, placeForNewViewer());
    m_lastViewerWindow = frame;
    viewer->Form_Load();
    viewer->setSmoothDrawing(!m_commands->action(ImageCommands::ShowPixels)->isChecked());
    frame->show();
    viewer->show();
    m_mdiArea->setActiveSubWindow(frame);
    m_commands->setViewer(viewer);
    if (ModMain::gfrmToolBar)
        ModMain::gfrmToolBar->m_DisableButtons();
}

frmViewer *frmMain::activeViewer() const { return m_commands->viewer(); }

void frmMain::updateActions() { m_commands->updateActions(); }

void frmMain::viewerActivated(QMdiSubWindow *window)
{
    // While the program is not the active one the area names no window; the
    // commands stay with the one that was active.
    if (!window)
        window = m_mdiArea->currentSubWindow();
    auto *viewer = window ? qobject_cast<frmViewer *>(window->widget()) : nullptr;
    if (viewer || !window)
        m_commands->setViewer(viewer);
}

// A viewer has closed: "New Data Location" is enabled again; with no viewer
// left, "Open Viewer" too, which opens one on the month loaded.
void frmMain::viewerUnloaded()
{
    mnuFileImport->setEnabled(true);
    bool anyOpen = false;
    for (QMdiSubWindow *window : m_mdiArea->subWindowList()) {
        auto *viewer = qobject_cast<frmViewer *>(window->widget());
        anyOpen = anyOpen || (viewer && !viewer->isHidden() && viewer != sender());
    }
    if (!anyOpen) {
        m_commands->setViewer(nullptr);
        if (ModMain::gfrmToolBar)
            ModMain::gfrmToolBar->cmdToolBar[frmToolBar::OpenViewer]->setEnabled(true);
    }
}

void frmMain::disableImport() { mnuFileImport->setEnabled(false); }

void frmMain::closeEvent(QCloseEvent *event)
{
    mobjActiveForm.clear();
    Seams::endProgram();
    event->accept();
}

void frmMain::mnuFileExit_Click() { close(); }

void frmMain::mnuHelpAbout_Click() { Seams::showModal(frmAbout::defaultInstance(this)); }

frmMain::MonthDialogs frmMain::runMonthDialogs(bool rootFirst)
{
    bool showRoot = rootFirst;
    do {
        if (showRoot) {
            showWizardPage<frmSetup>();
            if (!ModMain::gblnDialogOk)
                return MonthDialogs::QuitRoot;
        }
        showWizardPage<frmDialog2>();
        if (!ModMain::gblnDialogOk)
            return MonthDialogs::QuitMonth;
        showRoot = true;
    } while (ModMain::gblnNewRoot);
    return MonthDialogs::Chosen;
}

frmMain::WizardEntries frmMain::wizardEntries() const
{
    const frmToolBar *toolBar = ModMain::gfrmToolBar.data();
    return {toolBar && toolBar->cmdToolBar[frmToolBar::NewDataFile]->isEnabled(),
            toolBar && toolBar->cmdToolBar[frmToolBar::OpenViewer]->isEnabled(), mnuFileImport->isEnabled()};
}

void frmMain::setWizardEntries(const WizardEntries &entries)
{
    if (frmToolBar *toolBar = ModMain::gfrmToolBar.data()) {
        toolBar->cmdToolBar[frmToolBar::NewDataFile]->setEnabled(entries.newDataFile);
        toolBar->cmdToolBar[frmToolBar::OpenViewer]->setEnabled(entries.openViewer);
    }
    mnuFileImport->setEnabled(entries.newDataLocation);
}

void frmMain::setWizardRunning(bool running)
{
    mnuFileProd->setEnabled(!running);
    if (running)
        setWizardEntries({false, false, false});
}

void frmMain::finishWithSortKeys()
{
    // The wait frame stays on screen until the new viewer is.
    const SortKeyResult keys = showSortKeyDialog();
    setWizardRunning(false);
    if (ModMain::gblnDialogOk && keys.month) {
        releaseAway(std::exchange(m_month, keys.month));
        if (ModMain::gfrmToolBar)
            ModMain::gfrmToolBar->cmdToolBar_Click(frmToolBar::OpenViewer);
        return;
    }
    // Viewers opened later still open on the month loaded before.
    if (ModMain::gfrmToolBar)
        ModMain::gfrmToolBar->setWizardButtonsEnabled(true);
    mnuFileImport->setEnabled(true);
}

void frmMain::mnuFileImport_Click()
{
    if (!mnuFileProd->isEnabled())
        return;  // a wizard flow is running already
    setWizardRunning(true);
    // A quit in the data root or month dialog here ends the program.
    if (runMonthDialogs(true) != MonthDialogs::Chosen) {
        Seams::endProgram();
        return;
    }
    finishWithSortKeys();
}

void frmMain::mnuFileProd_Click()
{
    if (!mnuFileProd->isEnabled())
        return;  // a wizard flow is running already
    const WizardEntries before = wizardEntries();
    if (ModMain::gfrmToolBar)
        ModMain::gfrmToolBar->m_DisableButtons();
    setWizardRunning(true);
    switch (runMonthDialogs(false)) {
    case MonthDialogs::Chosen:
        finishWithSortKeys();
        return;
    case MonthDialogs::QuitMonth:
        // A quit in the month dialog only ends this flow; the entries stay off.
        setWizardRunning(false);
        setWizardEntries({false, false, false});
        return;
    case MonthDialogs::QuitRoot:
        // The new root was given up with the flow: nothing asks for one now,
        // and the entries are as they were before the command.
        ModMain::gblnNewRoot = false;
        setWizardRunning(false);
        setWizardEntries(before);
        return;
    }
}
