#pragma once
// The one way the program writes a file: whole or not at all. The new content
// goes to a draft beside the target; only a draft that was written, flushed,
// checked and synced replaces the target, so a failure leaves the old file
// byte for byte and no draft behind. Every write is checked when it happens:
// a write error that only a later flush would show (a full disk under a
// buffering writer) cannot pass unseen.
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>

namespace SafeWrite {

// Writes data to path. False with a readable reason in *error on any failure;
// the old file is then untouched and no draft is left behind.
bool writeFile(const QString &path, QByteArrayView data, QString *error = nullptr);

// The steps of a write, for fault injection in tests.
enum class Step { Open, Write, Flush, Verify, Sync, Rename };
// Asked at each step; true fails the write there, as a full disk would.
using Fault = std::function<bool(Step)>;
// For tests: a fault asked by every write of the program. Empty: none.
void setFault(Fault fault);

// A file written as a stream (an export band by band): open(), write through
// device(), then commit(). A draft that is destroyed without a commit is
// removed, and so is one whose commit fails.
class Draft
{
public:
    explicit Draft(const QString &target);
    ~Draft();
    Draft(const Draft &) = delete;
    Draft &operator=(const Draft &) = delete;

    bool open();
    // Writes go to the draft; after the first failed write every write fails.
    QIODevice &device();
    // A fault of this write alone, asked as well as the program's.
    void setFault(Fault fault);
    // Asked with the draft's name once it is written and flushed; false fails
    // the write (a check that the content reads back as meant).
    void setCheck(std::function<bool(const QString &draft)> check);
    // Flushes, checks the size on the disk, runs the check, syncs, gives the
    // draft the old file's permissions and renames it over the target.
    bool commit();
    // Stops: the draft is removed, the target stays.
    void cancel();
    // Why the draft failed, in words for the user.
    QString errorString() const;

    class Device;

private:
    std::unique_ptr<Device> m_device;
};

} // namespace SafeWrite
