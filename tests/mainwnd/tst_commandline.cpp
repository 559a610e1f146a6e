// The built program answers --help and --version on the command line, without
// a display and without opening a window.
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

class tst_commandline : public QObject
{
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
};

void tst_commandline::answers_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("expected");  // each must appear in the output
    QTest::newRow("--help") << QStringList{"--help"} << QStringList{"Usage: pellomir", "--help", "--version"};
    QTest::newRow("-h") << QStringList{"-h"} << QStringList{"--help", "--version"};
    QTest::newRow("--version") << QStringList{"--version"} << QStringList{"Pellomir 1.0"};
    QTest::newRow("-v") << QStringList{"-v"} << QStringList{"Pellomir 1.0"};
}

void tst_commandline::answers()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, expected);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display to open a window on: a program that tried would fail.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PELLOMIR_PROGRAM), args);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    for (const QString &text : expected)
        QVERIFY2(out.contains(text), qPrintable(out));
}

QTEST_GUILESS_MAIN(tst_commandline)
#include "tst_commandline.moc"
