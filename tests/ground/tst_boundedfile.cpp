// Opening files of bounded size: what each kind of path gives, and that an
// open file is handed over with its size.
#include "ground/BoundedFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

// Checks what BoundedFile::open reports for each kind of path, and what release hands back. kinds
// runs once per row of kinds_data: it builds a fresh temporary folder holding a 10-byte file, a
// subfolder and a FIFO, then opens the row's path with the row's limit. handsOver checks the
// reported size, then takes the descriptor and reads it directly. Declaring the metatype lets the
// Error enum be a data column.
Q_DECLARE_METATYPE(BoundedFile::Error)

class tst_boundedfile : public QObject
{
    Q_OBJECT
private slots:
    void kinds_data();
    void kinds();
    void handsOver();
};

void tst_boundedfile::kinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<BoundedFile::Error>("error");
    using E = BoundedFile::Error;
    QTest::newRow("regular file") << "file" << qint64(-1) << E::None;
    // The limit equals the 10 bytes that kinds writes, so it is accepted; the next row's 9 is one
    // short and gives TooLarge.
    QTest::newRow("at the limit") << "file" << qint64(10) << E::None;
    QTest::newRow("over the limit") << "file" << qint64(9) << E::TooLarge;
    QTest::newRow("missing") << "missing" << qint64(-1) << E::Missing;
    QTest::newRow("in a missing folder") << "missing/deeper" << qint64(-1) << E::Missing;
    QTest::newRow("empty path") << "" << qint64(-1) << E::Missing;
    QTest::newRow("folder") << "folder" << qint64(-1) << E::NotAFile;
    // kinds makes this FIFO with no writer attached, yet the row expects open to return NotAFile.
    QTest::newRow("pipe without a writer") << "pipe" << qint64(-1) << E::NotAFile;
}

void tst_boundedfile::kinds()
{
    QFETCH(QString, kind);
    QFETCH(qint64, limit);
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("file")));
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("0123456789") == 10);
    f.close();
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
    // An empty kind becomes a null QString rather than the folder path, so this row really tests
    // an empty path.
    const QString path = kind.isEmpty() ? QString() : dir.filePath(kind);
    const BoundedFile file = BoundedFile::open(path, limit);
    QTEST(file.error(), "error");
    // Holds for every row: the file is open exactly when no error is reported.
    QCOMPARE(file.isOpen(), file.error() == BoundedFile::Error::None);
}

void tst_boundedfile::handsOver()
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("file")));
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("abc") == 3);
    f.close();
    BoundedFile file = BoundedFile::open(f.fileName(), 3);
    QCOMPARE(file.size(), qint64(3));
    // After release the descriptor belongs to the caller, so the test closes it.
    const int fd = file.release();
    QVERIFY(fd >= 0);
    QVERIFY(!file.isOpen());
    // One spare zero byte ends the string that QByteArray(buffer) reads.
    char buffer[4] = {};
    QCOMPARE(::read(fd, buffer, 4), ssize_t(3));  // blocking reads, all of it
    QCOMPARE(QByteArray(buffer), QByteArray("abc"));
    ::close(fd);
}

QTEST_APPLESS_MAIN(tst_boundedfile)
#include "tst_boundedfile.moc"
