// Load-stall benchmark: how long the window's event loop stands still while a
// month loads from the sort-key dialog's OK. A 5 ms timer runs throughout; its
// worst lateness is the longest time the windows could not repaint or answer.
//
//   bench_loadstall [--runs N] FILE
//
// The real sort-key dialog is shown (offscreen under QT_QPA_PLATFORM=offscreen)
// with the keys METER ID ascending, FIELD NAME descending. In turns, N times each:
//   worker    OK as the user clicks it: the load on a worker thread, the dialog
//             waiting in the event loop for it
//   blocking  the "FILLARRAY" form action: the same load in one call on the
//             window's thread, as the program loaded before
//   cancel    OK, then Cancel at 5, 40 and 95 % of the bytes read, and while
//             the rows are sorted: the time from Cancel until the
//             dialog is back, the shared state checked as it was
// prints the median and worst of each: stall (the timer's worst lateness),
// wall time and processor time.
#include "ground/ModMain.h"
#include "ground/Seams.h"
#include "data/LoadControl.h"
#include "sortkeys/frmDialog3.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double worst(const std::vector<double> &v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0
           + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// The worst lateness of a 5 ms timer while it runs.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double now = double(m_clock.nsecsElapsed()) / 1e6;
            m_worst = std::max(m_worst, now - m_last - 5.0);
            m_last = now;
        });
    }
    void start()
    {
        m_worst = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stop()
    {
        // A stall that is still going on counts too.
        const double now = double(m_clock.nsecsElapsed()) / 1e6;
        m_worst = std::max(m_worst, now - m_last - 5.0);
        m_timer.stop();
        return std::max(0.0, m_worst);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_worst = 0;
};

struct Run {
    double stall = 0, wall = 0, cpu = 0;
};

frmDialog3 *newDialog()
{
    auto *dialog = new frmDialog3;
    dialog->cboSortKey[0]->setCurrentIndex(dialog->cboSortKey[0]->findText(QStringLiteral("Meter Id")));
    dialog->cboSortKey[1]->setCurrentIndex(dialog->cboSortKey[1]->findText(QStringLiteral("Field Name")));
    dialog->cboSortKey[2]->setCurrentIndex(frmDialog3::kNothing);
    dialog->cboSortKey[3]->setCurrentIndex(frmDialog3::kNothing);
    dialog->optSortKey[3]->setChecked(true);
    dialog->show();
    QCoreApplication::processEvents();
    return dialog;
}

// Lets the events run for a while, so each run starts from a quiet loop.
void settle()
{
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
}

Run timeLoad(bool worker)
{
    frmDialog3 *dialog = newDialog();
    settle();
    StallMeter meter;
    Run run;
    QElapsedTimer wall;
    const double cpu0 = cpuMs();
    QEventLoop loop;
    QTimer::singleShot(20, dialog, [&] {
        wall.start();
        if (worker) {
            dialog->Image2_Click();
            dialog->waitForLoad();
        } else {
            dialog->setPrpFormAction(QStringLiteral("FILLARRAY"));
        }
        run.wall = double(wall.nsecsElapsed()) / 1e6;
        loop.quit();
    });
    meter.start();
    loop.exec();
    run.stall = meter.stop();
    run.cpu = cpuMs() - cpu0;
    if (!ModMain::gudtCharts || ModMain::gudtCharts->count() == 0) {
        std::fprintf(stderr, "the load failed\n");
        std::exit(1);
    }
    delete dialog;
    return run;
}

// Where a cancel comes: a share of the bytes read, or a later phase of the load.
struct CancelPoint {
    const char *name;
    int percentRead;  // -1: at the phase instead
    DataLoader::LoadPhase phase;
};
const CancelPoint kCancelPoints[] = {
    {"at 5 % read ", 5, DataLoader::LoadPhase::Reading},
    {"at 40 % read", 40, DataLoader::LoadPhase::Reading},
    {"at 95 % read", 95, DataLoader::LoadPhase::Reading},
    {"sorting     ", -1, DataLoader::LoadPhase::Sorting},
};

bool reached(const DataLoader::LoadControl &control, const CancelPoint &point)
{
    const int phase = control.phase;
    if (point.percentRead < 0)
        return phase >= int(point.phase);
    return phase > int(DataLoader::LoadPhase::Reading)
           || (control.bytesTotal > 0 && control.bytesRead * 100 >= control.bytesTotal * point.percentRead);
}

// From Cancel at a point until the dialog is back, with everything as it was
// (-1 when the load ended before the point was seen or the state changed).
double timeCancel(const CancelPoint &point)
{
    const auto keysBefore = ModMain::gstrSortKeys;
    const auto ordersBefore = ModMain::gstrKeyOrders;
    const ChartTablePtr tableBefore = ModMain::gudtCharts;
    frmDialog3 *dialog = newDialog();
    settle();
    double ms = -1;
    QElapsedTimer sinceCancel;
    QTimer poll;
    poll.setInterval(1);
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, dialog, [&] {
        const DataLoader::LoadControl *control = dialog->loadControl();
        if (!control || !reached(*control, point))
            return;
        poll.stop();
        sinceCancel.start();
        dialog->cmdCancel->click();
    });
    QObject::connect(dialog, &frmDialog3::loadEnded, dialog, [&] {
        if (sinceCancel.isValid())
            ms = double(sinceCancel.nsecsElapsed()) / 1e6;
    });
    dialog->Image2_Click();
    poll.start();
    dialog->waitForLoad();
    if (dialog->loadState() != frmDialog3::LoadState::Cancelled || ModMain::gudtCharts != tableBefore
        || ModMain::gstrSortKeys != keysBefore || ModMain::gstrKeyOrders != ordersBefore)
        ms = -1;
    delete dialog;
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    // No settings are written to the user's profile.
    if (qEnvironmentVariableIsEmpty("BENCH_CONFIG_HOME"))
        qputenv("XDG_CONFIG_HOME", QByteArray("/tmp/bench_loadstall-config"));
    else
        qputenv("XDG_CONFIG_HOME", qgetenv("BENCH_CONFIG_HOME"));
    QApplication app(argc, argv);
    int runs = 5;
    QString file;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            file = QString::fromLocal8Bit(argv[i]);
    }
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        std::fprintf(stderr, "usage: bench_loadstall [--runs N] FILE\n");
        return 2;
    }
    Seams::Implementation quiet = Seams::current();
    quiet.messageBox = [](const QString &text, const QString &, Seams::Icon) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    };
    quiet.endProgram = [] { std::exit(1); };
    quiet.processEvents = [] {};
    Seams::install(quiet);
    const QFileInfo info(file);
    ModMain::gstrDataFolder = info.absolutePath() + QLatin1Char('/');
    ModMain::gstrDataFile = info.fileName();
    ModMain::gstrSortKeys = {QStringLiteral("METER ID"), QStringLiteral("FIELD NAME"), QStringLiteral("NOTHING"),
                             QStringLiteral("NOTHING")};
    ModMain::gstrKeyOrders = {QStringLiteral("ASC"), QStringLiteral("DESC"), QStringLiteral("ASC"),
                              QStringLiteral("ASC")};
    ModMain::gintKeyCount = 2;

    timeLoad(true);  // warm-up: the file in the page cache
    constexpr size_t kPoints = std::size(kCancelPoints);
    std::vector<double> stall[2], wall[2], cpu[2], cancel[kPoints];
    for (int r = 0; r < runs; ++r) {
        for (int mode = 0; mode < 2; ++mode) {
            const Run run = timeLoad(mode == 0);
            stall[mode].push_back(run.stall);
            wall[mode].push_back(run.wall);
            cpu[mode].push_back(run.cpu);
        }
        for (size_t p = 0; p < kPoints; ++p)
            cancel[p].push_back(timeCancel(kCancelPoints[p]));
    }
    std::printf("file %s, %lld bytes, %d rows, %d runs each\n", qPrintable(file), (long long)info.size(),
                ModMain::gudtCharts->count(), runs);
    const char *names[2] = {"worker  ", "blocking"};
    for (int mode = 0; mode < 2; ++mode)
        std::printf("%s stall median %7.1f ms  worst %7.1f ms | wall median %7.1f ms | cpu median %7.1f ms\n",
                    names[mode], median(stall[mode]), worst(stall[mode]), median(wall[mode]), median(cpu[mode]));
    bool cancelsMet = true;
    for (size_t p = 0; p < kPoints; ++p) {
        const bool missed = std::count(cancel[p].begin(), cancel[p].end(), -1.0) > 0;
        cancelsMet = cancelsMet && !missed && worst(cancel[p]) <= 100;
        std::printf("cancel %s from Cancel to the dialog back, prior state intact: median %6.1f ms  worst %6.1f ms%s\n",
                    kCancelPoints[p].name, median(cancel[p]), worst(cancel[p]),
                    missed ? "  (a run missed the point or changed the state: -1)" : "");
    }
    std::printf("goals: worker stall <= 50 ms: %s; every cancel <= 100 ms: %s\n",
                worst(stall[0]) <= 50 ? "met" : "NOT met", cancelsMet ? "met" : "NOT met");
    return 0;
}
