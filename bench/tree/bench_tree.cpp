// Tree benchmark: how long building the chart tree and opening the viewer on it
// take for a month of 200,000 and 1,000,000 charts, next to loading that month.
//
//   bench_tree [rows...]        (default: 200000 1000000)
//
// For each size it writes a data file (34 columns) with its rows in shuffled
// order, as deliveries come, so the loader's sort permutes them and the tree
// build walks the table in sorted order; loads it with the real loader,
// then times, median (and least) of several runs after a warm-up:
//   tree build          ChartTree::build over the loaded table
//   tree build + model  the same, served by a ChartTreeModel
//   viewer window       a viewer window opening on the table, through its first
//                       paint (adds the window's own fixed cost)
// and prints each median as a share of the median load time. Two shapes of month: the usual
// one (two keys, batteries of 1,000 charts, meters of 10 charts over 5 days) and
// the worst one for the view (one key, every chart its own meter, so the root,
// which opens expanded, has a child per chart).
#include "ground/ModMain.h"
#include "ground/Seams.h"
#include "sortkeys/MonthLoad.h"
#include "tree/ChartTree.h"
#include "tree/ChartTreeModel.h"
#include "viewer/frmViewer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <array>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

constexpr int kRuns = 7;

// Made-up month: batteries of 1,000 charts, meters of 10 charts over 5 days; in
// the flat month every chart has a meter of its own.
struct Shape {
    bool flat = false;
    int battery(int i) const { return i / 1000; }
    int meter(int i) const { return flat ? i : i / 10; }
    int day(int i) const { return 1 + (i % 10) / 2; }
};

QString csvLine(const Shape &shape, int i)
{
    const int meter = shape.meter(i);
    const QString file = (i % 41 == 3) ? QStringLiteral("N/A") : QStringLiteral("C%1.tif").arg(i, 8, 10, QLatin1Char('0'));
    QStringList cells = {
        QStringLiteral("CL1"),                                        // Client ID
        QStringLiteral("M%1").arg(meter, 7, 10, QLatin1Char('0')),    // Meter ID
        QStringLiteral("W%1").arg(meter),                             // Well ID
        QStringLiteral("%1-12-045-21W4").arg(1 + meter % 16),         // LSD
        QStringLiteral("Field %1").arg(meter % 37),                   // FIELD NAME
        QStringLiteral("Meter run %1").arg(meter),                    // Description
        QString::number(1.25 + (i % 8) * 0.25),                       // ORIFICE SIZE
        QStringLiteral("in"),                                         // ORIFICE UNIT
        QString::number(2 + i % 3),                                   // LINE SIZE
        QStringLiteral("in"),                                         // LINE UNIT
        QString::number(i + 1),                                       // CHART NO
        QStringLiteral("2024-03-%1").arg(shape.day(i), 2, 10, QLatin1Char('0')),  // DATE ON
        QStringLiteral("%1:00").arg(6 + i % 2, 2, 10, QLatin1Char('0')),           // TIME ON
        QString::number(10.5 + i % 20),                               // Temperature
        QStringLiteral("C"),                                          // TEMP UNIT
        QString::number(24 - i % 5),                                  // FLOW TIME
        QStringLiteral("7"),                                          // ROTATE TIME
        QString::number(3 + i % 4),                                   // INTEG COUNT
        QString::number(1500 + (i % 100) * 2.5),                      // STAT PRESS
        QStringLiteral("kPa"),                                        // STAT UNIT
        QString::number(12.5 + i % 10),                               // DIFF PRESS
        QStringLiteral("kPa"),                                        // DIFF UNIT
        QString::number(1000 + i * 3.75),                             // Volume
        QStringLiteral("e3m3"),                                       // VOL UNIT
        file,                                                         // FILE NAME
        QStringLiteral("F%1").arg(meter % 37),                        // FIELD CODE
        QStringLiteral("Battery %1").arg(shape.battery(i), 5, 10, QLatin1Char('0')),  // BATTERY NAME
        QStringLiteral("B%1").arg(shape.battery(i)),                 // BATTERY CODE
        QStringLiteral("Pool %1").arg(meter % 11),                    // POOL NAME
        QStringLiteral("P%1").arg(meter % 11),                        // POOL CODE
        QString::number(meter % 5),                                   // GROUP NUMBER
        QStringLiteral("S1"),                                         // SYSTEM CODE
        QStringLiteral("OP%1").arg(meter % 3),                        // OPERATOR CODE
        QStringLiteral("GL%1").arg(meter % 7),                        // GL CODE
    };
    return cells.join(QLatin1Char(','));
}

// The rows 0..rows-1 in an order shuffled with a fixed seed.
std::vector<int> shuffledRows(int rows)
{
    std::vector<int> order(static_cast<size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    QRandomGenerator rng(20240301);
    std::shuffle(order.begin(), order.end(), rng);
    return order;
}

bool writeDataFile(const QString &path, const Shape &shape, int rows)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&f);
    out << "Client ID,Meter ID,Well ID,LSD,FIELD NAME,Description,ORIFICE SIZE,ORIFICE UNIT,LINE SIZE,"
           "LINE UNIT,CHART NO,DATE ON,TIME ON,Temperature,TEMP UNIT,FLOW TIME,ROTATE TIME,INTEG COUNT,"
           "STAT PRESS,STAT UNIT,DIFF PRESS,DIFF UNIT,Volume,VOL UNIT,FILE NAME,FIELD CODE,BATTERY NAME,"
           "BATTERY CODE,POOL NAME,POOL CODE,GROUP NUMBER,SYSTEM CODE,OPERATOR CODE,GL CODE\r\n";
    for (const int i : shuffledRows(rows))
        out << csvLine(shape, i) << "\r\n";
    out.flush();
    return f.error() == QFileDevice::NoError;
}

double minimum(const std::vector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct BenchMonth {
    const char *name;
    Shape shape;
    int keyCount;
    std::array<const char *, 4> keys;
};

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Opens a viewer window on the table as the toolbar does, through its first paint.
double openViewer(const ChartTablePtr &charts, int keyCount)
{
    Month month;
    month.table = charts;
    month.keyCount = keyCount;
    const MonthPtr handed = std::make_shared<const Month>(std::move(month));
    QElapsedTimer t;
    t.start();
    frmViewer viewer;
    viewer.setMonth(handed);
    viewer.Form_Load();
    viewer.show();
    viewer.repaint();
    QCoreApplication::processEvents();
    return ms(t);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Seams::Implementation seams;
    seams.messageBox = [](const QString &text, const QString &title, Seams::Icon) {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(title), qPrintable(text));
    };
    seams.endProgram = [] {};
    seams.showModal = [](QDialog *) {};
    seams.screenSize = [] { return QSize(1280, 1024); };
    seams.chooseFolder = [](const QString &, const QString &) { return QString(); };
    seams.processEvents = [] {};
    Seams::install(seams);

    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(QString::fromLocal8Bit(argv[i]).toInt());
    if (sizes.empty())
        sizes = {200000, 1000000};

    const BenchMonth months[] = {
        {"usual month (2 keys)", Shape{false}, 2, {"BATTERY NAME", "METER ID", "NOTHING", "NOTHING"}},
        {"flat month (1 key, a group per chart)", Shape{true}, 1, {"METER ID", "NOTHING", "NOTHING", "NOTHING"}},
    };

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString folder = dir.path() + QStringLiteral("/2024-03/");
    QDir().mkpath(folder);
    const QString file = QStringLiteral("charts.txt");
    for (const int rows : sizes) {
        for (const BenchMonth &month : months) {
            if (!writeDataFile(folder + file, month.shape, rows)) {
                std::fprintf(stderr, "cannot write the data file\n");
                return 1;
            }
            ModMain::resetState();
            ModMain::gstrDataFolder = folder;
            ModMain::gstrDataFile = file;
            ModMain::gintKeyCount = qint16(month.keyCount);
            for (int k = 0; k < 4; ++k) {
                ModMain::gstrSortKeys[size_t(k)] = QString::fromLatin1(month.keys[size_t(k)]);
                ModMain::gstrKeyOrders[size_t(k)] = QStringLiteral("ASC");
            }

            std::vector<double> loads;
            for (int run = 0; run < kRuns; ++run) {
                ModMain::gudtCharts = std::make_shared<const ChartTable>();  // not two tables at once
                QElapsedTimer t;
                t.start();
                if (!MonthLoad::mbln_FillArray() || ModMain::gudtCharts->count() != rows) {
                    std::fprintf(stderr, "the loader could not load the month; nothing to compare with\n");
                    return 2;
                }
                loads.push_back(ms(t));
            }
            const ChartTablePtr table = ModMain::gudtCharts;

            std::vector<double> builds;
            std::vector<double> models;
            ChartTree tree = ChartTree::build(table, month.keyCount);  // warm-up
            for (int run = 0; run < kRuns; ++run) {
                QElapsedTimer t;
                t.start();
                tree = ChartTree::build(table, month.keyCount);
                builds.push_back(ms(t));
            }
            for (int run = 0; run < kRuns; ++run) {
                ChartTreeModel model;
                QElapsedTimer t;
                t.start();
                model.setTree(ChartTree::build(table, month.keyCount));
                const QModelIndex root = model.rootIndex();
                volatile int children = model.rowCount(root);
                (void)children;
                models.push_back(ms(t));
            }
            std::vector<double> viewers;
            openViewer(table, month.keyCount);  // warm-up
            for (int run = 0; run < kRuns; ++run)
                viewers.push_back(openViewer(table, month.keyCount));

            const double loadMs = median(loads);
            const auto line = [loadMs](const char *what, const std::vector<double> &v) {
                std::printf("  %-44s %8.1f ms (min %7.1f)  %5.1f %% of load\n", what, median(v), minimum(v),
                            100.0 * median(v) / loadMs);
            };
            std::printf("%d rows, %s: %d nodes, %.1f bytes per node (%.1f MB)\n", rows, month.name,
                        tree.nodeCount(), double(tree.memoryUsed()) / tree.nodeCount(),
                        double(tree.memoryUsed()) / 1e6);
            std::printf("  %-44s %8.1f ms (min %7.1f)\n", "load (read, sort, table)", loadMs, minimum(loads));
            line("tree build", builds);
            line("tree build + model", models);
            line("viewer window opens, through first paint", viewers);
            std::fflush(stdout);
            ModMain::resetState();
        }
    }
    QFile::remove(folder + file);
    return 0;
}
