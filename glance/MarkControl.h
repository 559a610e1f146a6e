#pragma once
// The mark of the chart in a viewer's detail panel: a small button that shows
// the chart's mark ("Query", "Checked" or "None") and its note, and whose menu
// sets the mark or edits the note. It acts on the chart the panel shows.
#include "glance/ChartMarks.h"

#include <QPointer>
#include <QToolButton>

class GlanceMonth;
class QLabel;
class frmViewer;

class MarkControl : public QToolButton
{
    Q_OBJECT
public:
    // Placed in the viewer's detail panel; follows the chart it shows.
    explicit MarkControl(GlanceMonth *month);

    // The table row the panel shows (-1 before the first chart).
    int row() const { return m_row; }
    // Sets the mark (the note kept) or the note (a chart without a mark
    // becomes a query); says why when the marks cannot be saved.
    void setMark(Glance::Mark mark);
    void setNote(const QString &note);

    QAction *actQuery = nullptr;
    QAction *actChecked = nullptr;
    QAction *actNone = nullptr;
    QAction *actNote = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showChart(int row);
    void showMark();
    void editNote();
    void save(const Glance::ChartMark &mark);
    Glance::ChartMark current() const;

    QPointer<GlanceMonth> m_month;
    QLabel *m_caption = nullptr;
    int m_row = -1;
};
