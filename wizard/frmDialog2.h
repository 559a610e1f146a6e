#pragma once
// The production month dialog: the second page of the wizard. Lists the months
// under the stored data root, finds the chosen month's data file, and offers the
// way back to the data root dialog. Closes by itself right after it opens when
// a new root is needed (the root has no month).
#include "wizard/WizardDialog.h"

class QComboBox;
class QLabel;
class QTimer;
class BadgeButton;

class frmDialog2 : public WizardDialog
{
    Q_OBJECT
public:
    explicit frmDialog2(QWidget *parent = nullptr);

    // Chooses the month of that exact name when the list has it; true if so.
    bool selectMonth(const QString &name);

    QLabel *lblTitle;
    QLabel *lblDataFile;
    QComboBox *cboMonth;
    BadgeButton *ImgOk;
    BadgeButton *ImgQuit;
    BadgeButton *imgNewRoot;
    QTimer *tmrTime;

public slots:
    void ImgOk_Click();
    void ImgQuit_Click();
    void imgNewRoot_Click();
    void tmrTime_Timer();

protected:
    void quitFromWindowSystem() override { ImgQuit_Click(); }
    void showEvent(QShowEvent *event) override;

private:
    // The form-action entry: "INITIALIZE" and "TERMINATE", any letter case.
    void setFormAction(const QString &action);
    bool mbln_FillMonths();
    bool mbln_ApplyMonth();
    void terminate();

    bool m_closeWhenShown = false;
};
