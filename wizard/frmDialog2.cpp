/*
 * The production-month page. The constructor builds the widgets and fills the combo box from the
 * stored DATAPATH through mbln_FillMonths. When ModMain::gblnNewRoot is set, it starts a one-shot
 * timer that closes the dialog once it is shown. Each badge button sets gblnDialogOk and, for OK
 * and New Root, gblnNewRoot, then closes through setFormAction("TERMINATE"). That call ends the
 * dialog as Accepted or Rejected from gblnDialogOk.
 */
#include "wizard/frmDialog2.h"
#include "wizard/BadgeButton.h"
#include "ground/ModMain.h"
#include "wizard/MonthFolders.h"
#include "ground/Seams.h"

#include <QComboBox>
#include <QLabel>
#include <QTimer>

frmDialog2::frmDialog2(QWidget *parent)
    : WizardDialog(QStringLiteral("frmDialog2"), 5610, 2640, parent)
{
    setAccessibleName(QStringLiteral("Pellomir Wizard: Production Month"));
    lblTitle = addHeading(QStringLiteral("Welcome to the Tolvane Pellomir Wizard!"), 420, 180, 4515, 315);
    addEtchedRule(180, 5460, 645, 660);

    lblDataFile = addLabel(this, QStringLiteral("lblDataFile"), QStringLiteral("Production Month :"), 480, 1080,
                           1395, 255, Qt::AlignRight | Qt::AlignVCenter);

    cboMonth = new QComboBox(this);
    cboMonth->setObjectName(QStringLiteral("cboMonth"));
    cboMonth->setAccessibleName(QStringLiteral("Production Month"));
    cboMonth->setEditable(false);
    placeTw(cboMonth, 1920, 1020, 2895, 315);
    lblDataFile->setBuddy(cboMonth);

    ImgOk = new BadgeButton(BadgeButton::Badge::Ok, this);
    ImgOk->setObjectName(QStringLiteral("ImgOk"));
    placeTw(ImgOk, 2160, 1620, 975, 885);

    ImgQuit = new BadgeButton(BadgeButton::Badge::Quit, this);
    ImgQuit->setObjectName(QStringLiteral("ImgQuit"));
    placeTw(ImgQuit, 3300, 1620, 945, 855);

    imgNewRoot = new BadgeButton(BadgeButton::Badge::NewRoot, this);
    imgNewRoot->setObjectName(QStringLiteral("imgNewRoot"));
    placeTw(imgNewRoot, 4440, 1620, 945, 855);

    tmrTime = new QTimer(this);
    tmrTime->setObjectName(QStringLiteral("tmrTime"));
    // A one-millisecond single shot, so the tick runs from the event loop and not inside the
    // constructor.
    tmrTime->setInterval(1);
    tmrTime->setSingleShot(true);

    connect(ImgOk, &QAbstractButton::clicked, this, &frmDialog2::ImgOk_Click);
    connect(ImgQuit, &QAbstractButton::clicked, this, &frmDialog2::ImgQuit_Click);
    connect(imgNewRoot, &QAbstractButton::clicked, this, &frmDialog2::imgNewRoot_Click);
    connect(tmrTime, &QTimer::timeout, this, &frmDialog2::tmrTime_Timer);

    // Load.
    setFormAction(QStringLiteral("INITIALIZE"));
    // The flag may have been set just above by a root with no months, or before this dialog was
    // made; either way the page closes itself.
    if (ModMain::gblnNewRoot)
        tmrTime->start();
    cboMonth->setFocus();
}

void frmDialog2::setFormAction(const QString &action)
{
    const QString step = action.toUpper();
    if (step == QLatin1String("INITIALIZE"))
        mbln_FillMonths();
    else if (step == QLatin1String("TERMINATE"))
        terminate();
}

bool frmDialog2::mbln_FillMonths()
{
    // The root is read from settings each time and replaces gstrDataFolder; mbln_ApplyMonth later
    // appends the month to it.
    ModMain::gstrDataFolder = ModMain::gstr_GetSetting(QString(), QStringLiteral("DATAPATH"));
    // A root that cannot be listed leaves the list empty and the flags alone; OK
    // then leads back to the data root dialog.
    if (!MonthFolders::canList(ModMain::gstrDataFolder))
        return false;
    const QStringList months = MonthFolders::list(ModMain::gstrDataFolder);
    // A listable root with no month sets both flags, so the caller goes back to the data root
    // dialog.
    if (months.isEmpty()) {
        ModMain::gblnNewRoot = true;
        ModMain::gblnDialogOk = true;
        return true;
    }
    cboMonth->addItems(months);
    cboMonth->setCurrentIndex(0);
    return true;
}

bool frmDialog2::selectMonth(const QString &name)
{
    // An empty name never matches, and the match is exact and case-sensitive, so "june" does not
    // pick "June".
    const int index = name.isEmpty() ? -1 : cboMonth->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        cboMonth->setCurrentIndex(index);
    return index >= 0;
}

bool frmDialog2::mbln_ApplyMonth()
{
    // With no month to choose (the root could not be listed) there is no data file
    // either: the same way back to the data root dialog.
    QString dataFile;
    if (cboMonth->currentIndex() >= 0) {
        // gstrDataFolder becomes root, month and "/", e.g. "/data/" and "June" give "/data/June/";
        // that is the folder dataFile searches.
        ModMain::gstrDataFolder += cboMonth->currentText() + QLatin1Char('/');
        dataFile = MonthFolders::dataFile(ModMain::gstrDataFolder);
    }
    // gblnNewRoot is set back to true after ImgOk_Click cleared it, so the caller returns to the
    // data root dialog; gblnDialogOk stays true.
    if (dataFile.isEmpty()) {
        Seams::messageBox(QStringLiteral("You are missing your Data File for that Production Month!"));
        ModMain::gblnNewRoot = true;
        return true;
    }
    ModMain::gstrDataFile = dataFile;
    // The setting stores the readable form of the name, while gstrDataFile keeps the name as
    // found.
    ModMain::g_SaveSetting(MonthFolders::readableName(dataFile), QStringLiteral("DATAFILE"));
    return true;
}

void frmDialog2::ImgOk_Click()
{
    // The flags are set before the month is applied, so mbln_ApplyMonth can still set gblnNewRoot
    // when the file is missing.
    ModMain::gblnNewRoot = false;
    ModMain::gblnDialogOk = true;
    mbln_ApplyMonth();
    setFormAction(QStringLiteral("TERMINATE"));
}

void frmDialog2::imgNewRoot_Click()
{
    ModMain::gblnNewRoot = true;
    ModMain::gblnDialogOk = true;
    setFormAction(QStringLiteral("TERMINATE"));
}

void frmDialog2::ImgQuit_Click()
{
    // gblnNewRoot is left as it was; gblnDialogOk alone tells the caller to stop.
    ModMain::gblnDialogOk = false;
    setFormAction(QStringLiteral("TERMINATE"));
}

void frmDialog2::tmrTime_Timer()
{
    // The tick closes the dialog once it is on screen; a tick that comes earlier
    // (events run between creating and showing it) waits for the showing.
    if (!isVisible()) {
        m_closeWhenShown = true;
        return;
    }
    terminate();
}

void frmDialog2::showEvent(QShowEvent *event)
{
    WizardDialog::showEvent(event);
    // Starts the timer again, so the deferred close comes one tick after the dialog is shown.
    if (m_closeWhenShown) {
        m_closeWhenShown = false;
        tmrTime->start();
    }
}

// The result code follows gblnDialogOk: Quit gives Rejected, OK and New Root give Accepted.
void frmDialog2::terminate() { done(ModMain::gblnDialogOk ? QDialog::Accepted : QDialog::Rejected); }
