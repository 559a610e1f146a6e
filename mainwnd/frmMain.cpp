#include "mainwnd/frmMain.h"

#include "ground/ModMain.h"
#include "ground/WindowRefs.h"
#include "ground/Seams.h"
#include "ground/Twips.h"
#include "wizard/frmDialog2.h"
#include "wizard/frmSetup.h"
#include "glance/GlanceCommands.h"
#include "mainwnd/ImageCommands.h"
#include "mainwnd/MainWndPictures.h"
#include "mainwnd/Remembered.h"
#include "mainwnd/SaveFolders.h"
#include "mainwnd/ShortcutsDialog.h"
#include "mainwnd/frmAbout.h"
#include "mainwnd/frmToolBar.h"
#include "wizard/WizardDialog.h"
#include "sortkeys/frmDialog3.h"
#include "viewer/ChartCommands.h"
#include "viewer/CompareWindows.h"
#include "viewer/frmViewer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QUrl>
#include <QStyle>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QTreeView>
#include <algorithm>
#include <array>
#include <memory>
#include <utility>

frmMain::frmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Tolvane Pellomir"));
    setWindowIcon(MainWndPictures::programIcon());

    qApp->installEventFilter(new SaveFolders(this));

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
    mnuFileImport = mnuFile->addAction(QStringLiteral("&New Data Location"));
    mnuFileImport->setObjectName(QStringLiteral("mnuFileImport"));
    mnuFileSep1 = mnuFile->addSeparator();
    mnuFileSep1->setObjectName(QStringLiteral("mnuFileSep1"));
    mnuFileProd = mnuFile->addAction(QStringLiteral("New Production Pe&riod"));
    mnuFileProd->setObjectName(QStringLiteral("mnuFileProd"));
    mnuFileRecent = mnuFile->addMenu(QStringLiteral("Recent &Months"));
    mnuFileRecent->setObjectName(QStringLiteral("mnuFileRecent"));
    connect(mnuFileRecent, &QMenu::aboutToShow, this, &frmMain::fillRecentMonths);
    fillRecentMonths();
    mnuFileSep2 = mnuFile->addSeparator();
    mnuFileSep2->setObjectName(QStringLiteral("mnuFileSep2"));
    mnuFileExit = mnuFile->addAction(QStringLiteral("E&xit"));
    mnuFileExit->setObjectName(QStringLiteral("mnuFileExit"));
    mnuFileExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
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
    mnuViewOpenAtFit = mnuView->addAction(QStringLiteral("Open C&harts at Fit"));
    mnuViewOpenAtFit->setObjectName(QStringLiteral("mnuViewOpenAtFit"));
    mnuViewOpenAtFit->setCheckable(true);
    mnuViewOpenAtFit->setChecked(Remembered::flag(QStringLiteral("Open Charts at Fit"), false));
    connect(mnuViewOpenAtFit, &QAction::toggled, this,
            [](bool on) { Remembered::saveFlag(QStringLiteral("Open Charts at Fit"), on); });
    // The display mode the user chose last, for Open Charts at Fit.
    for (int mode : {ImageCommands::ShowFront, ImageCommands::ShowOverlay, ImageCommands::ShowBack}) {
        connect(m_commands->action(ImageCommands::Command(mode)), &QAction::triggered, this,
                [mode] { Remembered::save(QStringLiteral("Display Mode"), QString::number(mode)); });
    }
    m_commands->setCompareWindows(m_compare);
    m_glance = new GlanceCommands(m_mdiArea, mnuFile, mnuFileSep2, mnuView, this);
    // Same Meter found its chart in a month no viewer shows: open one there.
    connect(m_glance, &GlanceCommands::openMonthRequested, this,
            [this](const MonthPtr &month, int row) {
                releaseAway(std::exchange(m_month, month));
                openViewer();
                GlanceCommands::showRow(activeViewer(), row);
            });

    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelpAbout = mnuHelp->addAction(QStringLiteral("&About"));
    mnuHelpAbout->setObjectName(QStringLiteral("mnuHelpAbout"));
    mnuHelpShortcuts = new QAction(QStringLiteral("&Keyboard Shortcuts"), this);
    mnuHelpShortcuts->setObjectName(QStringLiteral("mnuHelpShortcuts"));
    mnuHelp->insertAction(mnuHelpAbout, mnuHelpShortcuts);
    connect(mnuHelpShortcuts, &QAction::triggered, this, &frmMain::mnuHelpShortcuts_Click, Qt::QueuedConnection);
    setAcceptDrops(true);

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
    if (event->type() == QEvent::Close)
        if (auto *frame = qobject_cast<QMdiSubWindow *>(watched))
            rememberViewer(frame);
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
    frame->installEventFilter(this);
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
    connect(viewer, &frmViewer::pictureShown, this, &frmMain::balanceImages);
    ChartCommands::attach(*viewer);
    QMdiSubWindow *frame = m_AddViewer(viewer, placeForNewViewer());
    m_lastViewerWindow = frame;
    viewer->Form_Load();
    restoreViewer(frame, viewer);
    viewer->setSmoothDrawing(!m_commands->action(ImageCommands::ShowPixels)->isChecked());
    frame->show();
    viewer->show();
    if (Remembered::flag(QStringLiteral("Viewer Maximized"), false))
        frame->showMaximized();
    m_mdiArea->setActiveSubWindow(frame);
    m_commands->setViewer(viewer);
    if (mnuViewOpenAtFit->isChecked())
        openFirstChartAsLeft(viewer);
    // The month on show heads File → Recent Months.
    const QString monthFolder = viewer->month() ? viewer->month()->dataFolder : QString();
    const QDir month(monthFolder);
    if (!monthFolder.isEmpty() && month.exists()) {
        QDir root = month;
        root.cdUp();
        Remembered::addRecentMonth({root.absolutePath() + QLatin1Char('/'), month.dirName()});
    }
    if (ModMain::gfrmToolBar)
        ModMain::gfrmToolBar->m_DisableButtons();
    // The wizard has closed: the main window and the new viewer's tree take the
    // keyboard, so that menu shortcuts and the tree's keys work at once.
    activateWindow();
    viewer->treTree->setFocus(Qt::OtherFocusReason);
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
    balanceImages();
}

// The viewers' images under one budget: the active viewer keeps (or decodes
// again) its full pictures, the least recently shown give theirs up first.
void frmMain::balanceImages()
{
    QList<frmViewer *> viewers;
    for (QMdiSubWindow *window : m_mdiArea->subWindowList(QMdiArea::ActivationHistoryOrder)) {
        if (auto *viewer = qobject_cast<frmViewer *>(window->widget()))
            viewers.append(viewer);
    }
    frmViewer::balanceImages(viewers, activeViewer());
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
    rememberWindow();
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
        showWizardPage<frmDialog2>(Remembered::selectLastMonth);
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
    WizardEntries before;
    if (!beginMonthFlow(before))
        return;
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
        endQuitMonthFlow(before);
        return;
    }
}

bool frmMain::beginMonthFlow(WizardEntries &before)
{
    if (!mnuFileProd->isEnabled())
        return false;  // a wizard flow is running already
    before = wizardEntries();
    if (ModMain::gfrmToolBar)
        ModMain::gfrmToolBar->m_DisableButtons();
    setWizardRunning(true);
    return true;
}

void frmMain::endQuitMonthFlow(const WizardEntries &before)
{
    ModMain::gblnNewRoot = false;
    setWizardRunning(false);
    setWizardEntries(before);
}

void frmMain::mnuHelpShortcuts_Click()
{
    ShortcutsDialog dialog(menuBar(), this);
    Seams::showModal(&dialog);
}

void frmMain::openFirstChartAsLeft(frmViewer *viewer)
{
    // Once the viewer shows its first picture: the mode chosen last, and Fit.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(viewer->document(), &ChartDocument::changed, this, [this, viewer, once] {
        QAction *fit = m_commands->action(ImageCommands::FitImage);
        if (activeViewer() != viewer || !fit->isEnabled())
            return;
        disconnect(*once);
        bool known = false;
        const int mode = Remembered::text(QStringLiteral("Display Mode")).toInt(&known);
        if (known && (mode == ImageCommands::ShowFront || mode == ImageCommands::ShowOverlay
                      || mode == ImageCommands::ShowBack)) {
            QAction *show = m_commands->action(ImageCommands::Command(mode));
            if (show->isEnabled() && !show->isChecked())
                show->trigger();
        }
        if (fit->isEnabled() && !(fit->isCheckable() && fit->isChecked()))
            fit->trigger();
    });
}

void frmMain::showAsRemembered()
{
    const QScreen *screen = this->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QRect place = Remembered::rect(QStringLiteral("Main Window"));
    if (!place.isValid() || Remembered::flag(QStringLiteral("Main Window Maximized"), true)) {
        // The window fills the screen's working area even where no window
        // manager is there to maximise it.
        if (place.isValid())
            setGeometry(Remembered::pulledOnto(place, area));
        else if (screen)
            setGeometry(area);
        showMaximized();
        return;
    }
    setGeometry(Remembered::pulledOnto(place, area));
    showNormal();
}

void frmMain::rememberWindow()
{
    if (!isVisible())
        return;
    // The place when restored; maximised or not beside it.
    Remembered::saveRect(QStringLiteral("Main Window"), isMaximized() ? normalGeometry() : geometry());
    Remembered::saveFlag(QStringLiteral("Main Window Maximized"), isMaximized() || isFullScreen());
    if (QMdiSubWindow *frame = m_mdiArea->activeSubWindow())
        rememberViewer(frame);
}

void frmMain::restoreViewer(QMdiSubWindow *frame, frmViewer *viewer)
{
    const QRect size = Remembered::rect(QStringLiteral("Viewer"));
    if (size.isValid()) {
        const QSize room = m_mdiArea->viewport()->size();
        frame->resize(room.isEmpty() ? size.size() : size.size().boundedTo(room));
    }
    for (QSplitter *splitter : viewer->findChildren<QSplitter *>()) {
        if (splitter->objectName().isEmpty())
            continue;
        const QString state = Remembered::text(QStringLiteral("Splitter ") + splitter->objectName());
        if (!state.isEmpty())
            splitter->restoreState(QByteArray::fromBase64(state.toLatin1()));
    }
}

void frmMain::rememberViewer(QMdiSubWindow *frame)
{
    auto *viewer = qobject_cast<frmViewer *>(frame->widget());
    if (!viewer || frame->isHidden())
        return;
    Remembered::saveFlag(QStringLiteral("Viewer Maximized"), frame->isMaximized());
    if (!frame->isMaximized() && !frame->isMinimized())
        Remembered::saveRect(QStringLiteral("Viewer"), QRect(QPoint(0, 0), frame->size()));
    for (QSplitter *splitter : viewer->findChildren<QSplitter *>()) {
        if (!splitter->objectName().isEmpty())
            Remembered::save(QStringLiteral("Splitter ") + splitter->objectName(),
                             QString::fromLatin1(splitter->saveState().toBase64()));
    }
}

void frmMain::fillRecentMonths()
{
    mnuFileRecent->clear();
    const QList<Remembered::RecentMonth> months = Remembered::recentMonths();
    int number = 0;
    for (const Remembered::RecentMonth &month : months) {
        ++number;
        const QString why = Remembered::whyUnavailable(month);
        QString caption = QStringLiteral("&%1 %2   %3").arg(number).arg(month.month, month.root);
        if (!why.isEmpty())
            caption += QStringLiteral(" (%1)").arg(why);
        QAction *action = mnuFileRecent->addAction(caption);
        action->setEnabled(why.isEmpty());
        action->setToolTip(why.isEmpty() ? month.folder() : why);
        action->setStatusTip(action->toolTip());
        connect(action, &QAction::triggered, this,
                [this, month] { openGivenFolder({month.root, month.month}); }, Qt::QueuedConnection);
    }
    mnuFileRecent->setEnabled(!months.isEmpty());
}

void frmMain::openGivenFolder(const GivenFolder::Target &target)
{
    // The wizard entries as they were, put back when the user quits.
    WizardEntries before;
    if (!beginMonthFlow(before))
        return;
    const GivenFolder::Outcome outcome = GivenFolder::run(target);
    // A quit here only ends this flow, as in New Production Period.
    if (outcome == GivenFolder::Outcome::Quit
        || (outcome != GivenFolder::Outcome::SortKeys
            && runMonthDialogs(outcome == GivenFolder::Outcome::NewRoot) != MonthDialogs::Chosen)) {
        endQuitMonthFlow(before);
        return;
    }
    finishWithSortKeys();
}

QString frmMain::droppedFolder(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return QString();
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile())
        return QString();
    const QFileInfo info(url.toLocalFile());
    return info.isDir() ? info.absoluteFilePath() : QString();
}

void frmMain::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedFolder(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void frmMain::dropEvent(QDropEvent *event)
{
    const QString folder = droppedFolder(event->mimeData());
    if (folder.isEmpty())
        return;
    event->acceptProposedAction();
    const GivenFolder::Target target = GivenFolder::targetFor(folder, QString(), QString());
    // The flow waits in modal dialogs: it runs once the drop has been answered.
    QMetaObject::invokeMethod(this, [this, target] { openGivenFolder(target); }, Qt::QueuedConnection);
}
