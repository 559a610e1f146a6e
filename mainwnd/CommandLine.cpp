/*
 * Turns the argument list into a Request, builds the usage text from the option table, and answers
 * the requests that end the program before it runs. parse() comes first. withStoredRoot() can then
 * make a --month with no folder an error once the stored root is known. answer() prints help,
 * version or the error and gives the exit status, or -1 to go on running.
 */
#include "mainwnd/CommandLine.h"

#include <cstdio>

namespace CommandLine {

namespace {

// One row of the usage text. usageText() pads names to 16 columns; a longer one pushes its
// description right rather than being cut.
struct Option {
    const char *names;  // as shown in the usage
    const char *description;
};

// Only usageText() reads this table. parse() matches each option by its own spelling, so an option
// added here needs its own branch there too.
constexpr Option kOptions[] = {
    {"-h, --help", "Shows this help and exits."},
    {"-v, --version", "Shows the program's version and exits."},
    {"--month NAME", "Opens the month NAME of FOLDER (or of the stored root)."},
};

// Qt's own options; the first group takes a value (as the next argument or
// after "=").
const QStringList &qtOptionsWithValue()
{
    // These are matched against optionName(), so each is accepted with one dash or two: "-style x"
    // and "--style=x" alike.
    static const QStringList names{"platform",   "platformpluginpath", "platformtheme", "plugin",
                                   "qwindowgeometry", "geometry",      "qwindowtitle",  "title",
                                   "qwindowicon", "icon",              "session",       "style",
                                   "stylesheet", "display",            "name",          "qmljsdebugger"};
    return names;
}

const QStringList &qtFlags()
{
    static const QStringList names{"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};
    return names;
}

// The option's name without its dashes and value: "--month=x" -> "month".
QString optionName(const QString &arg)
{
    // One or two dashes are cut: "-style=x" and "--style=x" both give "style". A lone "-" never
    // gets here, since parse() takes it for a folder.
    QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype eq = name.indexOf(QLatin1Char('='));
    return eq < 0 ? name : name.left(eq);
}

Request failure(const QString &message)
{
    Request r;
    r.action = Request::Error;
    r.error = message;
    return r;
}

} // namespace

Request parse(const QStringList &arguments)
{
    Request r;
    bool optionsEnded = false;
    bool help = false;
    bool version = false;
    // Index 0 is the program's name. An error returns at once, so "--help --bogus" gives Error,
    // not ShowHelp.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // After "--", and for a lone "-", the argument is taken as the folder even when it starts
        // with a dash.
        const bool isOption = !optionsEnded && arg.size() > 1 && arg.startsWith(QLatin1Char('-'));
        if (!isOption) {
            if (!r.folder.isEmpty())
                return failure(QStringLiteral("only one folder can be given: %1").arg(arg));
            r.folder = arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const QString name = optionName(arg);
        const bool hasInlineValue = arg.contains(QLatin1Char('='));
        // Only these exact spellings count: "--help=x" falls through to the unknown-option error.
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            help = true;
        } else if (arg == QLatin1String("-v") || arg == QLatin1String("--version")) {
            version = true;
        } else if (arg.startsWith(QLatin1String("--")) && name == QLatin1String("month")) {
            QString value;
            if (hasInlineValue)
                value = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
            else if (i + 1 < arguments.size())
                value = arguments.at(++i);
            // This covers "--month=", and --month as the last argument, where there is no next one
            // to take.
            if (value.isEmpty())
                return failure(QStringLiteral("--month needs the name of a production month"));
            r.month = value;
        } else if (qtOptionsWithValue().contains(name)) {
            // The value is the next argument, passed over unread. At the end of the list i goes
            // past the end and the loop just stops.
            if (!hasInlineValue)
                ++i;
        } else if (!qtFlags().contains(name)) {
            return failure(QStringLiteral("unknown option: %1").arg(arg));
        }
    }
    // Help wins over version when both are given. Neither changes folder or month.
    if (help)
        r.action = Request::ShowHelp;
    else if (version)
        r.action = Request::ShowVersion;
    return r;
}

QString usageText()
{
    QString text = QStringLiteral(
        "Usage: pellomir [options] [FOLDER]\n"
        "Views a month of orifice-meter charts.\n"
        "\n"
        "FOLDER is a data root (the program then asks for the month) or a month\n"
        "folder (it then asks for the sort keys).\n"
        "\n"
        "Options:\n");
    for (const Option &o : kOptions)
        text += QStringLiteral("  %1  %2\n").arg(QString::fromLatin1(o.names).leftJustified(16), QString::fromLatin1(o.description));
    return text;
}

Request withStoredRoot(Request request, const QString &storedRoot)
{
    if (request.action == Request::Run && !request.month.isEmpty() && request.folder.isEmpty()
        && storedRoot.isEmpty()) {
        request.action = Request::Error;
        request.error = QStringLiteral("--month needs a FOLDER: no data root has been chosen yet");
    }
    return request;
}

int answer(const Request &request, const QString &version)
{
    switch (request.action) {
    case Request::ShowHelp:
        std::fputs(qPrintable(usageText()), stdout);
        return 0;
    case Request::ShowVersion:
        std::printf("Pellomir %s\n", qPrintable(version));
        return 0;
    case Request::Error:
        std::fprintf(stderr, "pellomir: %s\n\n%s", qPrintable(request.error), qPrintable(usageText()));
        return 2;
    case Request::Run:
        break;
    }
    return -1;
}

} // namespace CommandLine
