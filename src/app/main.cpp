#include "app/HelpAndVersion.h"
#include "app/LumigroveApp.h"

#include "LumigroveVersion.h"

#include <QApplication>

#include <iostream>

int main(int argc, char* argv[])
{
    if (const auto code = AnswerHelpOrVersion({ argv + 1, argv + argc }, std::cout))
        return *code;
    // Wayland compositors and task bars find the desktop entry, and so the
    // name and icon, by this id.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kLumigroveAppId));
    QApplication application(argc, argv);
    QStringList args = QApplication::arguments();
    args.removeFirst();
    CLumigroveApp app(args);
    return app.Run();
}
