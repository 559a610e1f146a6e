#pragma once
// Sample data for Pellomir: a data root with several production months, each
// holding one chart data file and an Images folder with chart fronts, traces,
// prepared overlays and backs. Everything is derived from a seed, so the same
// options always give the same files.
//
// Images are rendered once into a small pool of distinct chart sets; the
// thousands of charts in the data files get their files as hard links into that
// pool, which keeps a full root small and quick to write.
#include <QList>
#include <QString>
#include <QStringList>

namespace SampleData {

struct Options {
    quint64 seed = 20231130;
    QStringList months{QStringLiteral("2023-11"), QStringLiteral("2023-12"), QStringLiteral("2024-01")};
    int rowsPerMonth = 3000;          // the months get this many rows, give or take 8 percent
    bool varyRows = true;             // false: every month gets exactly rowsPerMonth rows
    QString dataFileName = QStringLiteral("charts.txt");
    int legacyEncodingMonth = 1;      // index of the month whose file is Windows-1252 (-1: none)

    bool images = true;
    int imageSize = 2000;             // side of an ordinary chart scan
    int largeImageSize = 4000;        // a few charts (one per month) are scanned this large; 0: none
    int hugeImageSize = 7200;         // exactly one chart of the root is this large; 0: none
    int poolSize = 24;                // distinct ordinary chart sets to render
    int threads = 0;                  // render threads; 0: one per core
};

// A chart whose image files were arranged on purpose to show one situation.
struct SpecialChart {
    QString kind;       // "missing-front", "only-bs", "rs-and-a", ... (see specialKinds())
    QString month;
    QString clientId;
    QString meterId;
    QString dateOn;
    QString timeOn;
    QString fileName;   // the "FILE NAME" cell
};

struct Report {
    bool ok = false;
    QString error;                    // first failure, when !ok
    QStringList months;
    QList<int> rows;                  // data rows written per month
    QList<SpecialChart> specials;
    int setsRendered = 0;             // distinct chart image sets
    int filesWritten = 0;             // image files rendered and encoded
    int hardLinks = 0;
    int symLinks = 0;                 // used only when hard links fail
    int copies = 0;                   // used only when neither link works
};

// The kinds of special charts, in the order they are arranged in every month.
// "large" appears in as many months as there are (one chart each), "huge" once,
// in the first month; "na-name" and "lost-name" point at rows without images.
QStringList specialKinds();

// Column names of a data file, in file order: the columns of the chart table
// (data/ChartFields.h), which the program reads (readColumns()), then a few it
// ignores.
QStringList fileColumns();
QStringList readColumns();

// Writes a whole data root. The root is created if needed; files of the same
// names are replaced, nothing else is touched. Also writes "sample-cases.txt"
// in the root, listing the special charts.
Report writeRoot(const QString &root, const Options &options);

// Writes one data file of exactly `rows` data rows for the production month
// `month` ("YYYY-MM"), UTF-8 or Windows-1252. From 20 rows on it carries the odd
// cases, at least one of each: rows without client id (empty, a blank, a quoted
// blank), "N/A" and "LOST"/"Lost" file names, empty cells, quoted cells with
// commas, one with a doubled quote. Smaller files have none of them.
bool writeDataFile(const QString &path, int rows, quint64 seed, const QString &month,
                   bool windows1252, QString *error);

} // namespace SampleData
