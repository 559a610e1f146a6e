// The viewer's index of its Images folder: listed once and kept across
// displays, listed again when the folder changes, matching names whatever
// their letter case and Unicode normalisation form, and never leading outside
// the folder.
#include "ground/FileNames.h"
#include "images/ImageDecode.h"
#include "images/ImageFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <QBuffer>
#include <QImageWriter>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ImageFiles;

namespace {

void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// The folder's modification time, put back to what it was: as a change made in
// the same clock tick as a listing leaves it.
struct timespec modified(const QString &folder)
{
    struct stat st {};
    ::stat(QFile::encodeName(folder).constData(), &st);
    return st.st_mtim;
}
bool setModified(const QString &folder, const struct timespec &when)
{
    const struct timespec both[2] = {when, when};
    return ::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), both, 0) == 0;
}
bool dateBack(const QString &folder)
{
    struct timespec when = modified(folder);
    when.tv_sec -= 3600;
    return setModified(folder, when);
}

// A file named by raw bytes (a name that is no UTF-8), with the given content.
bool writeRaw(const QByteArray &path, const QByteArray &content = {})
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && ok;
}

} // namespace

class TestImageIndex : public QObject
{
    Q_OBJECT
private slots:
    void listedOnceAcrossDisplays();
    void changedFolderListedAgain();
    void sameTickChangeFoundOnMiss();
    void normalisationAndCase_data();
    void normalisationAndCase();
    void staysInsideTheFolder();
    void foreignBytes_data();
    void foreignBytes();
    void foreignBytesOpenedAndConfined();
};

void TestImageIndex::listedOnceAcrossDisplays()
{
    QTemporaryDir dir;
    const QString images = dir.path() + "/Images/";
    QVERIFY(QDir().mkpath(images));
    for (int i = 0; i < 20; ++i)
        touch(images + QStringLiteral("C%1.JPG").arg(i));
    QVERIFY(dateBack(images));
    // Setting the time moved the folder's change time to now; a listing is
    // trusted once it is two seconds past that, however slow the displays are.
    QThread::msleep(2100);
    FolderIndex index;
    for (int i = 0; i < 20; ++i) {
        const Found f = findChartFiles(images, QStringLiteral("C%1.jpg").arg(i), index);
        QCOMPARE(f[Front], images + QStringLiteral("C%1.JPG").arg(i));
        QVERIFY(!f.exists(TraceBlue));   // missing names do not list the folder again
    }
    QCOMPARE(index.listings(), 1);
}

void TestImageIndex::changedFolderListedAgain()
{
    QTemporaryDir dir;
    const QString images = dir.path() + "/Images/";
    QVERIFY(QDir().mkpath(images));
    touch(images + "C1.JPG");
    QVERIFY(dateBack(images));
    FolderIndex index;
    QVERIFY(findChartFiles(images, "C1.jpg", index).exists(Front));
    QVERIFY(!findChartFiles(images, "C2.jpg", index).exists(Front));

    // A file added or removed counts from the next display on.
    touch(images + "c2.jpg");
    QCOMPARE(findChartFiles(images, "C2.jpg", index)[Front], images + "c2.jpg");
    QVERIFY(QFile::remove(images + "C1.JPG"));
    QVERIFY(!findChartFiles(images, "C1.jpg", index).exists(Front));
    QVERIFY(index.listings() >= 2);

    // Another folder is another listing.
    const QString other = dir.path() + "/Other/";
    QVERIFY(QDir().mkpath(other));
    touch(other + "C1.JPG");
    QCOMPARE(findChartFiles(other, "C1.jpg", index)[Front], other + "C1.JPG");
}

void TestImageIndex::sameTickChangeFoundOnMiss()
{
    QTemporaryDir dir;
    const QString images = dir.path() + "/Images/";
    QVERIFY(QDir().mkpath(images));
    touch(images + "C1.JPG");
    FolderIndex index;
    QVERIFY(findChartFiles(images, "C1.jpg", index).exists(Front));
    const struct timespec listedAt = modified(images);
    touch(images + "C2.JPG");
    QVERIFY(setModified(images, listedAt));
    QTest::qWait(30);   // the next display
    QCOMPARE(findChartFiles(images, "C2.jpg", index)[Front], images + "C2.JPG");
}

void TestImageIndex::normalisationAndCase_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("wanted");
    const QString nfc = QStringLiteral("Caf\u00e9");
    const QString nfd = QStringLiteral("Cafe\u0301");
    QTest::newRow("NFC wanted, NFD stored") << nfd + ".jpg" << nfc + ".jpg";
    QTest::newRow("NFD wanted, NFC stored") << nfc + ".jpg" << nfd + ".jpg";
    QTest::newRow("NFD stored, other case") << (nfd + ".jpg").toUpper() << nfc + ".jpg";
    QTest::newRow("Greek sigma forms") << QStringLiteral("\u03a3\u039f\u03a3.JPG") << QStringLiteral("\u03c3\u03bf\u03c3.jpg");
}

void TestImageIndex::normalisationAndCase()
{
    QFETCH(QString, stored);
    QFETCH(QString, wanted);
    QTemporaryDir dir;
    const QString images = dir.path() + "/Images/";
    QVERIFY(QDir().mkpath(images));
    touch(images + stored);
    FolderIndex index;
    QCOMPARE(findChartFiles(images, wanted, index)[Front], images + stored);
    QCOMPARE(FolderIndex::keyOf(stored), FolderIndex::keyOf(wanted));
}

void TestImageIndex::staysInsideTheFolder()
{
    QTemporaryDir dir;
    const QString month = dir.path() + "/2024-03/";
    const QString elsewhere = dir.path() + "/elsewhere/";
    QVERIFY(QDir().mkpath(month) && QDir().mkpath(elsewhere));
    touch(elsewhere + "C1.JPG");
    touch(dir.path() + "/secret.jpg");
    // An Images folder that is a link to another folder is followed.
    QVERIFY(QFile::link(elsewhere, month + "Images"));
    QVERIFY(QFile::link(dir.path() + "/secret.jpg", elsewhere + "c2.JPG"));
    QVERIFY(QDir().mkpath(elsewhere + "C3.JPG"));   // a folder is no image file
    FolderIndex index;
    const QString images = month + "Images/";
    QCOMPARE(findChartFiles(images, "C1.jpg", index)[Front], images + "C1.JPG");
    QVERIFY(!findChartFiles(images, "C2.jpg", index).exists(Front));   // resolves outside: missing
    QVERIFY(!findChartFiles(images, "C3.jpg", index).exists(Front));
    QVERIFY(!findChartFiles(images, "../secret.jpg", index).exists(Front));
}

// Names written on Windows reach the folder in Windows-1252 bytes: each is
// found by its reading, in any case, and by the spelling a lossy UTF-8 reading
// gives it when that spelling stands for that name alone.
void TestImageIndex::foreignBytes_data()
{
    QTest::addColumn<QByteArrayList>("stored");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QByteArray>("found");   // empty: nothing found
    const QString readable = QStringLiteral("donn\u00e9es.jpg");
    const QString lossy = QStringLiteral("donn\ufffdes.jpg");
    QTest::newRow("its Windows-1252 reading") << QByteArrayList{"donn\xe9" "es.jpg"} << readable
                                              << QByteArray("donn\xe9" "es.jpg");
    QTest::newRow("its reading in another case") << QByteArrayList{"DONN\xc9" "ES.JPG"} << readable
                                                 << QByteArray("DONN\xc9" "ES.JPG");
    QTest::newRow("its U+FFFD spelling") << QByteArrayList{"donn\xe9" "es.jpg"} << lossy
                                         << QByteArray("donn\xe9" "es.jpg");
    QTest::newRow("a U+FFFD spelling of two names")
        << QByteArrayList{"donn\xe9" "es.jpg", "donn\xe8" "es.jpg"} << lossy << QByteArray();
    QTest::newRow("the UTF-8 name first") << QByteArrayList{"donn\xe9" "es.jpg", "donn\xc3\xa9" "es.jpg"}
                                          << readable << QByteArray("donn\xc3\xa9" "es.jpg");
    QTest::newRow("another name") << QByteArrayList{"donn\xe9" "es.jpg"} << QStringLiteral("donnees.jpg")
                                  << QByteArray();
}

void TestImageIndex::foreignBytes()
{
    QFETCH(QByteArrayList, stored);
    QFETCH(QString, wanted);
    QFETCH(QByteArray, found);
    QTemporaryDir dir;
    const QString images = dir.path() + "/Images/";
    QVERIFY(QDir().mkpath(images));
    for (const QByteArray &name : stored)
        QVERIFY(writeRaw(QFile::encodeName(images) + name));
    FolderIndex index;
    const Found files = findChartFiles(images, wanted, index);
    QCOMPARE(FileNames::nativePath(files[Front]), found.isEmpty() ? QByteArray() : QFile::encodeName(images) + found);
}

// A name found by its bytes opens by them, its trace beside it too; the
// message names it readably; a link by such a name out of the folder is missing.
void TestImageIndex::foreignBytesOpenedAndConfined()
{
    QTemporaryDir dir;
    const QString images = dir.path() + "/Images/";
    QVERIFY(QDir().mkpath(images));
    const QByteArray folder = QFile::encodeName(images);
    QImage img(16, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    QVERIFY(QImageWriter(&buf, "jpeg").write(img));
    QVERIFY(writeRaw(folder + "donn\xe9" "es.jpg", jpeg));
    QVERIFY(writeRaw(folder + "donn\xe9" "es.rs", jpeg));
    QVERIFY(writeRaw(folder + "vid\xe9" ".jpg"));
    QVERIFY(writeRaw(QFile::encodeName(dir.path()) + "/secret.jpg", jpeg));
    QCOMPARE(::symlink("../secret.jpg", (folder + "s\xe9" "cret.jpg").constData()), 0);

    FolderIndex index;
    const Found found = findChartFiles(images, QStringLiteral("Donn\u00e9es.jpg"), index);
    QVERIFY(found.exists(Front) && found.exists(TraceBlue));
    const ImageDecode::Result front = ImageDecode::readImageFile(found[Front]);
    QVERIFY2(front.ok(), qPrintable(front.message));
    QCOMPARE(front.image.size(), img.size());
    QVERIFY(ImageDecode::readImageFile(found[TraceBlue]).ok());

    const Found empty = findChartFiles(images, QStringLiteral("vid\u00e9.jpg"), index);
    const ImageDecode::Result none = ImageDecode::readImageFile(empty[Front]);
    QCOMPARE(none.error, int(ImageDecode::EmptyFile));
    QVERIFY2(none.message.contains(QStringLiteral("vid\u00e9.jpg")), qPrintable(none.message));

    QVERIFY(!findChartFiles(images, QStringLiteral("s\u00e9cret.jpg"), index).exists(Front));
}

QTEST_MAIN(TestImageIndex)
#include "tst_imageindex.moc"
