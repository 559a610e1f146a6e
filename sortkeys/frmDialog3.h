#pragma once
// The sort-key dialog: the third page of the wizard. The user picks up to four
// sort keys and their orders; OK checks the choice, saves it, sets the shared sort
// state and loads the month's data file into the chart table.
#include "app/WizardDialog.h"

#include <array>
#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QRadioButton;
class BadgeButton;

class frmDialog3 : public WizardDialog
{
    Q_OBJECT
public:
    explicit frmDialog3(QWidget *parent = nullptr);

    // The fourteen entries of every key list; the last one, "Nothing", means the
    // key is not in use.
    static const QStringList &keyEntries();
    static constexpr int kNothing = 13;

    // The form action: "INITIALIZE", "SAVEKEYS", "FILLARRAY" and "TERMINATE" in any
    // letter case run their step; the value is kept as given.
    QString prpFormAction() const { return m_formAction; }
    void setPrpFormAction(const QString &action);

    // After a confirmation that loaded the month: a picture of the dialog with
    // its "Please Wait!" frame, on screen where the dialog was. Whoever takes it
    // keeps it up until what it opens next is on screen. Null otherwise.
    std::unique_ptr<QWidget> takeWaitScreen() { return std::move(m_waitScreen); }

    QLabel *lblTitle;
    std::array<QFrame *, 4> Frame{};
    std::array<QLabel *, 4> lblSortKey{};
    std::array<QComboBox *, 4> cboSortKey{};
    // Key n (0 based) has Ascending at 2n and Descending at 2n + 1.
    std::array<QRadioButton *, 8> optSortKey{};
    QFrame *fraMessage;
    QLabel *Label2;
    QLabel *lblMessage;
    BadgeButton *Image2;
    BadgeButton *Image3;

public slots:
    void Image2_Click();
    void Image3_Click();
    // The text of key combo `index` (0 based) changed: select the matching entry.
    void cboSortKey_Change(int index);

protected:
    void quitFromWindowSystem() override;

private:
    bool mbln_Initialize();
    bool mbln_CheckKeys();
    bool mbln_SaveKeys();
    bool mbln_Terminate();
    bool failCheck(const QString &message, int focusKey);
    void setMessage(const QString &text);
    // While the choice is saved and loaded nothing may change it: the key lists,
    // the order buttons and the badges take no input.
    void setKeysInert(bool inert);
    void showWaitScreen();

    QString m_formAction;
    bool m_matching = false;
    bool m_busy = false;
    bool m_loaded = false;
    std::unique_ptr<QWidget> m_waitScreen;
};

// Shows a new sort-key dialog modally and releases it; the caller then reads
// gblnDialogOk. Returns the dialog's wait screen when the month was loaded.
std::unique_ptr<QWidget> showSortKeyDialog();
