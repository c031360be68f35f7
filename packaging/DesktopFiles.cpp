// Writes the desktop's files for an installed program: the same MIME
// package, icons and desktop entry that a start from the build tree
// registers for its user, here naming the installed program.
//
//   desktop-files DATADIR PROGRAM DOCUMENT-ICON.svg APP-ICON.svg

#include "app/desktop/ShellRegistration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace {

QByteArray ReadAll(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "desktop-files: cannot read %s\n", path);
        std::exit(1);
    }
    return file.readAll();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "Usage: desktop-files DATADIR PROGRAM DOCUMENT-ICON.svg APP-ICON.svg\n");
        return 64;
    }
    const QString dataDir = QString::fromLocal8Bit(argv[1]);
    const auto files = ShellRegistrationFiles(QString::fromLocal8Bit(argv[2]), ReadAll(argv[3]), ReadAll(argv[4]));
    for (const ShellRegistrationFile& entry : files) {
        const QString path = dataDir + '/' + entry.path;
        QFile file(path);
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(entry.content) != entry.content.size() || !file.flush()) {
            std::fprintf(stderr, "desktop-files: cannot write %s\n", qPrintable(path));
            return 2;
        }
    }
    return 0;
}
