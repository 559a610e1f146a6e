#pragma once
// The Totals window: the totals of every group of one key level in a sortable
// table, one column per unit, with the grand total below; exports them as CSV
// and copies them as tab-separated text.
#include <QPointer>
#include <QWidget>

#include "glance/GlanceMonth.h"

class QComboBox;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

class frmTotals : public QWidget
{
    Q_OBJECT
public:
    explicit frmTotals(GlanceMonth *month, QWidget *parent = nullptr);
    QSize sizeHint() const override;

    // The table on show: header, groups, grand total.
    const QList<QStringList> &table() const { return m_table; }
    void copyToClipboard() const;
    // Writes the CSV file; false with the reason in *error.
    bool exportTo(const QString &path, QString *error) const;

    QComboBox *cboLevel = nullptr;
    QTableView *tblTotals = nullptr;
    QLabel *lblGrandTotal = nullptr;
    QPushButton *cmdExport = nullptr;
    QPushButton *cmdCopy = nullptr;

private:
    void showLevel(int level);
    void exportAsked();

    QPointer<GlanceMonth> m_month;
    QStandardItemModel *m_model = nullptr;
    QList<QStringList> m_table;
};
