#pragma once
// The About window: logo, title, version and a line about the maker, with the
// logo's drop falling over and over beside them. One instance serves every
// showing; each showing starts the drop again at its first place.
#include <QDialog>
#include <QPalette>

class QLabel;
class QPushButton;
class QTimer;

class frmAbout : public QDialog
{
    Q_OBJECT
public:
    // The one About window, created on first use (as a child window of parent).
    static frmAbout *defaultInstance(QWidget *parent = nullptr);

    explicit frmAbout(QWidget *parent = nullptr);
    ~frmAbout() override;

    // The window's fixed light colours (black text on light grey).
    static QPalette lightPalette();

    // The window's own scale: one horizontal unit in twips, one vertical unit in twips.
    static constexpr double kUnitX = 1.064904;
    static constexpr double kUnitY = 1.448818;
    // Drop animation in vertical units.
    static constexpr double kDropStep = 40;
    static constexpr double kDropBottom = 1283;
    static constexpr double kDropRestart = 82;
    static constexpr double kDropFirstTwips = 120;

    QLabel *imgDrop = nullptr;
    QLabel *imgLogo = nullptr;
    QLabel *lblCover = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *lblDescription = nullptr;
    QPushButton *cmdOK = nullptr;
    QTimer *tmrTimer = nullptr;  // 50 ms, running while the window is shown

    // Top of imgDrop in vertical units.
    double dropTop() const { return mdblDropTop; }

    void cmdOK_Click();
    // Tick of tmrTimer: the drop moves down one step, or starts again at the top.
    void tmrTimer_Timer();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void placeDrop();
    double mdblDropTop = 0;
};
