#pragma once
// Test implementations of the seams: message boxes are recorded and answered at
// once, the end of the program is recorded, modal dialogs are handed to a script
// instead of running a nested event loop, and the screen and folder chooser are
// whatever the test says. Settings go to a temporary folder of the test's own.
#include "ground/Seams.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

struct RecordedMessage {
    QString text;
    QString title;
    Seams::Icon icon = Seams::Icon::None;
};

class SeamRecorder
{
public:
    SeamRecorder();   // installs itself
    ~SeamRecorder();  // puts the previous seams back
    SeamRecorder(const SeamRecorder &) = delete;
    SeamRecorder &operator=(const SeamRecorder &) = delete;

    QList<RecordedMessage> messages;
    int endCount = 0;
    bool ended() const { return endCount > 0; }
    QStringList messageTexts() const;

    QSize screen{1280, 1024};

    // Folder chooser: the answer to give (empty = cancel) and the requests seen.
    QString folderAnswer;
    QStringList folderTitles;
    QStringList folderStarts;

    // Called for every modal dialog instead of exec(); the script sets fields and
    // calls click handlers, which close the dialog. Dialogs shown are counted by
    // their object name.
    std::function<void(QDialog *)> onShowModal;
    QStringList modalShown;

    int processEventsCalls = 0;
    bool runEventsForReal = false;  // processEvents also lets Qt run queued events

    void clear();

private:
    Seams::Implementation m_previous;
};

// Points the settings store at a fresh temporary folder ($XDG_CONFIG_HOME) for
// the lifetime of the object.
class IsolatedSettings
{
public:
    IsolatedSettings();
    ~IsolatedSettings();
    QString path() const { return m_dir.path(); }
    QString file() const;  // the settings file itself

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};
