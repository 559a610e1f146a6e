/*
 * Shows one month's totals per group of a chosen key level. showLevel gets a list of string rows
 * from Glance::totalsTable: header first, groups next, grand total last. It loads the group rows
 * into a sortable QStandardItemModel and writes the last row into the label. Copy and Export both
 * reuse that same m_table, as tab-separated text or as CSV through SafeWrite. Until the month is
 * ready the table is empty and both buttons are disabled, and factsChanged redraws it.
 */
#include "glance/frmTotals.h"

#include "ground/SafeWrite.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

frmTotals::frmTotals(GlanceMonth *month, QWidget *parent) : QWidget(parent), m_month(month)
{
    setObjectName(QStringLiteral("frmTotals"));
    setWindowTitle(QStringLiteral("Totals - %1").arg(month->monthName()));
    setAttribute(Qt::WA_DeleteOnClose);
    cboLevel = new QComboBox(this);
    cboLevel->setObjectName(QStringLiteral("cboLevel"));
    // Only sort key levels are offered here, with no per-meter level.
    for (int level = 1; level <= month->tree().keyCount(); ++level)
        cboLevel->addItem(QStringLiteral("Sort key %1").arg(level), level);
    cmdExport = new QPushButton(QStringLiteral("Export CSV\u2026"), this);
    cmdExport->setObjectName(QStringLiteral("cmdExport"));
    cmdCopy = new QPushButton(QStringLiteral("Copy"), this);
    cmdCopy->setObjectName(QStringLiteral("cmdCopy"));
    m_model = new QStandardItemModel(this);
    tblTotals = new QTableView(this);
    tblTotals->setObjectName(QStringLiteral("tblTotals"));
    tblTotals->setModel(m_model);
    tblTotals->setSortingEnabled(true);
    tblTotals->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblTotals->verticalHeader()->hide();
    lblGrandTotal = new QLabel(this);
    lblGrandTotal->setObjectName(QStringLiteral("lblGrandTotal"));
    lblGrandTotal->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblGrandTotal->setWordWrap(true);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Groups:"), this));
    top->addWidget(cboLevel);
    top->addStretch(1);
    top->addWidget(cmdCopy);
    top->addWidget(cmdExport);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(tblTotals, 1);
    layout->addWidget(lblGrandTotal);

    connect(cboLevel, &QComboBox::currentIndexChanged, this, [this] { showLevel(cboLevel->currentData().toInt()); });
    connect(cmdCopy, &QPushButton::clicked, this, &frmTotals::copyToClipboard);
    connect(cmdExport, &QPushButton::clicked, this, &frmTotals::exportAsked);
    // Selecting the last item fires currentIndexChanged only when the index actually changes. With
    // a single level it stays 0, so the explicit showLevel below is still needed, and otherwise
    // the level is shown twice.
    cboLevel->setCurrentIndex(cboLevel->count() - 1);
    showLevel(cboLevel->currentData().toInt());
    // The totals come once the month is worked out.
    connect(month, &GlanceMonth::factsChanged, this, [this] { showLevel(cboLevel->currentData().toInt()); });
}

QSize frmTotals::sizeHint() const
{
    // 110 digit widths by 28 text lines.
    return QSize(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 110, fontMetrics().height() * 28);
}

void frmTotals::showLevel(int level)
{
    if (!m_month)
        return;
    // The buttons follow readiness, so nothing is copied or exported from an empty table.
    cmdCopy->setEnabled(m_month->isReady());
    cmdExport->setEnabled(m_month->isReady());
    if (!m_month->isReady()) {
        m_table.clear();
        m_model->clear();
        lblGrandTotal->setText(QStringLiteral("Working out the totals\u2026"));
        return;
    }
    m_table = Glance::totalsTable(m_month->tree(), m_month->totals, level);
    m_model->clear();
    if (m_table.isEmpty())
        return;
    m_model->setHorizontalHeaderLabels(m_table.front());
    const QLocale locale;
    // Row 0 (header) and the last row (grand total) are skipped; only group rows go into the
    // model.
    for (int i = 1; i + 1 < m_table.size(); ++i) {
        QList<QStandardItem *> items;
        for (int c = 0; c < m_table[i].size(); ++c) {
            auto *item = new QStandardItem(m_table[i][c]);
            if (c > 0) {
                item->setData(locale.toDouble(m_table[i][c]), Qt::UserRole);
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            } else {
                item->setData(m_table[i][c], Qt::UserRole);
            }
            items << item;
        }
        m_model->appendRow(items);
    }
    m_model->setSortRole(Qt::UserRole);
    tblTotals->resizeColumnsToContents();
    QStringList grand;
    const QStringList &last = m_table.back();
    // Pairs each header with the last row's cell, skipping the label column. Header "Group,
    // Volume" and last row "Total, 12.5" give "Grand total — Volume: 12.5".
    for (int c = 1; c < last.size(); ++c)
        grand << m_table.front()[c] + QStringLiteral(": ") + last[c];
    lblGrandTotal->setText(QStringLiteral("Grand total \u2014 ") + grand.join(QStringLiteral(" \u00b7 ")));
}

void frmTotals::copyToClipboard() const
{
    // Copies the whole table on show, header and grand total included.
    QApplication::clipboard()->setText(Glance::totalsTsv(m_table));
}

bool frmTotals::exportTo(const QString &path, QString *error) const
{
    // The result and error text come straight from SafeWrite::writeFile.
    return SafeWrite::writeFile(path, Glance::totalsCsv(m_table), error);
}

void frmTotals::exportAsked()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export Totals"), QString(),
                                                      QStringLiteral("CSV files (*.csv)"));
    // A cancelled dialog gives an empty path, and nothing is written.
    if (path.isEmpty())
        return;
    QString error;
    if (!exportTo(path, &error))
        QMessageBox::warning(this, QStringLiteral("Export Totals"), QStringLiteral("The totals were not written.\n%1").arg(error));
}
