/*
 * Opens a file read-only only when it is a regular file no larger than a limit, and otherwise
 * records why not as an Error and errno. On success it keeps the descriptor with the size, device,
 * inode and modification time from a single fstat. The object owns the descriptor: the destructor
 * and move assignment close it, a move hands it over, and release gives it up.
 */
#include "ground/BoundedFile.h"

#include "ground/FileNames.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

BoundedFile BoundedFile::open(const QString &path, qint64 maxSize)
{
    BoundedFile f;
    const QByteArray native = FileNames::nativePath(path);   // a name that is not UTF-8 by its bytes
    // A C path ends at the first NUL, so such a name is refused as Missing instead of opening a
    // shorter name.
    if (native.isEmpty() || native.contains('\0')) {
        f.m_error = Error::Missing;
        return f;
    }
    // O_NONBLOCK keeps the open from waiting on a FIFO or device, and O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        f.m_errno = errno;
        f.m_error = f.m_errno == ENOENT || f.m_errno == ENOTDIR ? Error::Missing
                    : f.m_errno == EISDIR                        ? Error::NotAFile
                                                                 : Error::CannotOpen;
        return f;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        f.m_errno = errno;
        ::close(fd);
        f.m_error = Error::CannotOpen;
        return f;
    }
    // Only regular files pass; directories, FIFOs and devices come back as NotAFile.
    if (!S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        f.m_error = Error::NotAFile;
        return f;
    }
    // A negative maxSize means no limit. With maxSize 100, a 101-byte file is TooLarge, and the
    // size is still reported.
    if (maxSize >= 0 && qint64(st.st_size) > maxSize) {
        ::close(fd);
        f.m_error = Error::TooLarge;
        f.m_size = qint64(st.st_size);
        return f;
    }
    // Back to ordinary blocking reads for the regular file.
    const int flags = ::fcntl(fd, F_GETFL);
    // If F_GETFL fails the descriptor stays non-blocking.
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    f.m_fd = fd;
    f.m_error = Error::None;
    f.m_size = qint64(st.st_size);
    f.m_device = qint64(st.st_dev);
    f.m_inode = qint64(st.st_ino);
    // Nanoseconds since the epoch: 2 s and 5 ns give 2000000005.
    f.m_modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return f;
}

BoundedFile::~BoundedFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

BoundedFile::BoundedFile(BoundedFile &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_error(other.m_error), m_errno(other.m_errno), m_size(other.m_size),
      m_device(other.m_device), m_inode(other.m_inode), m_modifiedNs(other.m_modifiedNs)
{
}

BoundedFile &BoundedFile::operator=(BoundedFile &&other) noexcept
{
    // Without this check a self-move would close its own descriptor and then keep it.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_error = other.m_error;
        m_errno = other.m_errno;
        m_size = other.m_size;
        m_device = other.m_device;
        m_inode = other.m_inode;
        m_modifiedNs = other.m_modifiedNs;
    }
    return *this;
}

// Leaves -1 so the destructor will not close it; the caller now owns the descriptor.
int BoundedFile::release() { return std::exchange(m_fd, -1); }
