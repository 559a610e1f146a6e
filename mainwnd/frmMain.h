#pragma once
// The program's frame: a maximised window whose client area holds the toolbar
// along its top and the viewer windows as child windows below it. Its File menu
// runs the wizard again, whole ("New Data Location") or from the production
// month on ("New Production Period") and exports or prints; Edit copies; View
// holds the image commands, which act on the active viewer; Window arranges the
// viewers; Help shows the About window. Closing it ends the
// program.
#include "mainwnd/GivenFolder.h"
#include "data/Month.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QMimeData;
class QMdiSubWindow;
class CompareWindows;
class GlanceCommands;
class ImageCommands;
class frmViewer;

class frmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // The client area: the toolbar along its top, the workspace of the viewer
    // windows below it.
    QWidget *clientArea() const { return m_client; }
    QMdiArea *mdiArea() const { return m_mdiArea; }

    QMenu *mnuFile = nullptr;
    QAction *mnuFileImport = nullptr;  // "New Data Location"
    QAction *mnuFileSep1 = nullptr;
    QAction *mnuFileProd = nullptr;    // "New Production Period"
    QAction *mnuFileSep2 = nullptr;
    QAction *mnuFileExit = nullptr;
    QMenu *mnuFileRecent = nullptr;      // "Recent &Months": the months opened last
    QMenu *mnuEdit = nullptr;
    QMenu *mnuView = nullptr;
    QMenu *mnuWindow = nullptr;
    QMenu *mnuHelp = nullptr;
    QAction *mnuHelpAbout = nullptr;
    QAction *mnuHelpShortcuts = nullptr;  // "&Keyboard Shortcuts"
    QAction *mnuViewOpenAtFit = nullptr;  // "Open Charts at Fit", remembered

    // Form actions: "INITIALIZE" places and shows the toolbar and opens a viewer.
    QString prpFormAction() const { return mstrFormAction; }
    void setPrpFormAction(const QString &value);
    // A slot for a window reference; released when the window closes.
    QObject *prpActiveForm() const { return mobjActiveForm; }
    void setPrpActiveForm(QObject *form) { mobjActiveForm = form; }

    // Load: runs "INITIALIZE" once. Showing the window for the first time loads it.
    void Form_Load();

    // The whole wizard again, then a new viewer (also the toolbar's first button).
    void mnuFileImport_Click();
    // The wizard from the production month on, then a new viewer.
    void mnuFileProd_Click();
    void mnuFileExit_Click();
    void mnuHelpAbout_Click();
    void mnuHelpShortcuts_Click();

    // Shows the window as the user left it last time (place, size, maximised),
    // pulled onto the screen; the first time maximised over the working area.
    void showAsRemembered();
    // The wizard from a given folder on (a drop, Recent Months), as New
    // Production Period runs it; then a new viewer.
    void openGivenFolder(const GivenFolder::Target &target);
    // The folder a drop carries when it is one local folder; else "".
    static QString droppedFolder(const QMimeData *data);

    // Hosts a viewer as a child window that can be resized and maximised, at
    // its own size, its top-left corner at place (in clientArea's
    // coordinates). Returns the child window, not yet shown; it is released
    // when it closes.
    QMdiSubWindow *m_AddViewer(frmViewer *viewer, const QPoint &place);
    // The month that viewers open on from now on (Main hands over the first).
    const MonthPtr &month() const { return m_month; }
    void setMonth(MonthPtr month) { m_month = std::move(month); }
    // Opens a viewer on the loaded month, cascaded from the viewer opened
    // before it (the first one 100 twips from the left, right below the
    // toolbar), and disables the wizard entries ("Open Viewer").
    void openViewer();

    // The image commands of the View menu and the toolbar.
    ImageCommands *imageCommands() const { return m_commands; }
    // Month Overview, Totals and the chart marks.
    GlanceCommands *glanceCommands() const { return m_glance; }
    // The viewer the image commands act on: the active child window's.
    frmViewer *activeViewer() const;
    // Enables the image commands as the active viewer allows.
    void updateActions();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void m_SetUpToolBar();
    void viewerActivated(QMdiSubWindow *window);
    void balanceImages();
    void viewerUnloaded();
    void disableImport();
    // Where a new viewer's child window goes, in clientArea's coordinates.
    QPoint placeForNewViewer() const;
    void layoutClientArea();
    // Remembering: the Recent Months menu, a viewer's size and splits, the window.
    void fillRecentMonths();
    void restoreViewer(QMdiSubWindow *frame, frmViewer *viewer);
    void rememberViewer(QMdiSubWindow *frame);
    void rememberWindow();
    // Open Charts at Fit: the viewer's first picture in the mode chosen last, fitted.
    void openFirstChartAsLeft(frmViewer *viewer);
    // The month dialog, going back to the data root dialog for as long as a
    // new root is asked for.
    enum class MonthDialogs { Chosen, QuitRoot, QuitMonth };
    MonthDialogs runMonthDialogs(bool rootFirst);
    // The sort-key dialog and what follows it: a new viewer on the new month
    // when confirmed; else the wizard buttons enabled again.
    void finishWithSortKeys();
    // While a wizard flow runs (its load included, when the windows answer
    // again) nothing that starts another load or opens a viewer can be chosen.
    void setWizardRunning(bool running);
    struct WizardEntries {
        bool newDataFile, openViewer, newDataLocation;
    };
    WizardEntries wizardEntries() const;
    // Starts a month flow (New Production Period, a given folder): false when one
    // runs already; else before holds the entries to put back on a quit.
    bool beginMonthFlow(WizardEntries &before);
    // A quit in the data root dialog: no new root asked for, entries as before.
    void endQuitMonthFlow(const WizardEntries &before);
    void setWizardEntries(const WizardEntries &entries);

    QWidget *m_client = nullptr;
    QMdiArea *m_mdiArea = nullptr;
    ImageCommands *m_commands = nullptr;
    CompareWindows *m_compare = nullptr;
    GlanceCommands *m_glance = nullptr;
    QPointer<QMdiSubWindow> m_lastViewerWindow;
    MonthPtr m_month;
    QString mstrFormAction;
    QPointer<QObject> mobjActiveForm;
    bool mblnLoaded = false;
};
