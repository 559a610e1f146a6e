#pragma once
// The data root dialog: the first page of the wizard. The user types or picks the
// folder that holds one sub-folder per production month; OK checks it, stores it
// as "DATAPATH" and reports through ModMain::gblnDialogOk / gblnNewRoot.
#include "wizard/WizardDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class BadgeButton;

class frmSetup : public WizardDialog
{
    Q_OBJECT
public:
    explicit frmSetup(QWidget *parent = nullptr);

    // Title and starting folder of the folder chooser.
    static QString browseTitle();
    static QString browseStartFolder();
    // The root as typed made absolute: a leading "~" stands for the home folder,
    // a relative path starts in the working folder; always ending in "/".
    // Spaces are kept as typed.
    static QString rootFromTyped(const QString &typed);

    QLabel *lblTitle;
    QLabel *lblDataPath;
    QLineEdit *txtDataPath;
    QPushButton *cmdImageFile;
    BadgeButton *imgOk;
    BadgeButton *imgQuit;

public slots:
    void cmdImageFile_Click();
    void imgOk_Click();
    void imgQuit_Click();

protected:
    void quitFromWindowSystem() override { imgQuit_Click(); }

private:
    // Checks the typed root; closes the dialog when it is accepted, otherwise shows
    // why and leaves the dialog open. False only after an unexpected failure.
    bool mbln_CheckDataPath();
    void rejectPath(const QString &message);
};
