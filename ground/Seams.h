#pragma once
// The few places where the program meets what a test cannot do unattended: a
// message box waiting for the user, the end of the process, a modal window, the
// screen, the folder chooser and letting pending events run. Production installs
// widget-based implementations (installProductionSeams in the ui library); tests
// install recorders (tests/support).
#include <QSize>
#include <QString>
#include <functional>

class QDialog;

namespace Seams {

enum class Icon { None, Information, Warning, Critical, Question };

struct Implementation {
    // Shows a message with an OK button and returns once the user has closed it.
    std::function<void(const QString &text, const QString &title, Icon icon)> messageBox;
    // Ends the program at once. In tests it only records; callers return right after.
    std::function<void()> endProgram;
    // Shows a dialog modally and returns when it has closed.
    std::function<void(QDialog *dialog)> showModal;
    // Size of the primary screen in pixels.
    std::function<QSize()> screenSize;
    // Folder chooser: returns the chosen folder, or an empty string when cancelled.
    std::function<QString(const QString &title, const QString &startFolder)> chooseFolder;
    // Lets the queued window events run once.
    std::function<void()> processEvents;
};

// Replaces the current implementation; returns the previous one.
Implementation install(Implementation impl);
const Implementation &current();

inline const QString kDefaultTitle = QStringLiteral("Pellomir");

void messageBox(const QString &text, const QString &title = kDefaultTitle, Icon icon = Icon::None);
void endProgram();
void showModal(QDialog *dialog);
QSize screenSize();
QString chooseFolder(const QString &title, const QString &startFolder);
void processEvents();

} // namespace Seams
