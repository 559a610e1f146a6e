/*
 * Stands in for the program's seams in tests. SeamRecorder builds a Seams::Implementation whose
 * callbacks append to its public fields or answer from them, installs it, and restores the
 * replaced implementation when destroyed. IsolatedSettings points XDG_CONFIG_HOME at its own
 * temporary folder and sets the old value back when destroyed.
 */
#include "support/TestSeams.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QSettings>

SeamRecorder::SeamRecorder()
{
    Seams::Implementation impl;
    impl.messageBox = [this](const QString &text, const QString &title, Seams::Icon icon) {
        messages.append({text, title, icon});
    };
    impl.endProgram = [this] { ++endCount; };
    impl.showModal = [this](QDialog *dialog) {
        // A null dialog is neither counted nor passed to the script.
        if (!dialog)
            return;
        modalShown.append(dialog->objectName());
        if (onShowModal)
            onShowModal(dialog);
    };
    impl.screenSize = [this] { return screen; };
    impl.chooseFolder = [this](const QString &title, const QString &start) {
        folderTitles.append(title);
        folderStarts.append(start);
        return folderAnswer;
    };
    impl.processEvents = [this] {
        ++processEventsCalls;
        if (runEventsForReal)
            QCoreApplication::processEvents();
    };
    // install returns the implementation it replaced, and the destructor installs that one again.
    m_previous = Seams::install(std::move(impl));
}

SeamRecorder::~SeamRecorder() { Seams::install(std::move(m_previous)); }

QStringList SeamRecorder::messageTexts() const
{
    QStringList out;
    for (const RecordedMessage &m : messages)
        out.append(m.text);
    return out;
}

// Only the records and counters are reset; screen, folderAnswer, onShowModal and runEventsForReal
// keep what the test set.
void SeamRecorder::clear()
{
    messages.clear();
    endCount = 0;
    folderTitles.clear();
    folderStarts.clear();
    modalShown.clear();
    processEventsCalls = 0;
}

IsolatedSettings::IsolatedSettings() : m_previous(qgetenv("XDG_CONFIG_HOME"))
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
}

IsolatedSettings::~IsolatedSettings() { qputenv("XDG_CONFIG_HOME", m_previous); }

// The place where the settings file is expected under the temporary folder.
QString IsolatedSettings::file() const { return m_dir.path() + QStringLiteral("/Pellomir/Pellomir.conf"); }
