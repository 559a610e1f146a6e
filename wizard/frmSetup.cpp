/*
 * The data-root page. The text box starts with the stored DATAPATH, and the "..." button fills it
 * from a folder chooser. OK runs mbln_CheckDataPath, which makes the text absolute with
 * rootFromTyped and checks that it is a folder with at least one month. It then stores the root
 * and closes as Accepted. Any failed check shows a message and leaves the dialog open with focus
 * back in the text box; Quit closes as Rejected with gblnDialogOk false.
 */
#include "wizard/frmSetup.h"
#include "wizard/BadgeButton.h"
#include "ground/ModMain.h"
#include "wizard/MonthFolders.h"
#include "ground/Seams.h"
#include "ground/Twips.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>

frmSetup::frmSetup(QWidget *parent)
    : WizardDialog(QStringLiteral("frmSetup"), 6195, 2310, parent)
{
    setAccessibleName(QStringLiteral("Pellomir Wizard: Data Root"));
    lblTitle = addHeading(QStringLiteral("Welcome to the Tolvane Pellomir Wizard!"), 780, 180, 4515, 315);
    addEtchedRule(540, 5820, 645, 660);

    lblDataPath = addLabel(this, QStringLiteral("lblDataPath"), QStringLiteral("Data Root Path :"), 180, 900, 1215,
                           195, Qt::AlignRight | Qt::AlignVCenter);

    txtDataPath = new QLineEdit(this);
    txtDataPath->setObjectName(QStringLiteral("txtDataPath"));
    txtDataPath->setAccessibleName(QStringLiteral("Data Root Path"));
    placeTw(txtDataPath, 1440, 840, 4095, 315);
    lblDataPath->setBuddy(txtDataPath);

    cmdImageFile = new QPushButton(QStringLiteral("..."), this);
    cmdImageFile->setObjectName(QStringLiteral("cmdImageFile"));
    cmdImageFile->setAccessibleName(QStringLiteral("Browse"));
    cmdImageFile->setToolTip(QStringLiteral("Browse"));
    // Not auto-default, so Enter does not press the browse button.
    cmdImageFile->setAutoDefault(false);
    QPalette pal = cmdImageFile->palette();
    pal.setColor(QPalette::Button, Twips::color(0x00C0C0C0));
    cmdImageFile->setPalette(pal);
    placeTw(cmdImageFile, 5580, 840, 435, 315);

    imgOk = new BadgeButton(BadgeButton::Badge::Ok, this);
    imgOk->setObjectName(QStringLiteral("imgOk"));
    placeTw(imgOk, 3900, 1320, 975, 885);

    imgQuit = new BadgeButton(BadgeButton::Badge::Quit, this);
    imgQuit->setObjectName(QStringLiteral("imgQuit"));
    placeTw(imgQuit, 5040, 1320, 945, 855);

    connect(cmdImageFile, &QPushButton::clicked, this, &frmSetup::cmdImageFile_Click);
    connect(imgOk, &QAbstractButton::clicked, this, &frmSetup::imgOk_Click);
    connect(imgQuit, &QAbstractButton::clicked, this, &frmSetup::imgQuit_Click);

    // Load: the stored root, trailing "/" included.
    txtDataPath->setText(ModMain::gstr_GetSetting(QString(), QStringLiteral("DATAPATH")));
    txtDataPath->setFocus();
}

QString frmSetup::browseTitle() { return QStringLiteral("Browsing For Images Location"); }

QString frmSetup::browseStartFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Documents is used only when Qt reports one that exists as a folder; otherwise the home
    // folder.
    if (!docs.isEmpty() && QFileInfo(docs).isDir())
        return docs;
    return QDir::homePath();
}

QString frmSetup::rootFromTyped(const QString &typed)
{
    QString root = QDir::fromNativeSeparators(typed);
    // Only "~" alone or "~/…" is expanded; "~user" is taken as a relative name. "~/data" becomes
    // the home folder plus "/data/", and "data" typed in /work becomes "/work/data/".
    if (root == QLatin1String("~") || root.startsWith(QLatin1String("~/")))
        root = QDir::homePath() + root.mid(1);
    else if (QDir::isRelativePath(root))
        root = QDir::currentPath() + QLatin1Char('/') + root;
    // The trailing "/" lets a month name be appended directly, as mbln_ApplyMonth does.
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root;
}

void frmSetup::cmdImageFile_Click()
{
    const QString chosen = Seams::chooseFolder(browseTitle(), browseStartFolder());
    // Cancelling the chooser keeps what was already typed.
    if (chosen.isEmpty())
        return;
    txtDataPath->setText(chosen);
}

void frmSetup::imgOk_Click() { mbln_CheckDataPath(); }

void frmSetup::imgQuit_Click()
{
    ModMain::gblnDialogOk = false;
    done(QDialog::Rejected);
}

void frmSetup::rejectPath(const QString &message)
{
    Seams::messageBox(message);
    txtDataPath->setFocus();
}

bool frmSetup::mbln_CheckDataPath()
{
    const QString typed = txtDataPath->text();
    // Text of only spaces counts as empty, but any other text is used untrimmed.
    if (typed.trimmed().isEmpty()) {
        rejectPath(QStringLiteral("You must select a proper data path!"));
        return true;
    }

    const QString root = rootFromTyped(typed);
    // gstrDataFolder takes the normalized root even when the checks below reject it.
    ModMain::gstrDataFolder = root;

    if (!QFileInfo(root).isDir()) {
        rejectPath(QStringLiteral("The path ") + root + QStringLiteral(" does not exist."));
        return true;
    }
    // list repeats the readable and executable checks, so a folder that exists but cannot be
    // listed also gets the no-months message.
    if (MonthFolders::list(root).isEmpty()) {
        rejectPath(QStringLiteral("There is no Production subdirectories under the root ") + root
                   + QStringLiteral(", please select a new root."));
        return true;
    }

    // The root is stored only after every check passes, with its trailing "/".
    ModMain::g_SaveSetting(root, QStringLiteral("DATAPATH"));
    ModMain::gblnNewRoot = false;
    ModMain::gblnDialogOk = true;
    done(QDialog::Accepted);
    return true;
}
