/*
 * Shows and changes the mark and note of the chart at m_row as a tool button, with a caption
 * label, in the viewer's Frame1 panel. The constructor builds the menu and follows the viewer's
 * chartDetailShown and the month's marksChanged signals, so m_row and the shown text stay current.
 * Every change goes through save, which writes through GlanceMonth::setMark and then repaints with
 * showMark. current looks up the mark by the chart's key in the month's marks.
 */
#include "glance/MarkControl.h"

#include "glance/GlanceMonth.h"
#include "ground/Twips.h"
#include "tree/ChartTreeModel.h"
#include "viewer/frmViewer.h"

#include <QActionGroup>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTreeView>

using Glance::Mark;

MarkControl::MarkControl(GlanceMonth *month) : QToolButton(month->viewer()->Frame1), m_month(month)
{
    frmViewer *viewer = month->viewer();
    setObjectName(QStringLiteral("cmdMark"));
    setAccessibleName(QStringLiteral("Mark"));
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Line 2 of the panel, beside the field name, over the "Orif:" column.
    m_caption = new QLabel(QStringLiteral("Mark:"), viewer->Frame1);
    m_caption->setObjectName(QStringLiteral("lblMarkCaption"));
    m_caption->setGeometry(Twips::rect(2040, 465, 495, 195));
    setGeometry(Twips::rect(2520, 435, 1320, 225));

    auto *menu = new QMenu(this);
    // The group holds the three mark actions, so the menu shows exactly one of them checked; Note
    // stays outside it.
    auto *group = new QActionGroup(menu);
    const auto add = [&](const QString &text, Mark mark) {
        QAction *a = menu->addAction(text);
        a->setCheckable(true);
        group->addAction(a);
        // Each action captures its own mark by value, so Checked always sets Mark::Checked
        // whichever action is created last.
        connect(a, &QAction::triggered, this, [this, mark] { setMark(mark); });
        return a;
    };
    actQuery = add(QStringLiteral("Query"), Mark::Query);
    actChecked = add(QStringLiteral("Checked"), Mark::Checked);
    actNone = add(QStringLiteral("None"), Mark::None);
    menu->addSeparator();
    actNote = menu->addAction(QStringLiteral("Note\u2026"));
    connect(actNote, &QAction::triggered, this, &MarkControl::editNote);
    setMenu(menu);

    // The chart on show when the control comes: the tree's current chart.
    const int node = ChartTreeModel::nodeOf(viewer->treTree->currentIndex());
    // Only a leaf is a chart: with a group node or no selection m_row stays -1 and the control
    // starts disabled.
    if (node >= 0 && month->tree().isLeaf(node))
        m_row = month->tree().firstRow(node);
    connect(viewer, &frmViewer::chartDetailShown, this, &MarkControl::showChart);
    connect(month, &GlanceMonth::marksChanged, this, &MarkControl::showMark);
    m_caption->show();
    show();
    showMark();
}

Glance::ChartMark MarkControl::current() const
{
    // m_month is a QPointer, so once the month is gone this returns an empty mark instead of
    // touching it.
    const ChartTablePtr &table = m_month ? m_month->tree().table() : ChartTablePtr();
    if (!table || m_row < 0 || m_row >= table->count())
        return {};
    return m_month->marks.markOf(Glance::ChartKey::of(*table, m_row));
}

void MarkControl::showChart(int row)
{
    m_row = row;
    showMark();
}

void MarkControl::showMark()
{
    const bool has = m_month && m_row >= 0;
    setEnabled(has);
    const Glance::ChartMark m = current();
    const QString name = m.mark == Mark::None ? QStringLiteral("None") : Glance::markName(m.mark);
    const QString shown = m.note.isEmpty() ? name : name + QStringLiteral(" \u2013 ") + m.note.simplified();
    // With a button narrower than 20 pixels, max keeps the elide width at 0 rather than negative.
    const int room = width() - 20;  // the menu arrow
    setText(fontMetrics().elidedText(shown, Qt::ElideRight, std::max(room, 0)));
    setToolTip(!has ? QStringLiteral("Mark of the chart shown")
                    : QStringLiteral("Mark: %1%2").arg(name, m.note.isEmpty() ? QString() : QStringLiteral("\nNote: ") + m.note));
    actQuery->setChecked(m.mark == Mark::Query);
    actChecked->setChecked(m.mark == Mark::Checked);
    actNone->setChecked(m.mark == Mark::None);
    actNote->setEnabled(has);
}

void MarkControl::resizeEvent(QResizeEvent *event)
{
    QToolButton::resizeEvent(event);
    // A new width changes how much of the mark and note fit, so the text is elided again.
    showMark();
}

void MarkControl::setMark(Mark mark)
{
    // No mark drops the note with it: the chart leaves the marks file.
    save({mark, mark == Mark::None ? QString() : current().note});
}

void MarkControl::setNote(const QString &note)
{
    const Glance::ChartMark before = current();
    // A note on an unmarked chart makes it a query, e.g. None plus "check meter" saves Query with
    // that note; an empty note on None keeps None.
    save({before.mark == Mark::None && !note.isEmpty() ? Mark::Query : before.mark, note});
}

void MarkControl::editNote()
{
    bool ok = false;
    const QString note = QInputDialog::getMultiLineText(this, QStringLiteral("Mark Note"), QStringLiteral("Note for this chart:"),
                                                        current().note, &ok);
    // Cancelling the dialog leaves the mark and note as they were.
    if (ok)
        setNote(note);
}

void MarkControl::save(const Glance::ChartMark &mark)
{
    QString error;
    // Without a month or a shown chart nothing is written, but the display is still refreshed
    // below.
    if (m_month && m_row >= 0 && !m_month->setMark(m_row, mark, &error))
        QMessageBox::warning(this, QStringLiteral("Marks"), QStringLiteral("The mark was not saved.\n%1").arg(error));
    // Repainting from current shows the stored mark, so a failed save leaves the old mark visible.
    showMark();
}
