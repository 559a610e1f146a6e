// Hostile chart image files, written by make_hostile_images.py, run through the
// viewer's image display: front, overlay, back and front again for each chart.
// Every case must end in its message or the not-available state (or, for a
// harmless file, a shown image) without a crash, a hang or unbounded memory.
#include "support/RecordBuilder.h"
#include "support/TestMonth.h"
#include "support/TestSeams.h"
#include "ground/ModMain.h"
#include "ground/WindowRefs.h"
#include "mainwnd/ImageCommands.h"
#include "mainwnd/frmToolBar.h"
#include "viewer/ImagePane.h"
#include "viewer/frmViewer.h"

#include <QDir>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// These tests look at the pane right after a display: pictures decode on
// the calling thread here (tst_imagedisplay covers the worker threads).
[[maybe_unused]] static const bool kDecodeOnCaller = (frmViewer::setDecodeOnWorkerByDefault(false), true);

namespace {

enum class Expect {
    Refused,    // the front is bad: no image on show
    FrontKept,  // a trace is bad: the overlay keeps the front
    BackRefused,  // the back (or a trace that is no file) is bad: nothing of it is shown
    BackShown,  // a readable back: its first page is shown
    Anything,   // damaged but decodable: whatever the decoder makes of it, without a crash
};

ChartRecord chart(const QString &fileName)
{
    return RecordBuilder().group(QStringLiteral("A ")).day(QStringLiteral("03/01/2024")).time(QStringLiteral("8:00")).file(fileName);
}

} // namespace

Q_DECLARE_METATYPE(Expect)

class tst_hostile_images : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void hostileFiles_data();
    void hostileFiles();

private:
    // Shown within the viewer, whether or not the window system shows the viewer.
    bool shown(const QWidget &w) const { return w.isVisibleTo(m_viewer.get()); }
    void writeManyScans(const QString &from, const QString &to);
    QTemporaryDir m_root;
    QString m_folder;
    QString m_images;
    QStringList m_cases;
    std::unique_ptr<SeamRecorder> m_seams;
    std::unique_ptr<frmToolBar> m_toolbar;
    std::unique_ptr<frmViewer> m_viewer;
};

void tst_hostile_images::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_folder = m_root.path() + QStringLiteral("/2024-03/");
    m_images = m_folder + QStringLiteral("Images/");
    QVERIFY(QDir().mkpath(m_images));

    QImage good(300, 200, QImage::Format_RGB32);
    good.fill(Qt::white);
    QPainter p(&good);
    p.setPen(QPen(Qt::red, 4));
    p.drawEllipse(good.rect().adjusted(20, 20, -20, -20));
    p.end();
    for (const char *format : {"jpg", "png", "tif"})
        QVERIFY(QImageWriter(m_images + QStringLiteral("good.") + QLatin1String(format)).write(good));

    QProcess script;
    script.start(QStringLiteral("python3"),
                 {QFINDTESTDATA("make_hostile_images.py"), m_images});
    QVERIFY(script.waitForFinished(60000));
    QCOMPARE(script.exitCode(), 0);
    for (const QByteArray &line : script.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            m_cases.append(QString::fromUtf8(line.left(line.indexOf(' '))));
    }
    QVERIFY(m_cases.size() >= 20);
    writeManyScans(m_images + QStringLiteral("good.jpg"), m_images + QStringLiteral("manyscans.jpg"));
    m_cases.append(QStringLiteral("manyscans"));
}

// The good JPEG with its one scan repeated thousands of times: every marker
// legal, far too many passes to decode.
void tst_hostile_images::writeManyScans(const QString &from, const QString &to)
{
    QFile in(from);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray plain = in.readAll();
    const qsizetype sos = plain.indexOf("\xFF\xDA");
    const qsizetype eoi = plain.lastIndexOf("\xFF\xD9");
    QVERIFY(sos > 0 && eoi > sos);
    QByteArray out = plain.left(sos);
    for (int i = 0; i < 3000; ++i)
        out += plain.mid(sos, eoi - sos);
    out += plain.mid(eoi);
    QFile f(to);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(out), out.size());
}

void tst_hostile_images::init()
{
    m_seams = std::make_unique<SeamRecorder>();
    ModMain::resetState(); ModMain::resetWindowRefs();
    m_toolbar = std::make_unique<frmToolBar>();
    ModMain::gfrmToolBar = m_toolbar.get();
    m_viewer = std::make_unique<frmViewer>();
    m_viewer->setMonth(TestMonth::of({chart(QStringLiteral("good.jpg"))}, m_folder));
    m_viewer->Form_Load();
    m_viewer->show();
    // The toolbar's image buttons follow the viewer's image commands.
    auto *commands = new ImageCommands(m_toolbar.get());
    commands->attachToolBar(m_toolbar.get());
    commands->setViewer(m_viewer.get());
}

void tst_hostile_images::cleanup()
{
    m_viewer.reset();
    m_toolbar.reset();
    m_seams.reset();
}

void tst_hostile_images::hostileFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Expect>("expect");
    const QStringList refused{"jpegcut", "pngcut", "pngbad", "tiffcut", "tiffbad", "pnghuge", "jpegbomb",
                              "gifbomb", "svgjpg", "noise", "pipe", "folder", "zero", "manyscans",
                              "slowjpeg", "passesjpeg", "coefjpeg"};
    const QStringList frontKept{"noisers", "bombrs", "hugebs"};
    for (const QString &c : refused)
        QTest::newRow(qPrintable(c)) << c << Expect::Refused;
    for (const QString &c : frontKept)
        QTest::newRow(qPrintable(c)) << c << Expect::FrontKept;
    QTest::newRow("svgback") << QStringLiteral("svgback") << Expect::BackRefused;
    QTest::newRow("pipers") << QStringLiteral("pipers") << Expect::BackRefused;
    QTest::newRow("multipage") << QStringLiteral("multipage") << Expect::BackShown;
    QTest::newRow("jpegbad") << QStringLiteral("jpegbad") << Expect::Anything;
    QTest::newRow("pngbomb") << QStringLiteral("pngbomb") << Expect::Anything;
}

void tst_hostile_images::hostileFiles()
{
    QFETCH(QString, name);
    QFETCH(Expect, expect);
    QVERIFY2(m_cases.contains(name), "the script no longer writes this case");
    ImagePane &pane = *m_viewer->ldLead[0];
    m_viewer->setCurrentFileName(name + QStringLiteral(".jpg"));

    m_viewer->mblnNewChart = true;
    m_viewer->m_ButtonClicked(2);
    switch (expect) {
    case Expect::Refused:
        QVERIFY(!pane.hasImage() || !shown(pane));
        QVERIFY(shown(*m_viewer->lblNotAvailable));
        // The user is told: by a message, or by the caption the hidden pane uncovers.
        QVERIFY(!m_seams->messages.isEmpty() || !shown(pane));
        break;
    case Expect::FrontKept:
    case Expect::BackRefused:
    case Expect::BackShown:
        QVERIFY(shown(pane));
        QCOMPARE(pane.bitmapWidth(), 300);
        break;
    case Expect::Anything:
        break;
    }

    m_viewer->m_ButtonClicked(3);
    if (expect == Expect::FrontKept) {
        // The front stays, with whatever traces could be read laid over it.
        QVERIFY(shown(pane));
        QCOMPARE(pane.bitmapWidth(), 300);
    }

    m_viewer->m_ButtonClicked(4);
    if (expect == Expect::BackShown) {
        QCOMPARE(m_viewer->prpImageMode(), QStringLiteral("Back"));
        QCOMPARE(pane.bitmapWidth(), 64);   // the first page of the two
        QCOMPARE(pane.bitmapHeight(), 48);
    }
    if (expect == Expect::BackRefused)
        QVERIFY(!pane.hasImage() || !shown(pane));

    m_viewer->m_ButtonClicked(2);
    // Every failure that was reported names its number as its title, or is the
    // missing-file warning.
    for (const RecordedMessage &m : m_seams->messages) {
        bool numeric = false;
        m.title.toInt(&numeric);
        QVERIFY2(numeric || m.title == QStringLiteral("Warning") || m.title == QStringLiteral("frmMain.tlbToolbar"),
                 qPrintable(m.title + QStringLiteral(": ") + m.text));
    }
}

QTEST_MAIN(tst_hostile_images)
#include "tst_hostile_images.moc"
