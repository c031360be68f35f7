/*
 * Answers a help or version request before QApplication exists, so without needing a display;
 * otherwise CLumigroveApp runs with the remaining arguments.
 */
#include "app/HelpAndVersion.h"
#include "app/LumigroveApp.h"

#include <QApplication>

#include <iostream>

int main(int argc, char* argv[])
{
    if (const auto code = AnswerHelpOrVersion({ argv + 1, argv + argc }, std::cout))
        return *code;
    QApplication application(argc, argv);
    QStringList args = QApplication::arguments();
    args.removeFirst();
    CLumigroveApp app(args);
    return app.Run();
}
