#pragma once
// Keeps the folders the user saves and prints into: a save dialog or a print
// dialog's file opens in the folder chosen last time, and the folder chosen
// now is remembered. Watches the whole program, since exports are asked for by
// viewers, the Totals window and the marks alike.
#include <QObject>
#include <QString>

class QFileDialog;
class QPrintDialog;

class SaveFolders : public QObject
{
    Q_OBJECT
public:
    explicit SaveFolders(QObject *parent = nullptr);

    // The setting names under which the folders are kept.
    static QString exportKey();
    static QString printKey();

    // The print dialog's file in folder, named for the printed document.
    static QString printFileIn(const QString &folder, const QString &docName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void prepareSaveDialog(QFileDialog *dialog);
    void preparePrintDialog(QPrintDialog *dialog);
};
