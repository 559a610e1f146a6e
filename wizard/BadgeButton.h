#pragma once
// A round picture that acts as a button: the Ok, Quit and New Root badges of the
// wizard dialogs. The picture is stretched over the whole widget. It reacts to a
// mouse click and, when it has the keyboard focus, to Space, Return and Enter;
// the word on the badge is its text and its accessible name.
#include <QAbstractButton>
#include <QString>

class QSvgRenderer;

class BadgeButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Badge { Ok, Quit, NewRoot };

    explicit BadgeButton(Badge badge, QWidget *parent = nullptr);

    Badge badge() const { return m_badge; }
    // The word on the badge: "Ok", "Quit" or "New Root".
    static QString wordFor(Badge badge);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Badge m_badge;
    QSvgRenderer *m_renderer;
};
