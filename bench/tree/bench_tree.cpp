// Tree benchmark: how long building the chart tree and putting it on screen takes
// for a month of 200,000 and 1,000,000 charts, next to loading the same month.
//
//   bench_tree [rows...]        (default: 200000 1000000)
//
// For each size it writes a data file (34 columns, two sort keys in use), loads it
// with the real loader, then times, median of several runs after a warm-up:
//   build  ChartTree::build over the loaded table
//   show   the viewer window opening on the table: tree, model, view, first paint
// and prints each as a share of the load time. While the loader cannot load
// (mbln_FillArray fails), the table is made in memory and the share is given
// against a floor of any load instead: reading the file and finding every line
// and field in it. A real load also converts, sorts and stores, so the share of
// the real load is smaller than the one printed.
#include "app/ModMain.h"
#include "app/Seams.h"
#include "data/DataLoader.h"
#include "viewer/ChartTree.h"
#include "viewer/ChartTreeModel.h"
#include "viewer/frmViewer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kKeyCount = 2;
constexpr int kRuns = 5;

// Made-up month: batteries of 1,000 charts, meters of 10 charts over 5 days.
struct Shape {
    static int battery(int i) { return i / 1000; }
    static int meter(int i) { return i / 10; }
    static int day(int i) { return 1 + (i % 10) / 2; }
};

QString csvLine(int i)
{
    const int meter = Shape::meter(i);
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
        QStringLiteral("2024-03-%1").arg(Shape::day(i), 2, 10, QLatin1Char('0')),  // DATE ON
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
        QStringLiteral("Battery %1").arg(Shape::battery(i), 5, 10, QLatin1Char('0')),  // BATTERY NAME
        QStringLiteral("B%1").arg(Shape::battery(i)),                 // BATTERY CODE
        QStringLiteral("Pool %1").arg(meter % 11),                    // POOL NAME
        QStringLiteral("P%1").arg(meter % 11),                        // POOL CODE
        QString::number(meter % 5),                                   // GROUP NUMBER
        QStringLiteral("S1"),                                         // SYSTEM CODE
        QStringLiteral("OP%1").arg(meter % 3),                        // OPERATOR CODE
        QStringLiteral("GL%1").arg(meter % 7),                        // GL CODE
    };
    return cells.join(QLatin1Char(','));
}

bool writeDataFile(const QString &path, int rows)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&f);
    out << "Client ID,Meter ID,Well ID,LSD,FIELD NAME,Description,ORIFICE SIZE,ORIFICE UNIT,LINE SIZE,"
           "LINE UNIT,CHART NO,DATE ON,TIME ON,Temperature,TEMP UNIT,FLOW TIME,ROTATE TIME,INTEG COUNT,"
           "STAT PRESS,STAT UNIT,DIFF PRESS,DIFF UNIT,Volume,VOL UNIT,FILE NAME,FIELD CODE,BATTERY NAME,"
           "BATTERY CODE,POOL NAME,POOL CODE,GROUP NUMBER,SYSTEM CODE,OPERATOR CODE,GL CODE\r\n";
    for (int i = 0; i < rows; ++i)
        out << csvLine(i) << "\r\n";
    out.flush();
    return f.error() == QFileDevice::NoError;
}

// The same month straight into a table, sorted as the loader would leave it.
ChartTablePtr tableInMemory(int rows)
{
    QByteArray text;
    std::vector<ChartTable::Row> out{size_t(rows)};
    const auto add = [&text](const QByteArray &s) {
        ChartTable::Span span{quint32(text.size()), quint32(s.size())};
        text += s;
        return span;
    };
    for (int i = 0; i < rows; ++i) {
        ChartTable::Row &r = out[size_t(i)];
        const QList<QByteArray> cells = csvLine(i).toUtf8().split(',');
        r.text[size_t(TextField::ClientID)] = add(cells[0]);
        r.text[size_t(TextField::DateOn)] = add(cells[11]);
        r.text[size_t(TextField::TimeOn)] = add(cells[12]);
        r.text[size_t(TextField::FileName)] = add(cells[24]);
        r.group[0] = add(cells[26]);
        r.group[0].length |= ChartTable::Span::kBlankFlag;
        r.group[1] = add(cells[1]);
        r.group[1].length |= ChartTable::Span::kBlankFlag;
    }
    return std::make_shared<const ChartTable>(std::move(text), std::move(out));
}

// The same table with every row's first group value made unique.
ChartTablePtr flatMonth(const ChartTable &from)
{
    QByteArray text = from.textBuffer();
    std::vector<ChartTable::Row> rows = from.rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const QByteArray value = QByteArray::number(qulonglong(i));
        rows[i].group[0] = ChartTable::Span{quint32(text.size()), quint32(value.size())};
        text += value;
    }
    return std::make_shared<const ChartTable>(std::move(text), std::move(rows));
}

// The floor of any load: read the file and find every line and field.
double readAndSplitMs(const QString &path)
{
    QElapsedTimer t;
    t.start();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray all = f.readAll();
    qsizetype lines = 0, fields = 0;
    for (const char c : all) {
        lines += c == '\n';
        fields += c == ',';
    }
    volatile qsizetype sink = lines + fields;
    (void)sink;
    return double(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    for (const int rows : sizes) {
        const QString month = dir.path() + QStringLiteral("/2024-03/");
        QDir().mkpath(month);
        const QString file = QStringLiteral("charts.txt");
        if (!writeDataFile(month + file, rows)) {
            std::fprintf(stderr, "cannot write the data file\n");
            return 1;
        }

        ModMain::resetState();
        ModMain::gstrDataFolder = month;
        ModMain::gstrDataFile = file;
        ModMain::gintKeyCount = kKeyCount;
        ModMain::gstrSortKeys = {QStringLiteral("BATTERY NAME"), QStringLiteral("METER ID"),
                                 QStringLiteral("NOTHING"), QStringLiteral("NOTHING")};
        ModMain::gstrKeyOrders = {QStringLiteral("ASC"), QStringLiteral("ASC"), QStringLiteral("ASC"),
                                  QStringLiteral("ASC")};
        std::vector<double> loads;
        bool realLoad = true;
        for (int run = 0; run < 3 && realLoad; ++run) {
            QElapsedTimer t;
            t.start();
            realLoad = DataLoader::mbln_FillArray() && ModMain::gudtCharts->count() == rows;
            loads.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        ChartTablePtr table;
        double loadMs = 0;
        const char *loadWhat = "";
        if (realLoad) {
            table = ModMain::gudtCharts;
            loadMs = median(loads);
            loadWhat = "load (real loader)";
        } else {
            table = tableInMemory(rows);
            std::vector<double> floors;
            for (int run = 0; run < kRuns; ++run)
                floors.push_back(readAndSplitMs(month + file));
            loadMs = median(floors);
            loadWhat = "load floor (read + split; loader not available)";
        }

        // Build.
        std::vector<double> builds;
        ChartTree tree = ChartTree::build(table, kKeyCount);  // warm-up
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer t;
            t.start();
            tree = ChartTree::build(table, kKeyCount);
            builds.push_back(double(t.nsecsElapsed()) / 1e6);
        }

        // The viewer window as it opens: tree, model, view, first paint.
        const auto showViewer = [](const ChartTablePtr &charts, int keyCount) {
            ModMain::gudtCharts = charts;
            ModMain::gintKeyCount = qint16(keyCount);
            QElapsedTimer t;
            t.start();
            frmViewer viewer;
            viewer.Form_Load();
            viewer.show();
            viewer.repaint();
            QCoreApplication::processEvents();
            return double(t.nsecsElapsed()) / 1e6;
        };
        std::vector<double> shows;
        showViewer(table, kKeyCount);  // warm-up
        for (int run = 0; run < kRuns; ++run)
            shows.push_back(showViewer(table, kKeyCount));

        // The worst shape for the view: one key, every chart its own group, so the
        // expanded root has a child per chart.
        std::vector<double> flat;
        const ChartTablePtr flatTable = flatMonth(*table);
        for (int run = 0; run < 3; ++run)
            flat.push_back(showViewer(flatTable, 1));

        const double buildMs = median(builds);
        const double showMs = median(shows);
        std::printf("rows %d, nodes %d, %.1f bytes per node (%.1f MB)\n", rows, tree.nodeCount(),
                    double(tree.memoryUsed()) / tree.nodeCount(), double(tree.memoryUsed()) / 1e6);
        std::printf("  %-50s %9.1f ms\n", loadWhat, loadMs);
        std::printf("  %-50s %9.1f ms  %5.1f %% of load\n", "tree build", buildMs, 100.0 * buildMs / loadMs);
        std::printf("  %-50s %9.1f ms  %5.1f %% of load\n", "viewer window: tree, model, view, first paint",
                    showMs, 100.0 * showMs / loadMs);
        std::printf("  %-50s %9.1f ms  %5.1f %% of load\n", "same, every chart its own group (worst case)",
                    median(flat), 100.0 * median(flat) / loadMs);
        std::fflush(stdout);
        QFile::remove(month + file);
    }
    return 0;
}
