#pragma once
// A detail-panel label that shows one value of the chart as plain text. A value
// too wide for the label is never cut silently: a number first shrinks its font
// (to TextFit::kMinPointSize), then what still does not fit ends in "…". The
// full value is always in the tooltip and the accessible name ("Orifice size: 2.5").
#include <QFont>
#include <QLabel>

class ValueLabel : public QLabel
{
    Q_OBJECT
public:
    enum Kind { Text, Number };

    // what: what the label shows, as read out ("Orifice size").
    ValueLabel(const QString &what, Kind kind, QWidget *parent = nullptr);

    void setValue(const QString &value);
    // The full value; text() is what fits.
    const QString &value() const { return m_value; }
    Kind kind() const { return m_kind; }
    // The width the text is drawn in.
    int textWidth() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refit();

    Kind m_kind;
    QString m_value;
    QFont m_baseFont;
};
