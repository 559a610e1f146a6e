// pellomir-sample: writes a sample data root, or a single data file.
#include "SampleData.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <cstdio>

namespace {

// Holds the handler Qt had before ours; messageHandler passes every message it does not drop on to
// it, so it is set before the application object is built.
QtMessageHandler previousHandler = nullptr;

// Qt complains about a missing XDG_RUNTIME_DIR on machines without a desktop
// session; it does not matter for writing files, so keep it off the screen.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Only warnings whose text starts with this prefix are dropped; any other warning, and every
    // other message type, goes on.
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    previousHandler(type, context, message);
}

// Prints the message with the tool's prefix to stderr and returns 1, so main can end with `return
// fail(...)` and exit status 1.
int fail(const QString &message)
{
    std::fprintf(stderr, "pellomir-sample: %s\n", qPrintable(message));
    return 1;
}

// Leaves *value untouched when the option is absent, so the caller's preset default stands.
// Otherwise it accepts only a whole number from low to high, both included: `--rows 2000001` fails
// against 0..2000000, and "12abc" fails because toLongLong rejects trailing text.
bool readNumber(const QCommandLineParser &parser, const QString &name, qint64 low, qint64 high, qint64 *value,
                QString *error)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const qint64 v = parser.value(name).toLongLong(&ok);
    if (!ok || v < low || v > high) {
        *error = QStringLiteral("--%1 wants a whole number from %2 to %3, not \"%4\"")
                     .arg(name)
                     .arg(low)
                     .arg(high)
                     .arg(parser.value(name));
        return false;
    }
    *value = v;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // The charts are drawn into images only; no window system is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    previousHandler = qInstallMessageHandler(messageHandler);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("pellomir-sample"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes a sample data root for Pellomir: production months (2023-11, 2023-12, 2024-01), each with a "
        "data file charts.txt and an Images folder of chart fronts, traces, overlays and backs. The special "
        "charts are listed in sample-cases.txt in the root.\n"
        "With --data-file, writes one data file only."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("root"), QStringLiteral("The data root to write."));
    parser.addOption({QStringLiteral("data-file"), QStringLiteral("Write only this data file."), QStringLiteral("path")});
    parser.addOption({QStringLiteral("rows"),
                      QStringLiteral("Data rows: of the data file, or per month of a root, give or take 8 percent (default 3000)."),
                      QStringLiteral("n")});
    parser.addOption({QStringLiteral("seed"), QStringLiteral("Seed of everything random (default 20231130)."),
                      QStringLiteral("s")});
    parser.addOption({QStringLiteral("month"),
                      QStringLiteral("Production month of the data file, YYYY-MM (default 2023-12)."),
                      QStringLiteral("month")});
    parser.addOption({QStringLiteral("windows-1252"), QStringLiteral("Encode the data file in Windows-1252, not UTF-8.")});
    parser.addOption({QStringLiteral("no-images"), QStringLiteral("Write the data root without images.")});
    parser.addOption({QStringLiteral("image-size"),
                      QStringLiteral("Side of an ordinary chart image in pixels (default 2000); the large and the "
                                     "huge ones scale with it."),
                      QStringLiteral("pixels")});
    parser.process(app);

    QString error;
    qint64 rows = 3000;
    qint64 seed = 20231130;
    qint64 imageSize = 2000;
    // The || chain stops at the first bad option, so error names that one only. The seed's range
    // stops at the largest qint64, so the later cast to quint64 keeps its value.
    if (!readNumber(parser, QStringLiteral("rows"), 0, 2000000, &rows, &error)
        || !readNumber(parser, QStringLiteral("seed"), 0, 0x7FFFFFFFFFFFFFFFll, &seed, &error)
        || !readNumber(parser, QStringLiteral("image-size"), 64, 8000, &imageSize, &error))
        return fail(error);

    // Single-file mode: no root is written. The month defaults to 2023-12 and is passed on as
    // given, unchecked here.
    if (parser.isSet(QStringLiteral("data-file"))) {
        if (!parser.positionalArguments().isEmpty())
            return fail(QStringLiteral("give either a data root or --data-file, not both"));
        const QString month = parser.isSet(QStringLiteral("month")) ? parser.value(QStringLiteral("month"))
                                                                    : QStringLiteral("2023-12");
        const QString path = parser.value(QStringLiteral("data-file"));
        if (!SampleData::writeDataFile(path, int(rows), quint64(seed), month, parser.isSet(QStringLiteral("windows-1252")),
                                       &error))
            return fail(error);
        return 0;
    }

    // Root mode needs exactly one positional argument; none or several print the help text first,
    // then fail.
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.helpText()));
        return fail(QStringLiteral("name one data root"));
    }
    // These two options only shape a single data file. In root mode they are refused rather than
    // silently ignored.
    for (const char *option : {"month", "windows-1252"})
        if (parser.isSet(QString::fromLatin1(option)))
            return fail(QStringLiteral("--%1 goes with --data-file only").arg(QLatin1String(option)));

    const QString root = parser.positionalArguments().constFirst();
    SampleData::Options options;
    options.seed = quint64(seed);
    options.rowsPerMonth = int(rows);
    options.images = !parser.isSet(QStringLiteral("no-images"));
    options.imageSize = int(imageSize);
    // The large and huge sizes follow the ordinary one: 2000 gives 4000 and 7200, the Options
    // defaults. The multiplication comes before the integer division, so 1001 gives 36036 / 10 =
    // 3603. At the 8000 upper bound this is 28800, well within int.
    options.largeImageSize = int(imageSize * 2);
    options.hugeImageSize = int(imageSize * 36 / 10);

    std::fprintf(stderr, "pellomir-sample: writing sample data to %s ...\n", qPrintable(QDir::toNativeSeparators(root)));
    QElapsedTimer timer;
    timer.start();
    const SampleData::Report report = SampleData::writeRoot(root, options);
    if (!report.ok)
        return fail(report.error);
    // Sums the rows written in each month for the one-line summary.
    int total = 0;
    for (int n : report.rows)
        total += n;
    // The note on symbolic links and copies is printed only when the file system refused hard
    // links at least once, that is when their sum is above zero.
    std::fprintf(stderr,
                 "pellomir-sample: %lld months, %d rows, %d chart sets, %d image files rendered, %d hard links%s "
                 "in %.1f s\n",
                 qlonglong(report.months.size()), total, report.setsRendered, report.filesWritten, report.hardLinks,
                 report.symLinks + report.copies > 0
                     ? qPrintable(QStringLiteral(" (file system without hard links: %1 symbolic links, %2 copies)")
                                      .arg(report.symLinks)
                                      .arg(report.copies))
                     : "",
                 timer.elapsed() / 1000.0);
    return 0;
}
