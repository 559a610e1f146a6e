// The command line: how arguments are read, and the built program answering
// --help, --version and a wrong option without a display or a window.
#include "mainwnd/CommandLine.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

// Two kinds of check: parse rows call CommandLine::parse in this process, while answers rows start
// the built program as a child process and read its exit code and output.
class tst_commandline : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void helpNamesEveryOption();
    void answers_data();
    void answers();
};

// Each row gives the arguments after the program name, the expected action, and the folder and
// month that are checked only when the action is not error.
void tst_commandline::parse_data()
{
    QTest::addColumn<QStringList>("args");  // after the program's name
    QTest::addColumn<QString>("action");    // run, help, version, error
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("month");

    QTest::newRow("nothing") << QStringList{} << "run" << "" << "";
    QTest::newRow("a folder") << QStringList{"/data/root"} << "run" << "/data/root" << "";
    QTest::newRow("--month NAME") << QStringList{"--month", "2001-09", "/r"} << "run" << "/r" << "2001-09";
    // After '=' the whole rest is the month, a space included, and the option may follow the
    // folder.
    QTest::newRow("--month=NAME") << QStringList{"/r", "--month=2001 09"} << "run" << "/r" << "2001 09";
    QTest::newRow("--month alone") << QStringList{"--month"} << "error" << "" << "";
    QTest::newRow("--month=") << QStringList{"--month="} << "error" << "" << "";
    QTest::newRow("unknown long") << QStringList{"--fullscreen"} << "error" << "" << "";
    QTest::newRow("unknown short") << QStringList{"-x", "/r"} << "error" << "" << "";
    // Only one folder is accepted; a second name that is not an option makes the request an error.
    QTest::newRow("two folders") << QStringList{"/a", "/b"} << "error" << "" << "";
    QTest::newRow("help wins over a folder") << QStringList{"/r", "--help"} << "help" << "/r" << "";
    QTest::newRow("-h") << QStringList{"-h"} << "help" << "" << "";
    QTest::newRow("--version") << QStringList{"--version"} << "version" << "" << "";
    // An unknown option after --help still yields error, so help does not stop the reading of
    // later arguments.
    QTest::newRow("an error wins over help") << QStringList{"--help", "--bogus"} << "error" << "" << "";
    // The toolkit's own options are its to read, with their values.
    QTest::newRow("Qt's -platform VALUE") << QStringList{"-platform", "offscreen", "/r"} << "run" << "/r" << "";
    // A value joined by '=' stays with the toolkit's option, so no folder is left over.
    QTest::newRow("Qt's -style=VALUE") << QStringList{"-style=fusion"} << "run" << "" << "";
    QTest::newRow("Qt's --reverse") << QStringList{"--reverse"} << "run" << "" << "";
    // After "--" everything is a folder, even a name starting with a dash.
    QTest::newRow("-- then -dash") << QStringList{"--", "-odd name"} << "run" << "-odd name" << "";
    // A single dash is not treated as an option, so it becomes the folder.
    QTest::newRow("a lone dash is a name") << QStringList{"-"} << "run" << "-" << "";
}

void tst_commandline::parse()
{
    QFETCH(QStringList, args);
    QFETCH(QString, action);
    QFETCH(QString, folder);
    QFETCH(QString, month);
    // parse is given the program name first, as in argv, so the rows list only what follows it.
    const CommandLine::Request r = CommandLine::parse(QStringList{"pellomir"} + args);
    // The list's order must match the values of the Request action enum: run 0, help 1, version 2,
    // error 3.
    static const QStringList actions{"run", "help", "version", "error"};
    QCOMPARE(actions.at(r.action), action);
    // An error message is present exactly when the action is error.
    QCOMPARE(r.error.isEmpty(), action != "error");
    if (action != "error") {
        QCOMPARE(r.folder, folder);
        QCOMPARE(r.month, month);
    }
}

void tst_commandline::helpNamesEveryOption()
{
    const QString usage = CommandLine::usageText();
    // The usage must begin with this exact first line, newline included.
    QVERIFY(usage.startsWith("Usage: pellomir [options] [FOLDER]\n"));
    for (const char *option : {"--help", "-h", "--version", "-v", "--month NAME"})
        QVERIFY2(usage.contains(QLatin1String(option)), option);
    // Every option named in the usage is one the program reads.
    for (const QString &line : usage.split('\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.startsWith('-'))
            continue;
        QStringList args{"pellomir"};
        // Example: "-h, --help  Show help" is cut at the first double space to "-h, --help", and
        // the last comma part gives "--help"; "--month NAME  ..." gives the pair "--month",
        // "NAME". Option and description must therefore be separated by two spaces.
        args << trimmed.section(QLatin1String("  "), 0, 0).section(QLatin1Char(','), -1).trimmed().split(' ');
        // Each option named in the usage, with its placeholder value, must parse without error.
        QVERIFY2(CommandLine::parse(args).action != CommandLine::Request::Error, qPrintable(trimmed));
    }
}

void tst_commandline::answers_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("expected");  // each must appear in the output
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("onStderr");  // the text is on standard error, standard output empty
    QTest::newRow("--help") << QStringList{"--help"} << QStringList{"Usage: pellomir", "--help", "--version", "--month"}
                            << 0 << false;
    QTest::newRow("-h") << QStringList{"-h"} << QStringList{"--help", "--version"} << 0 << false;
    QTest::newRow("--version") << QStringList{"--version"} << QStringList{"Pellomir 1.0"} << 0 << false;
    QTest::newRow("-v") << QStringList{"-v"} << QStringList{"Pellomir 1.0"} << 0 << false;
    // A wrong option exits with status 2 and prints the message and the usage on standard error.
    QTest::newRow("unknown option") << QStringList{"--frobnicate", "/tmp"}
                                    << QStringList{"unknown option: --frobnicate", "Usage: pellomir"} << 2 << true;
    QTest::newRow("--month without a name") << QStringList{"--month"} << QStringList{"--month", "Usage: pellomir"}
                                            << 2 << true;
    // No folder given and none stored (an empty settings folder): no month to open.
    QTest::newRow("--month without any root") << QStringList{"--month", "2001-09"}
                                              << QStringList{"--month needs a FOLDER", "Usage: pellomir"} << 2 << true;
}

void tst_commandline::answers()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, expected);
    QFETCH(int, status);
    QFETCH(bool, onStderr);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display to open a window on: a program that tried would fail.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The platform name does not exist, so no real display can be picked in its place.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    QTemporaryDir settings;
    // Settings are read from an empty temporary folder, so no stored root exists; the "--month
    // without any root" row depends on that.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PELLOMIR_PROGRAM), args);
    // A child that hangs fails the row after 20 seconds and does not block the run.
    QVERIFY(program.waitForFinished(20000));
    // A normal exit rules out a crash before the exit code is checked.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    const QString stdOut = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(program.readAllStandardError());
    // The stream that should carry nothing must be entirely empty.
    QCOMPARE(onStderr ? stdOut : stdErr, QString());
    const QString out = onStderr ? stdErr : stdOut;
    for (const QString &text : expected)
        QVERIFY2(out.contains(text), qPrintable(out));
}

QTEST_GUILESS_MAIN(tst_commandline)
#include "tst_commandline.moc"
