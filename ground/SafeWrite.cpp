/*
 * Replaces a file by writing a draft beside it and renaming the draft over it. Draft hands out a
 * private QIODevice that gathers writes into a 64 KiB buffer. commit() then flushes, checks the
 * size on disk, runs the caller's check, copies the mode, sets a later time, fsyncs and renames,
 * in that order. Any failure removes the draft and leaves the target as it was. At each Step, the
 * per-draft fault and the program-wide fault are asked; a true answer fails the write as ENOSPC.
 */
#include "ground/SafeWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace SafeWrite {
namespace {

Fault &programFault()
{
    // One fault is shared by every Draft; setFault() replaces it.
    static Fault fault;
    return fault;
}

QByteArray encoded(const QString &name) { return QFile::encodeName(name); }

// Through a link the file it points to is replaced, and the link stays.
QString resolvedTarget(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString real = info.canonicalFilePath();
        // A dangling link has no canonical path, so the link itself becomes the target.
        if (!real.isEmpty())
            return real;
    }
    return path;
}

// A fresh name beside target, on the same file system, so a rename can replace it.
QString draftName(const QString &target)
{
    // The random suffix can collide; O_EXCL at open then fails instead of reusing the file.
    return target + QStringLiteral(".new-") + QString::number(QRandomGenerator::global()->generate64(), 36);
}

// Flushes a folder's entries to the disk (best effort: not every file system can).
void syncFolder(const QString &folder)
{
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// A modification time later than the old file's by at least a millisecond, so
// that no reader takes the new file for the old one it read before.
bool stampAfter(int fd, const struct stat &old)
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Example: old mtime 10.5004 s gives oldMs 10500. With the clock also at 10500 ms, ms becomes
    // 10501 (10 s, 1000000 ns). Both the access and the modification times are set to it.
    const qint64 oldMs = qint64(old.st_mtim.tv_sec) * 1000 + old.st_mtim.tv_nsec / 1000000;
    const qint64 nowMs = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    const qint64 ms = std::max(nowMs, oldMs + 1);
    struct timespec times[2];
    times[0].tv_sec = ms / 1000;
    times[0].tv_nsec = (ms % 1000) * 1000000;
    times[1] = times[0];
    return ::futimens(fd, times) == 0;
}

constexpr qint64 kBufferSize = 1 << 16;

} // namespace

void setFault(Fault fault) { programFault() = std::move(fault); }

// The draft's file: writes are gathered into a buffer and each flush of it is
// checked, so the first failure is seen and sticks.
class Draft::Device : public QIODevice
{
public:
    explicit Device(const QString &target) : m_target(resolvedTarget(target)) {}
    ~Device() override { cancel(); }

    bool start()
    {
        m_hadTarget = ::stat(encoded(m_target).constData(), &m_old) == 0;
        // A folder or device as the target is refused before any draft exists.
        if (m_hadTarget && !S_ISREG(m_old.st_mode))
            return failWith(QStringLiteral("The target is not a regular file."));
        m_draft = draftName(m_target);
        if (faultAt(Step::Open))
            return false;
        // Mode 0666 is still subject to the umask. sync() later copies the old file's mode when
        // one existed.
        m_fd = ::open(encoded(m_draft).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            // The name is cleared so that cancel() never unlinks a file this draft did not create.
            m_draft.clear();
            return failWith(errno);
        }
        return QIODevice::open(QIODevice::WriteOnly);
    }

    bool finish()
    {
        if (m_fd < 0 || m_failed)
            return fail();
        // The check reads the draft by name, so the buffer must be on disk first. The rename comes
        // last, so the target changes only when every earlier step passed.
        const bool ok = flushBuffer() && checkSize() && runCheck() && sync() && replaceTarget();
        if (!ok)
            return fail();
        // The draft now lives at the target's name; with the name cleared, cancel() from the
        // destructor cannot unlink it.
        m_draft.clear();
        syncFolder(QFileInfo(m_target).absolutePath());
        return true;
    }

    void cancel()
    {
        // cancel() runs from fail(), Draft::cancel() and the destructor. Each of its steps tests
        // its own state first, so a second call does nothing.
        if (isOpen())
            QIODevice::close();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        if (!m_draft.isEmpty())
            ::unlink(encoded(m_draft).constData());
        m_draft.clear();
    }

    QString error() const { return m_error; }
    Fault fault;
    std::function<bool(const QString &)> check;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // After the first failure, every write returns -1, so QIODevice::write reports a short
        // write.
        if (m_failed || m_fd < 0 || faultAt(Step::Write))
            return -1;
        m_buffer.append(data, size);
        m_written += size;
        if (m_buffer.size() >= kBufferSize && !flushBuffer())
            return -1;
        return size;
    }

private:
    bool faultAt(Step step)
    {
        if ((fault && fault(step)) || (programFault() && programFault()(step))) {
            failWith(ENOSPC);
            return true;
        }
        return false;
    }
    bool failWith(int err) { return failWith(QString::fromLocal8Bit(std::strerror(err))); }
    bool failWith(const QString &why)
    {
        // Only the first reason is kept; later failures do not replace it.
        if (!m_failed)
            m_error = why;
        m_failed = true;
        setErrorString(m_error);
        return false;
    }
    bool fail()
    {
        if (!m_failed)
            failWith(QStringLiteral("The file could not be written."));
        cancel();
        return false;
    }

    bool flushBuffer()
    {
        if (m_failed)
            return false;
        const char *p = m_buffer.constData();
        qint64 left = m_buffer.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, p, size_t(left));
            // An interrupted write is retried. Zero bytes written counts as ENOSPC, so the loop
            // cannot spin.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return failWith(n < 0 ? errno : ENOSPC);
            p += n;
            left -= n;
        }
        m_buffer.clear();
        return !faultAt(Step::Flush);
    }
    // The disk holds as many bytes as were written.
    bool checkSize()
    {
        struct stat st {};
        if (::fstat(m_fd, &st) != 0)
            return failWith(errno);
        // m_written counts every byte writeData accepted. For example, 70000 written but 65536 on
        // disk means a lost flush.
        if (qint64(st.st_size) != m_written)
            return failWith(QStringLiteral("The file was cut short."));
        return !faultAt(Step::Verify);
    }
    bool runCheck()
    {
        if (check && !check(m_draft))
            return failWith(QStringLiteral("The file did not read back as written."));
        return true;
    }
    // The old file's permissions, a later time, and the bytes on the disk.
    bool sync()
    {
        // The mask 07777 keeps the permission and special bits and drops the file type.
        if (m_hadTarget && (::fchmod(m_fd, m_old.st_mode & 07777) != 0 || !stampAfter(m_fd, m_old)))
            return failWith(errno);
        if (faultAt(Step::Sync))
            return false;
        if (::fsync(m_fd) != 0)
            return failWith(errno);
        // m_fd is cleared before close(), so a failed close is not retried by cancel(). m_draft
        // still names the file, so fail() unlinks it.
        const int fd = m_fd;
        m_fd = -1;
        QIODevice::close();
        if (::close(fd) != 0)
            return failWith(errno);
        return true;
    }
    bool replaceTarget()
    {
        if (faultAt(Step::Rename))
            return false;
        // On the same file system, rename() swaps in the new file in one step.
        if (::rename(encoded(m_draft).constData(), encoded(m_target).constData()) != 0)
            return failWith(errno);
        return true;
    }

    QString m_target;
    QString m_draft;
    struct stat m_old {};
    bool m_hadTarget = false;
    int m_fd = -1;
    QByteArray m_buffer;
    qint64 m_written = 0;
    bool m_failed = false;
    QString m_error;
};

// Draft owns its Device, so destroying an uncommitted Draft cancels it and removes the draft file.
Draft::Draft(const QString &target) : m_device(std::make_unique<Device>(target)) {}
Draft::~Draft() = default;
bool Draft::open() { return m_device->start(); }
QIODevice &Draft::device() { return *m_device; }
void Draft::setFault(Fault fault) { m_device->fault = std::move(fault); }
void Draft::setCheck(std::function<bool(const QString &)> check) { m_device->check = std::move(check); }
bool Draft::commit() { return m_device->finish(); }
void Draft::cancel() { m_device->cancel(); }
QString Draft::errorString() const { return m_device->error(); }

bool writeFile(const QString &path, QByteArrayView data, QString *error)
{
    Draft draft(path);
    // A small file is read back whole; the size is checked for any.
    if (data.size() <= (1 << 20)) {
        // The check holds a view of the caller's bytes, which stay valid for the length of this
        // call. The size check in commit() applies to data of any size.
        draft.setCheck([data](const QString &name) {
            QFile back(name);
            return back.open(QIODevice::ReadOnly) && back.readAll() == data;
        });
    }
    const bool ok = draft.open() && draft.device().write(data.data(), data.size()) == data.size() && draft.commit();
    if (!ok) {
        // This removes a draft left by a failure before commit(), such as a short write.
        draft.cancel();
        if (error)
            *error = draft.errorString();
    }
    return ok;
}

} // namespace SafeWrite
