#include "mainwnd/Main.h"
#include "mainwnd/ProductionSeams.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Pellomir"));
    QApplication::setApplicationName(QStringLiteral("Pellomir"));
    QGuiApplication::setDesktopFileName(QStringLiteral("pellomir"));
    installProductionSeams();
    ModMain::Main();
    return app.exec();
}
