#pragma once
// The sort-key dialog: the third page of the wizard. The user picks up to four
// sort keys and their orders; OK checks the choice and loads the month's data
// file on a worker thread, with its progress and a Cancel button in the "Please
// Wait!" frame. A load that succeeds saves the keys, sets the shared sort state
// and the chart table and closes the dialog; a cancelled one changes nothing.
#include "wizard/WizardDialog.h"
#include "data/Month.h"
#include "sortkeys/MonthLoad.h"

#include <QTimer>
#include <array>
#include <atomic>
#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QThread;
class BadgeButton;
namespace DataLoader { struct LoadControl; }

class frmDialog3 : public WizardDialog
{
    Q_OBJECT
public:
    explicit frmDialog3(QWidget *parent = nullptr);
    // A load still running is cancelled and waited for.
    ~frmDialog3() override;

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

    // Where the load started by OK stands.
    enum class LoadState { Idle, Loading, Loaded, Failed, Cancelled };
    LoadState loadState() const { return m_loadState; }
    // The month the last load made; null until a load succeeded.
    const MonthPtr &month() const { return m_month; }
    // The load's shared control while one runs (tests watch its progress).
    DataLoader::LoadControl *loadControl() const { return m_control.get(); }
    // Runs the window events until the load started by OK has ended. A dialog
    // that was on screen stays there meanwhile, but not modal: the other
    // windows repaint, move and answer their menus.
    void waitForLoad();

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
    // In fraMessage while a load runs: how far it came, and the way to stop it.
    QProgressBar *prgLoad;
    QPushButton *cmdCancel;

public slots:
    void Image2_Click();
    void Image3_Click();
    // The text of key combo `index` (0 based) changed: select the matching entry.
    void cboSortKey_Change(int index);
    // Stops the load: the dialog is back as it was before OK.
    void cmdCancel_Click();

signals:
    // The load started by OK has ended (loaded, failed or cancelled).
    void loadEnded();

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
    // The entries and orders chosen; *complete turns false when a key list has
    // no entry selected.
    struct KeyTexts {
        std::array<QString, 4> entries;
        std::array<QString, 4> orders;
    };
    KeyTexts keyTexts(bool *complete = nullptr) const;
    static MonthLoad::SortChoice choiceOf(const KeyTexts &keys);
    static void storeKeys(const KeyTexts &keys);
    static void setSharedKeys(const KeyTexts &keys);
    void startLoad();
    bool otherWindowsOnScreen() const;
    void showProgress();
    void loadFinished();
    // Back from the "Please Wait!" frame to the keys.
    void endWaiting();

    QString m_formAction;
    bool m_matching = false;
    bool m_busy = false;
    bool m_loaded = false;
    std::unique_ptr<QWidget> m_waitScreen;
    LoadState m_loadState = LoadState::Idle;
    bool m_showWhileLoading = false;
    std::shared_ptr<DataLoader::LoadControl> m_control;
    // Who ended the load first: the worker (the load ended, the keys are being
    // saved) or Cancel.
    enum class Outcome { Running, Ended, Cancelled };
    std::shared_ptr<std::atomic<int>> m_outcome;
    KeyTexts m_keys;  // the keys of the load that runs
    QThread *m_thread = nullptr;
    MonthLoad::Loaded m_result;  // written by the worker, read once it has finished
    MonthPtr m_month;
    QTimer m_progressTimer;
};

// What a confirmed sort-key dialog leaves: the month it loaded, and its wait
// screen, which stays up until what opens next is on screen.
struct SortKeyResult {
    MonthPtr month;  // null when the dialog was quit or the load failed
    std::unique_ptr<QWidget> waitScreen;
};
// Shows a new sort-key dialog modally (again after each cancelled load), waits
// for its load and releases it; the caller then reads gblnDialogOk.
SortKeyResult showSortKeyDialog();
