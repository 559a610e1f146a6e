/*
 * Builds the keyboard shortcut table by walking the menu bar. rowsFor takes each top-level menu,
 * and addRows descends through its submenus, collecting one Row per command with its path and
 * keys. The constructor lays those rows into a read-only two-column table sized to fit them. The
 * rows are read when the dialog is built, so later menu changes do not reach a dialog that is
 * already open.
 */
#include "mainwnd/ShortcutsDialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString plain(QString caption)
{
    // "&&" is held as a placeholder while the single mnemonic ampersands are removed, then
    // restored; for example, "Save && &Exit" gives "Save & Exit".
    caption.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    caption.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return caption;
}

void addRows(const QMenu *menu, const QString &path, QList<ShortcutsDialog::Row> &rows)
{
    for (QAction *action : menu->actions()) {
        // Separators and actions without text give no row.
        if (action->isSeparator() || action->text().isEmpty())
            continue;
        const QString name = path + QStringLiteral(" › ") + plain(action->text());
        if (QMenu *sub = action->menu()) {
            // Lists that change with use: not commands of their own.
            if (sub->objectName() != QLatin1String("mnuFileRecent"))
                addRows(sub, name, rows);
            continue;
        }
        // The Window menu's entries for each open viewer change as they open and close.
        if (action->actionGroup() && menu->objectName() == QLatin1String("mnuWindow"))
            continue;
        QStringList keys;
        for (const QKeySequence &k : action->shortcuts())
            keys << k.toString(QKeySequence::NativeText);
        rows.append({name, keys.join(QStringLiteral(", "))});
    }
}

} // namespace

QList<ShortcutsDialog::Row> ShortcutsDialog::rowsFor(const QMenuBar *menuBar)
{
    QList<Row> rows;
    // Top-level actions without a menu give no rows.
    for (QAction *action : menuBar->actions()) {
        if (QMenu *menu = action->menu())
            addRows(menu, plain(action->text()), rows);
    }
    return rows;
}

ShortcutsDialog::ShortcutsDialog(const QMenuBar *menuBar, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmShortcuts"));
    setWindowTitle(QStringLiteral("Keyboard Shortcuts"));
    const QList<Row> rows = rowsFor(menuBar);
    table = new QTableWidget(int(rows.size()), 2, this);
    table->setObjectName(QStringLiteral("tblShortcuts"));
    table->setHorizontalHeaderLabels({QStringLiteral("Command"), QStringLiteral("Keys")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int i = 0; i < rows.size(); ++i) {
        table->setItem(i, 0, new QTableWidgetItem(rows[i].command));
        table->setItem(i, 1, new QTableWidgetItem(rows[i].keys));
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addWidget(buttons);
    // The dialog is at least 480 wide, or the header's width plus 60 when that is more, and 520
    // tall.
    resize(std::max(480, table->horizontalHeader()->length() + 60), 520);
}
