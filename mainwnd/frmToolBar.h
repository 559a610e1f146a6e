#pragma once
// The toolbar: seven picture buttons at the top of the main window.
// (Placeholder with the button array until the toolbar lands.)
#include <QAbstractButton>
#include <QToolButton>
#include <QWidget>
#include <array>

class frmToolBar : public QWidget
{
    Q_OBJECT
public:
    explicit frmToolBar(QWidget *parent = nullptr) : QWidget(parent)
    {
        for (auto &b : cmdToolBar)
            b = new QToolButton(this);
    }
    // Index 0 "Open New Data File" .. 6 "Zoom Out of Image".
    std::array<QAbstractButton *, 7> cmdToolBar{};
};
