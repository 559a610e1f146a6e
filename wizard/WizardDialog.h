#pragma once
// Common ground of the three wizard dialogs: a fixed-size window without title bar
// or close box, in the wizard's background colour, with a raised border, centred on
// the screen. Places and sizes are given in twips. Escape does nothing (the
// dialogs have no cancel button); a close that comes from the window system counts
// as the dialog's Quit.
#include "ground/Seams.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QFrame;

class WizardDialog : public QDialog
{
    Q_OBJECT
public:
    // The wizard's background colour (red 148, green 165, blue 163).
    static QColor backgroundColor();
    // The text colour on that background (black).
    static QColor textColor();
    // Places a widget inside its parent; left, top, width and height in twips.
    static void placeTw(QWidget *widget, double left, double top, double width, double height);
    // Widens a widget placed with placeTw (to the right) when its text needs more room.
    static void widenToText(QWidget *widget);

protected:
    WizardDialog(const QString &objectName, double widthTw, double heightTw, QWidget *parent = nullptr);

    // Runs when the window system closes the dialog; the dialog's Quit.
    virtual void quitFromWindowSystem() = 0;

    // A label at its place. A text too long for the given width widens the label
    // (away from the side it is aligned to) rather than being cut.
    QLabel *addLabel(QWidget *parent, const QString &objectName, const QString &text, double left, double top,
                     double width, double height, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
    // The bold heading.
    QLabel *addHeading(const QString &text, double left, double top, double width, double height);
    // The etched rule under the heading: a dark line and a light line below it.
    void addEtchedRule(double fromX, double toX, double darkY, double lightY);

    void reject() override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void centreOnScreen();
    QFrame *addLine(const QString &objectName, double fromX, double toX, double y, const QColor &color);
};

// Shows a new instance of a wizard dialog modally and releases it; the caller
// then reads gblnDialogOk and gblnNewRoot. prepare, when given, sees the dialog
// filled and before it shows.
template <class Dialog>
void showWizardPage(void (*prepare)(Dialog &) = nullptr)
{
    QPointer<Dialog> dialog = new Dialog;
    if (prepare)
        prepare(*dialog);
    Seams::showModal(dialog.data());
    delete dialog.data();
}
