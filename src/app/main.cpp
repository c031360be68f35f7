#include "LumigroveApp.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QStringList args = QApplication::arguments();
    args.removeFirst();
    CLumigroveApp app(args);
    return app.Run();
}
