/*
 * Fills a Seams::Implementation with one lambda per seam and installs it. The lambdas are backed
 * by Qt widgets and the C runtime. Code that goes through Seams reaches message boxes, modal
 * dialogs, the screen size, folder choosing, event processing and program exit only through these
 * lambdas.
 */
#include "mainwnd/ProductionSeams.h"
#include "ground/Seams.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

QSize screenDevicePixels(const QSize &logical, qreal ratio)
{
    // The product is rounded to whole pixels; for example, 1280 x 720 at 1.5 gives 1920 x 1080.
    return (QSizeF(logical) * ratio).toSize();
}

void installProductionSeams()
{
    Seams::Implementation impl;
    impl.messageBox = [](const QString &text, const QString &title, Seams::Icon icon) {
        QMessageBox box;
        box.setWindowTitle(title);
        box.setTextFormat(Qt::PlainText);   // messages quote paths and names as written
        box.setText(text);
        box.setStandardButtons(QMessageBox::Ok);
        switch (icon) {
        case Seams::Icon::None: box.setIcon(QMessageBox::NoIcon); break;
        case Seams::Icon::Information: box.setIcon(QMessageBox::Information); break;
        case Seams::Icon::Warning: box.setIcon(QMessageBox::Warning); break;
        case Seams::Icon::Critical: box.setIcon(QMessageBox::Critical); break;
        case Seams::Icon::Question: box.setIcon(QMessageBox::Question); break;
        }
        // A message raised during a busy display is answered with the usual pointer.
        const bool busy = QApplication::overrideCursor() != nullptr;
        // When a busy cursor is set, an arrow is pushed on top of it for the box and popped
        // afterwards, which leaves the busy cursor as it was.
        if (busy)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
        box.exec();
        if (busy)
            QApplication::restoreOverrideCursor();
    };
    impl.endProgram = [] {
        // Every settings write is synced when it is made, so nothing is pending:
        // end here without running any further handler.
        std::fflush(nullptr);
        // _Exit skips atexit handlers and static destructors, so the flush above is the only thing
        // that writes out buffered C stream output.
        std::_Exit(0);
    };
    impl.showModal = [](QDialog *dialog) {
        if (dialog)
            dialog->exec();
    };
    impl.screenSize = [] {
        const QScreen *screen = QGuiApplication::primaryScreen();
        // With no primary screen the size is an empty QSize, 0 x 0.
        return screen ? screenDevicePixels(screen->size(), screen->devicePixelRatio()) : QSize();
    };
    impl.chooseFolder = [](const QString &title, const QString &startFolder) {
        return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, startFolder,
                                                 QFileDialog::ShowDirsOnly);
    };
    impl.processEvents = [] { QApplication::processEvents(); };
    Seams::install(std::move(impl));
}
