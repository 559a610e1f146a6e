/*
 * Starts the application under the organization and application names that QSettings uses,
 * installs the production seams, then runs the main window's event loop.
 */
#include "app/ProductionSeams.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Pellomir"));
    QApplication::setApplicationName(QStringLiteral("Pellomir"));
    installProductionSeams();
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tolvane Pellomir"));
    window.show();
    return app.exec();
}
