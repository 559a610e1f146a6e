#pragma once
// Opens a file for reading when it is a regular file of bounded size: opened
// without waiting (a pipe or device in its place cannot block), its type and
// size checked on the open descriptor itself. Returns the open file or why it
// could not be had; never throws.
#include <QString>
#include <QtGlobal>

class BoundedFile
{
public:
    enum class Error { None, Missing, CannotOpen, NotAFile, TooLarge };

    // maxSize < 0: no limit.
    static BoundedFile open(const QString &path, qint64 maxSize);

    BoundedFile() = default;
    ~BoundedFile();
    BoundedFile(BoundedFile &&other) noexcept;
    BoundedFile &operator=(BoundedFile &&other) noexcept;
    BoundedFile(const BoundedFile &) = delete;
    BoundedFile &operator=(const BoundedFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    Error error() const { return m_error; }
    int systemError() const { return m_errno; }  // errno of a failed open, else 0
    int fd() const { return m_fd; }
    // Hands the descriptor over; the caller closes it.
    int release();

    // The file as opened: size, device and inode, time of last change.
    qint64 size() const { return m_size; }
    qint64 device() const { return m_device; }
    qint64 inode() const { return m_inode; }
    qint64 modifiedNs() const { return m_modifiedNs; }

private:
    int m_fd = -1;
    Error m_error = Error::CannotOpen;
    int m_errno = 0;
    qint64 m_size = 0, m_device = 0, m_inode = 0, m_modifiedNs = 0;
};
