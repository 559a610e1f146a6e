#include "mainwnd/SaveFolders.h"

#include "mainwnd/Remembered.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>

namespace {

const char *const kPrepared = "pellomirFolderPrepared";

// Marks a dialog as handled; false when it already was.
bool firstTime(QObject *dialog)
{
    if (dialog->property(kPrepared).isValid())
        return false;
    dialog->setProperty(kPrepared, true);
    return true;
}

QString rememberedFolder(const QString &key)
{
    const QString folder = Remembered::text(key);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

bool insidePrintDialog(const QObject *object)
{
    for (const QObject *parent = object->parent(); parent; parent = parent->parent())
        if (qobject_cast<const QPrintDialog *>(parent))
            return true;
    return false;
}

} // namespace

SaveFolders::SaveFolders(QObject *parent) : QObject(parent) {}

QString SaveFolders::exportKey() { return QStringLiteral("Export Folder"); }
QString SaveFolders::printKey() { return QStringLiteral("Print Folder"); }

QString SaveFolders::printFileIn(const QString &folder, const QString &docName)
{
    return QDir(folder).filePath((docName.isEmpty() ? QStringLiteral("print") : docName) + QStringLiteral(".pdf"));
}

bool SaveFolders::eventFilter(QObject *watched, QEvent *event)
{
    // On its way to the screen: the caller has set the dialog up by now.
    if (event->type() == QEvent::Show) {
        if (auto *dialog = qobject_cast<QFileDialog *>(watched))
            prepareSaveDialog(dialog);
        else if (auto *print = qobject_cast<QPrintDialog *>(watched))
            preparePrintDialog(print);
    }
    return QObject::eventFilter(watched, event);
}

void SaveFolders::prepareSaveDialog(QFileDialog *dialog)
{
    if (!firstTime(dialog) || dialog->acceptMode() != QFileDialog::AcceptSave)
        return;
    // The print dialog's own "Print To File" browser starts from the print
    // folder already and does not choose the export folder.
    if (insidePrintDialog(dialog))
        return;
    const QString folder = rememberedFolder(exportKey());
    if (!folder.isEmpty()) {
        const QStringList chosen = dialog->selectedFiles();
        dialog->setDirectory(folder);
        if (!chosen.isEmpty())
            dialog->selectFile(QFileInfo(chosen.first()).fileName());
    }
    connect(dialog, &QFileDialog::fileSelected, this,
            [](const QString &file) { Remembered::save(exportKey(), QFileInfo(file).absolutePath()); });
}

void SaveFolders::preparePrintDialog(QPrintDialog *dialog)
{
    if (!firstTime(dialog))
        return;
    // The dialog offers its file for "Print to File" in the working folder; the
    // line holding it is its own "filename" field.
    const QString folder = rememberedFolder(printKey());
    auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
    if (!folder.isEmpty() && file && dialog->printer())
        file->setText(printFileIn(folder, dialog->printer()->docName()));
    connect(dialog, &QDialog::accepted, this, [dialog] {
        const QString output = dialog->printer() ? dialog->printer()->outputFileName() : QString();
        if (!output.isEmpty())
            Remembered::save(printKey(), QFileInfo(output).absolutePath());
    });
}
