#include "ground/Seams.h"

#include <QCoreApplication>
#include <QSettings>
#include <cstdio>
#include <cstdlib>

namespace Seams {
namespace {

// Without widgets the core can only end the process and let events run; the ui
// library installs the real message box, dialogs, screen and folder chooser.
Implementation &impl()
{
    static Implementation s{
        [](const QString &text, const QString &title, Icon) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        },
        [] {
            std::fflush(nullptr);
            std::_Exit(0);
        },
        [](QDialog *) {},
        [] { return QSize(1024, 768); },
        [](const QString &, const QString &) { return QString(); },
        [] { QCoreApplication::processEvents(); },
    };
    return s;
}

} // namespace

Implementation install(Implementation next)
{
    Implementation previous = impl();
    impl() = std::move(next);
    return previous;
}

const Implementation &current() { return impl(); }

void messageBox(const QString &text, const QString &title, Icon icon) { impl().messageBox(text, title, icon); }
void endProgram() { impl().endProgram(); }
void showModal(QDialog *dialog) { impl().showModal(dialog); }
QSize screenSize() { return impl().screenSize(); }
QString chooseFolder(const QString &title, const QString &startFolder) { return impl().chooseFolder(title, startFolder); }
void processEvents() { impl().processEvents(); }

} // namespace Seams
