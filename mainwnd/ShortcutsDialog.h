#pragma once
// Help → Keyboard Shortcuts: every command of the menus with its keys, read from
// the menu actions themselves when the dialog opens, so the list follows the
// program.
#include <QDialog>
#include <QList>
#include <QString>

class QMenuBar;
class QTableWidget;

class ShortcutsDialog : public QDialog
{
    Q_OBJECT
public:
    struct Row {
        QString command;  // "View › Zoom In", without mnemonics
        QString keys;     // "Ctrl++, +"; empty when the command has none
    };
    // Every command of the menus in menu order, submenus included (not the
    // lists that change, such as Recent Months or the open windows).
    static QList<Row> rowsFor(const QMenuBar *menuBar);

    explicit ShortcutsDialog(const QMenuBar *menuBar, QWidget *parent = nullptr);

    QTableWidget *table = nullptr;
};
