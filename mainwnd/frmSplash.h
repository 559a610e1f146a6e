#pragma once
// The splash window: the maker's logo for two seconds after start-up. It closes
// and releases itself when Timer1 fires.
#include <QFrame>

class QLabel;
class QTimer;

class frmSplash : public QFrame
{
    Q_OBJECT
public:
    explicit frmSplash(QWidget *parent = nullptr);

    QTimer *Timer1 = nullptr;  // 2000 ms, running from construction
    QFrame *Frame1 = nullptr;
    QLabel *Image3 = nullptr;  // the logo

    // Tick of Timer1: closes the window.
    void Timer1_Timer();

protected:
    void showEvent(QShowEvent *event) override;
};
