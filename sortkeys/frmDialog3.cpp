/*
 * Builds the sort-key page with four key rows and a hidden "Please Wait!" frame, restores the
 * saved keys from the settings, and checks a confirmed choice before anything loads. OK runs
 * startLoad, which loads the month on a QThread while a 50 ms timer copies the shared LoadControl
 * counters into the progress bar. An atomic outcome, shared by the worker, Cancel and the
 * destructor, settles whether the load's end or Cancel came first. loadFinished runs on the
 * dialog's thread once the worker has stopped. After a cancel it goes back to the keys; otherwise
 * it sets the shared sort state, installs the chart table or shows the data error, and terminates
 * the dialog. showSortKeyDialog shows the dialog modally again after each cancelled load.
 */
#include "sortkeys/frmDialog3.h"
#include "wizard/BadgeButton.h"
#include "data/ChartFields.h"
#include "ground/ModMain.h"
#include "ground/Seams.h"
#include "ground/Twips.h"
#include "images/EarlyListing.h"
#include "data/LoadControl.h"
#include "tree/ChartFilter.h"
#include "tree/ChartTreeAhead.h"

#include <QApplication>
#include <QComboBox>
#include <algorithm>
#include <vector>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <utility>

namespace {
const QString kSavingMessage = QStringLiteral("Saving Sorting Key Configuration ...");
constexpr quint32 kMessageBack = 0x00E0E0E0;
constexpr quint32 kMessageFore = 0x00808000;

// Builds a settings code from a prefix and a 1-based key number, for example ("SORTKEY", 2) gives
// "SORTKEY2".
QString code(const char *prefix, int keyNumber) { return QLatin1String(prefix) + QString::number(keyNumber); }

// Auto-fill is switched on because a plain QFrame does not paint its Window colour otherwise.
void setBackground(QWidget *w, const QColor &color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, color);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// Sets WindowText, the role QLabel draws its text with; the background is left alone.
void setForeground(QWidget *w, const QColor &color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    w->setPalette(pal);
}
} // namespace

const QStringList &frmDialog3::keyEntries()
{
    // The sort keys of the table of chart fields, in their order in the dialog.
    static const QStringList entries = [] {
        // Only fields with a keyOrder of 0 or more are offered as keys; the others are left out of
        // the list.
        std::vector<const ChartField *> keys;
        for (const ChartField &f : kChartFields)
            if (f.keyOrder >= 0)
                keys.push_back(&f);
        // Orders the keys by keyOrder, so the list follows that field and not the order of
        // kChartFields.
        std::sort(keys.begin(), keys.end(), [](const ChartField *a, const ChartField *b) { return a->keyOrder < b->keyOrder; });
        QStringList out;
        for (const ChartField *f : keys)
            out << QString::fromLatin1(f->keyEntry);
        // "Nothing" is appended last, so its position comes after every real key; kNothing is used
        // as that position.
        return out << QStringLiteral("Nothing");
    }();
    return entries;
}

frmDialog3::frmDialog3(QWidget *parent)
    : WizardDialog(QStringLiteral("frmDialog3"), 5655, 4545, parent)
{
    setAccessibleName(QStringLiteral("Pellomir Wizard: Sort Keys"));
    lblTitle = addHeading(QStringLiteral("Select Sort Key Values :"), 420, 120, 4515, 255);
    addEtchedRule(240, 5520, 585, 600);

    for (int i = 0; i < 4; ++i) {
        const int n = i + 1;
        const QString keyName = QStringLiteral("Sort Key %1").arg(n);

        auto *frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("Frame%1").arg(n));
        frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
        frame->setAccessibleName(keyName);
        setBackground(frame, backgroundColor());
        // Each key frame is 720 units below the one before: key 1 at 660, key 4 at 660 + 3 × 720 =
        // 2820.
        placeTw(frame, 120, 660 + 720 * i, 5475, 675);
        Frame[i] = frame;

        lblSortKey[i] = addLabel(frame, QStringLiteral("lblSortKey%1").arg(i), keyName + QStringLiteral(" :"), 120,
                                 300, 1290, 195, Qt::AlignRight | Qt::AlignVCenter);

        auto *combo = new QComboBox(frame);
        combo->setObjectName(QStringLiteral("cboSortKey%1").arg(i));
        combo->setAccessibleName(keyName);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);  // the matching rule alone decides what is selected
        combo->addItems(keyEntries());
        combo->setMaxVisibleItems(int(keyEntries().size()));
        combo->setCurrentIndex(0);
        placeTw(combo, 1500, 240, 2200, 315);
        lblSortKey[i]->setBuddy(combo);
        cboSortKey[i] = combo;
        // The key index is captured so that one slot can serve all four combos.
        connect(combo, &QComboBox::editTextChanged, this, [this, i] { cboSortKey_Change(i); });

        auto *ascending = new QRadioButton(QStringLiteral("Ascending"), frame);
        ascending->setObjectName(QStringLiteral("optSortKey%1").arg(2 * i));
        ascending->setAccessibleName(keyName + QStringLiteral(" Ascending"));
        placeTw(ascending, 3840, 180, 1215, 195);
        widenToText(ascending);
        // Ascending starts checked; mbln_Initialize then checks the saved order of each key.
        ascending->setChecked(true);
        auto *descending = new QRadioButton(QStringLiteral("Descending"), frame);
        descending->setObjectName(QStringLiteral("optSortKey%1").arg(2 * i + 1));
        descending->setAccessibleName(keyName + QStringLiteral(" Descending"));
        placeTw(descending, 3840, 420, 1215, 195);
        widenToText(descending);
        optSortKey[2 * i] = ascending;
        optSortKey[2 * i + 1] = descending;
    }

    fraMessage = new QFrame(this);
    fraMessage->setObjectName(QStringLiteral("fraMessage"));
    fraMessage->setFrameStyle(QFrame::Box | QFrame::Sunken);
    fraMessage->setAccessibleName(QStringLiteral("Please Wait!"));
    setBackground(fraMessage, Twips::color(kMessageBack));
    // The frame keeps its place, colours and labels; below them it holds the
    // load's progress and its Cancel button.
    placeTw(fraMessage, 120, 1440, 5475, 1455);
    // Width and height 0 here: adjustSize below sizes each label to its text.
    Label2 = addLabel(fraMessage, QStringLiteral("Label2"), QStringLiteral("Please Wait!"), 1980, 240, 0, 0);
    lblMessage = addLabel(fraMessage, QStringLiteral("lblMessage"), QStringLiteral("Now Sorting Data File ..."), 1680,
                          540, 0, 0);
    for (QLabel *label : {Label2, lblMessage}) {
        setForeground(label, Twips::color(kMessageFore));
        label->adjustSize();
    }
    // A range of 0 to 1000 gives per-mille steps; showProgress scales the bytes read onto it.
    prgLoad = new QProgressBar(fraMessage);
    prgLoad->setObjectName(QStringLiteral("prgLoad"));
    prgLoad->setAccessibleName(QStringLiteral("Progress"));
    prgLoad->setRange(0, 1000);
    prgLoad->setTextVisible(false);
    placeTw(prgLoad, 240, 960, 3900, 255);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), fraMessage);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setCursor(Qt::ArrowCursor);
    placeTw(cmdCancel, 4320, 900, 1035, 375);
    connect(cmdCancel, &QPushButton::clicked, this, &frmDialog3::cmdCancel_Click);
    fraMessage->hide();
    // The worker never touches widgets, so the window polls the shared counters every 50 ms
    // instead.
    m_progressTimer.setInterval(50);
    connect(&m_progressTimer, &QTimer::timeout, this, &frmDialog3::showProgress);

    Image2 = new BadgeButton(BadgeButton::Badge::Ok, this);
    Image2->setObjectName(QStringLiteral("Image2"));
    placeTw(Image2, 2820, 3600, 915, 885);
    Image3 = new BadgeButton(BadgeButton::Badge::Quit, this);
    Image3->setObjectName(QStringLiteral("Image3"));
    placeTw(Image3, 3960, 3600, 945, 855);
    connect(Image2, &QAbstractButton::clicked, this, &frmDialog3::Image2_Click);
    connect(Image3, &QAbstractButton::clicked, this, &frmDialog3::Image3_Click);

    // Load.
    setPrpFormAction(QStringLiteral("INITIALIZE"));
    cboSortKey[0]->setFocus();
}

// If the worker has already set Ended, the exchange fails and cancel() is still sent; in both
// cases wait() blocks until the thread returns, before its data goes.
frmDialog3::~frmDialog3()
{
    if (m_thread) {
        int running = int(Outcome::Running);
        m_outcome->compare_exchange_strong(running, int(Outcome::Cancelled));
        m_control->cancel();
        m_thread->wait();
        delete m_thread;
    }
}

// The step runs first and m_formAction is stored afterwards, so during a step prpFormAction still
// gives the previous action. A value that matches no step is only stored.
void frmDialog3::setPrpFormAction(const QString &action)
{
    const QString step = action.toUpper();
    if (step == QLatin1String("INITIALIZE"))
        mbln_Initialize();
    else if (step == QLatin1String("SAVEKEYS"))
        mbln_SaveKeys();
    else if (step == QLatin1String("FILLARRAY"))
        m_loaded = MonthLoad::mbln_FillArray();
    else if (step == QLatin1String("TERMINATE"))
        mbln_Terminate();
    m_formAction = action;
}

// Setting the index or the edit text below emits editTextChanged again; m_matching makes that
// nested call return at once.
void frmDialog3::cboSortKey_Change(int index)
{
    if (m_matching || index < 0 || index >= 4)
        return;
    QComboBox *combo = cboSortKey[index];
    // The whole text, in any letter case, names an entry; any other text selects
    // the entry one place after the key's own number.
    int position = combo->findText(combo->currentText(), Qt::MatchFixedString);
    // findText with MatchFixedString ignores case, so "meter id" selects "Meter ID". Unmatched
    // text on key 2 (index 1) selects entry 2.
    if (position < 0)
        position = index + 1;
    m_matching = true;
    combo->setCurrentIndex(position);
    // The edit text is only rewritten when it differs, for example to correct its case.
    if (combo->currentText() != combo->itemText(position))
        combo->setEditText(combo->itemText(position));
    m_matching = false;
}

bool frmDialog3::mbln_Initialize()
{
    const QStringList &entries = keyEntries();
    for (int i = 0; i < 4; ++i) {
        // If nothing is saved, key 1 defaults to the first key entry and keys 2 to 4 default to
        // "Nothing".
        const QString fallback = i == 0 ? entries.first() : entries.at(kNothing);
        cboSortKey[i]->setEditText(ModMain::gstr_GetSetting(fallback, code("SORTKEY", i + 1)));
        cboSortKey_Change(i);  // also when the text was already there
    }
    for (int i = 0; i < 4; ++i) {
        // Only the exact text "ASC" gives Ascending. A stored "asc", or any other value, checks
        // Descending.
        const bool ascending = ModMain::gstr_GetSetting(QStringLiteral("ASC"), code("KEYORDER", i + 1))
                               == QLatin1String("ASC");
        optSortKey[ascending ? 2 * i : 2 * i + 1]->setChecked(true);
    }
    return true;
}

// focusKey is 1-based. The message is shown, focus goes to that key's combo, and the result is
// always false.
bool frmDialog3::failCheck(const QString &message, int focusKey)
{
    Seams::messageBox(message);
    cboSortKey[focusKey - 1]->setFocus();
    return false;
}

bool frmDialog3::mbln_CheckKeys()
{
    std::array<int, 4> p{};
    for (int i = 0; i < 4; ++i) {
        // A combo with no selected entry fails the check without any message.
        p[i] = cboSortKey[i]->currentIndex();
        if (p[i] < 0)
            return false;
    }
    const QString nothing = keyEntries().at(kNothing);
    bool sawNothing = false;
    bool sawMeter = false;
    const auto duplicate = [](int m, int n) {
        return QStringLiteral("SortKey %1 = SortKey %2, please change one!").arg(m).arg(n);
    };

    // For key n, m is the lowest key with the same entry; the loop ends at the latest at m = n. So
    // m < n means key n repeats key m.
    for (int n = 1; n <= 4; ++n) {
        const int pn = p[n - 1];
        const bool isNothing = pn == kNothing;
        int m = 1;
        while (p[m - 1] != pn)
            ++m;

        // Key 1 can only be matched by itself. A later key equal to it is a duplicate, and key 1
        // itself may not be "Nothing".
        if (m == 1) {
            if (n > 1)
                return failCheck(duplicate(1, n), n);
            if (isNothing)
                return failCheck(QStringLiteral("The First SortKey cannot be ") + cboSortKey[0]->itemText(pn)
                                     + QStringLiteral("!"),
                                 1);
        } else if (m == 2) {
            // Keys 3 and 4 may repeat key 2 only when they are all "Nothing": for example, keys 2
            // and 4 both "Nothing" pass.
            if (!isNothing && n != 2)
                return failCheck(duplicate(2, n), n);
        } else if (m == 3) {
            if (!isNothing && n != 3)
                return failCheck(duplicate(3, n), n);
            // Here n = 3, a real key after key 2 was "Nothing". Example: Meter ID, Nothing, Field
            // Name: key 3 is reset to "Nothing" before the message.
            if (!isNothing && sawNothing) {
                cboSortKey[2]->setCurrentIndex(kNothing);
                return failCheck(QStringLiteral("The SortKey 3 must be ") + nothing
                                     + QStringLiteral(" if SortKey 2 = ") + nothing + QStringLiteral("!"),
                                 3);
            }
        } else {
            // Key 4 is unique, so a real key 4 fails if key 2 or key 3 was "Nothing"; it is reset
            // to "Nothing" too.
            if (!isNothing && sawNothing) {
                cboSortKey[3]->setCurrentIndex(kNothing);
                return failCheck(QStringLiteral("The SortKey 4 must be ") + nothing
                                     + QStringLiteral(" if SortKey 2 or 3 = ") + nothing + QStringLiteral("!"),
                                 4);
            }
        }

        if (isNothing)
            sawNothing = true;
        // The entry's text is compared in upper case, so any key position may hold Meter ID.
        if (cboSortKey[n - 1]->itemText(pn).toUpper() == QLatin1String("METER ID"))
            sawMeter = true;
    }
    if (!sawMeter)
        return failCheck(QStringLiteral("One Key must be Meter ID"), 1);
    return true;
}

// A combo with no selection gives the text of entry 0. complete is only written when a pointer is
// passed.
frmDialog3::KeyTexts frmDialog3::keyTexts(bool *complete) const
{
    KeyTexts keys;
    for (int i = 0; i < 4; ++i) {
        const int position = cboSortKey[i]->currentIndex();
        if (position < 0 && complete)
            *complete = false;
        keys.entries[size_t(i)] = cboSortKey[i]->itemText(std::max(0, position));
        keys.orders[size_t(i)] = optSortKey[2 * i]->isChecked() ? QStringLiteral("ASC") : QStringLiteral("DESC");
    }
    return keys;
}

// Each value is its own safe write to the settings file: it may run on any thread.
void frmDialog3::storeKeys(const KeyTexts &keys)
{
    for (int i = 0; i < 4; ++i) {
        ModMain::g_SaveSetting(keys.entries[size_t(i)], code("SORTKEY", i + 1));
        ModMain::g_SaveSetting(keys.orders[size_t(i)], code("KEYORDER", i + 1));
    }
}

// The key count is 4 minus the keys that are "NOTHING": Meter ID, Field Name, Nothing, Nothing
// gives 2.
void frmDialog3::setSharedKeys(const KeyTexts &keys)
{
    int keyCount = 4;
    for (int i = 0; i < 4; ++i) {
        ModMain::gstrSortKeys[size_t(i)] = keys.entries[size_t(i)].toUpper();
        ModMain::gstrKeyOrders[size_t(i)] = keys.orders[size_t(i)];
        if (ModMain::gstrSortKeys[size_t(i)] == QLatin1String("NOTHING"))
            --keyCount;
    }
    ModMain::gintKeyCount = qint16(keyCount);
}

// Nothing is stored unless every combo has an entry selected. Settings are written first, then the
// shared state.
bool frmDialog3::mbln_SaveKeys()
{
    bool complete = true;
    const KeyTexts keys = keyTexts(&complete);
    if (!complete)
        return false;
    storeKeys(keys);
    setSharedKeys(keys);
    return true;
}

bool frmDialog3::mbln_Terminate()
{
    // Whether the dialog is accepted depends only on gblnDialogOk.
    done(ModMain::gblnDialogOk ? QDialog::Accepted : QDialog::Rejected);
    return true;
}

void frmDialog3::setMessage(const QString &text)
{
    lblMessage->setText(text);
    lblMessage->adjustSize();
}

void frmDialog3::setKeysInert(bool inert)
{
    for (QFrame *frame : Frame)
        frame->setEnabled(!inert);
    Image2->setEnabled(!inert);
    Image3->setEnabled(!inert);
}

void frmDialog3::showWaitScreen()
{
    // The label has no parent: m_waitScreen owns it, and takeWaitScreen hands that ownership on.
    auto *screen = new QLabel;
    screen->setObjectName(QStringLiteral("waitScreen"));
    screen->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    screen->setAccessibleName(Label2->text());
    // grab() is taken while the "Please Wait!" frame is still shown, since loadFinished calls this
    // before endWaiting.
    screen->setPixmap(grab());
    screen->setCursor(Qt::WaitCursor);
    screen->setGeometry(geometry());
    screen->show();
    screen->repaint();
    m_waitScreen.reset(screen);
    // On screen before the dialog goes.
    Seams::processEvents();
}

// Works like setSharedKeys but fills a value instead of the shared state, so the worker can use it
// without touching ModMain.
MonthLoad::SortChoice frmDialog3::choiceOf(const KeyTexts &keys)
{
    MonthLoad::SortChoice choice;
    choice.keyCount = 4;
    for (size_t i = 0; i < 4; ++i) {
        choice.columns[i] = keys.entries[i].toUpper();
        choice.orders[i] = keys.orders[i];
        if (choice.columns[i] == QLatin1String("NOTHING"))
            --choice.keyCount;
    }
    return choice;
}

void frmDialog3::Image2_Click()
{
    // m_busy stays set from startLoad to endWaiting, so a second OK does nothing while a load
    // runs.
    if (m_busy)
        return;
    if (!mbln_CheckKeys())
        return;
    startLoad();
}

// The load runs on a worker thread with the chosen keys. Once it has ended
// (loaded or failed) and no Cancel came first, the same thread saves the keys:
// each setting is a safe write to disk, too slow for the window's thread. The
// shared state is set only after that, so a Cancel leaves everything as it was.
void frmDialog3::startLoad()
{
    m_busy = true;
    m_loadState = LoadState::Loading;
    setKeysInert(true);
    setCursor(Qt::BusyCursor);
    prgLoad->setRange(0, 1000);
    prgLoad->setValue(0);
    cmdCancel->setEnabled(true);
    setMessage(QStringLiteral("Now Sorting Data File ..."));
    fraMessage->raise();
    fraMessage->show();

    // A new control and outcome for each load. The worker holds its own shared_ptr copies, so both
    // stay alive even after loadFinished resets these members.
    m_control = std::make_shared<DataLoader::LoadControl>();
    m_outcome = std::make_shared<std::atomic<int>>(int(Outcome::Running));
    m_result = MonthLoad::Loaded();
    m_keys = keyTexts();
    // The folder and file are copied here, so the worker does not read the shared state.
    const QString folder = ModMain::gstrDataFolder;
    const QString file = ModMain::gstrDataFile;
    m_thread = QThread::create([control = m_control, outcome = m_outcome, keys = m_keys, folder, file,
                                out = &m_result] {
        MonthLoad::Loaded loaded = MonthLoad::load(choiceOf(keys), folder, file, control.get());
        int running = int(Outcome::Running);
        // The worker publishes only if the loader did not report Cancelled and it set Ended before
        // any Cancel. Otherwise the keys are not saved and m_result stays empty.
        if (loaded.failure != DataFile::Failure::Cancelled
            && outcome->compare_exchange_strong(running, int(Outcome::Ended))) {
            // The find box's text is folded meanwhile, on the other core, and
            // the viewer's tree is built here rather than on the window's thread.
            if (loaded.month)
                ChartFilter::foldAhead(loaded.month->table);
            storeKeys(keys);
            if (loaded.month)
                ChartTreeAhead::build(loaded.month->table, loaded.month->keyCount);
            *out = std::move(loaded);
        }
    });
    m_thread->setObjectName(QStringLiteral("monthLoad"));
    connect(m_thread, &QThread::finished, this, &frmDialog3::loadFinished);
    m_progressTimer.start();
    m_thread->start();

    // A modal dialog would keep the other windows from answering while the
    // month loads: when there are any, it leaves its modal loop, and
    // waitForLoad shows it again without one. Alone on screen it stays.
    m_showWhileLoading = isVisible() && otherWindowsOnScreen();
    if (m_showWhileLoading)
        hide();
}

// Tooltips and popups are not counted as other windows.
bool frmDialog3::otherWindowsOnScreen() const
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [this](const QWidget *w) {
        return w != this && w->isVisible() && w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup;
    });
}

void frmDialog3::waitForLoad()
{
    // Returns at once unless a load is running, for example after a quit or a load that has
    // already ended.
    if (m_loadState != LoadState::Loading)
        return;
    if (m_showWhileLoading && !isVisible()) {
        setWindowModality(Qt::NonModal);
        show();
        raise();
        activateWindow();
    }
    QEventLoop loop;
    connect(this, &frmDialog3::loadEnded, &loop, &QEventLoop::quit);
    // The state is checked again because loadEnded may already have been emitted before the loop
    // exists, and the loop would then never quit.
    if (m_loadState == LoadState::Loading)
        loop.exec();
    if (m_showWhileLoading && m_loadState == LoadState::Cancelled)
        hide();  // shown modally again by whoever waited
    m_showWhileLoading = false;
}

void frmDialog3::showProgress()
{
    // Only runs while a load's control exists; loadFinished resets it before the timer is stopped.
    if (!m_control)
        return;
    // Ended means the worker won the exchange and is saving keys, so the bar is shown full and
    // Cancel is disabled.
    if (m_outcome && m_outcome->load() == int(Outcome::Ended)) {
        // The month is there; the keys are being saved and Cancel has nothing to stop.
        cmdCancel->setEnabled(false);
        if (lblMessage->text() != kSavingMessage)
            setMessage(kSavingMessage);
        prgLoad->setRange(0, 1000);
        prgLoad->setValue(1000);
        return;
    }
    const auto phase = DataLoader::LoadPhase(m_control->phase.load(std::memory_order_relaxed));
    if (phase == DataLoader::LoadPhase::Reading) {
        const qint64 total = m_control->bytesTotal.load(std::memory_order_relaxed);
        const qint64 read = m_control->bytesRead.load(std::memory_order_relaxed);
        prgLoad->setRange(0, 1000);
        // For example, 500,000 of 2,000,000 bytes read gives 500,000 × 1000 / 2,000,000 = 250. The
        // value is capped at 1000, and a total of 0 gives 0.
        prgLoad->setValue(total > 0 ? int(std::min<qint64>(1000, read * 1000 / total)) : 0);
    } else {
        prgLoad->setRange(0, 0);  // sorting: busy, no measure
    }
}

void frmDialog3::cmdCancel_Click()
{
    if (m_loadState != LoadState::Loading || !m_control)
        return;
    // Too late once the load has ended and the keys are being saved.
    int running = int(Outcome::Running);
    // The exchange fails when the worker already set Ended, so a Cancel that comes after the load
    // has ended changes nothing.
    if (!m_outcome->compare_exchange_strong(running, int(Outcome::Cancelled)))
        return;
    m_control->cancel();
    cmdCancel->setEnabled(false);
    setMessage(QStringLiteral("Cancelling ..."));
}

// The only place m_busy is cleared.
void frmDialog3::endWaiting()
{
    m_progressTimer.stop();
    fraMessage->hide();
    unsetCursor();
    setKeysInert(false);
    m_busy = false;
}

void frmDialog3::loadFinished()
{
    // Connected to finished with this as the context, so it runs on the dialog's thread. wait()
    // makes sure the worker has returned before m_result is read.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    const MonthLoad::Loaded result = std::move(m_result);
    m_result = MonthLoad::Loaded();
    // Ended is set by the worker only; Running or Cancelled both count as a cancel.
    const bool cancelled = m_outcome->load() != int(Outcome::Ended);
    m_control.reset();
    m_outcome.reset();

    if (cancelled) {
        // Whatever the loader made by then is dropped: nothing was written.
        m_loadState = LoadState::Cancelled;
        endWaiting();
        Image2->setFocus();
        emit loadEnded();
        return;
    }
    // The worker saved the keys whether the load succeeded or not: a failed
    // load ends the program with the user's choice kept for the next start.
    setMessage(kSavingMessage);
    setSharedKeys(m_keys);
    if (result.month) {
        m_loadState = LoadState::Loaded;
        m_month = result.month;
        m_loaded = true;
        // The month's table becomes gudtCharts, and the previous table is passed to releaseAway.
        releaseAway(std::exchange(ModMain::gudtCharts, m_month->table));
        // Called before endWaiting, so the picture still shows the "Please Wait!" frame.
        showWaitScreen();
    } else {
        m_loadState = LoadState::Failed;
        m_loaded = false;
        MonthLoad::showDataError();
    }
    endWaiting();
    // TERMINATE calls done() with gblnDialogOk unchanged, so the caller reads it afterwards.
    setPrpFormAction(QStringLiteral("TERMINATE"));
    emit loadEnded();
}

// A no-op while busy; otherwise it clears gblnDialogOk, so TERMINATE rejects the dialog.
void frmDialog3::Image3_Click()
{
    if (m_busy)
        return;
    ModMain::gblnDialogOk = false;
    setPrpFormAction(QStringLiteral("TERMINATE"));
}

void frmDialog3::quitFromWindowSystem()
{
    // Closing the window while the month loads stops the load.
    if (m_loadState == LoadState::Loading)
        cmdCancel_Click();
    else
        Image3_Click();
}

SortKeyResult showSortKeyDialog()
{
    SortKeyResult result;
    // The month is chosen: its Images folder is read meanwhile, for the
    // month's completeness once it has loaded.
    if (!ModMain::gstrDataFolder.isEmpty())
        ImageFiles::EarlyListing::start(ModMain::gstrDataFolder + QStringLiteral("/Images"));
    // The QPointer turns null if the dialog is destroyed while events run, and each step below
    // checks it.
    QPointer<frmDialog3> dialog = new frmDialog3;
    // After a cancelled load the dialog is shown again, as it was before OK.
    for (;;) {
        // Returns when the dialog hides: through done(), or when startLoad hides it to load while
        // not modal.
        Seams::showModal(dialog);
        if (!dialog || dialog->loadState() != frmDialog3::LoadState::Loading)
            break;
        dialog->waitForLoad();
        // Only a cancelled load goes round again; a load that ended, or failed, leaves the loop.
        if (!dialog || dialog->loadState() != frmDialog3::LoadState::Cancelled)
            break;
    }
    if (dialog) {
        if (dialog->loadState() == frmDialog3::LoadState::Loaded)
            result.month = dialog->month();
        result.waitScreen = dialog->takeWaitScreen();
    }
    // Deleting a null pointer does nothing, so this also covers a dialog that is already gone.
    delete dialog.data();
    return result;
}
