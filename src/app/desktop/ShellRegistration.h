#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Makes .lgf documents known to the desktop for the current user (XDG shared
// MIME info, hicolor icons, a desktop entry under dataHome). Called at every
// start; files whose content is already right are left alone, so an ordinary
// start writes nothing. Returns false at the first file that cannot be
// written, without reporting anything: a desktop without the file type still
// runs the program.
bool RegisterShellFileTypes(const QString& dataHome, const QString& executablePath,
                            const QByteArray& documentIconSvg, const QByteArray& appIconSvg);

// One file of the registration: its path under the data folder, its bytes.
struct ShellRegistrationFile
{
    QString path;
    QByteArray content;
};

// What RegisterShellFileTypes writes, in its order: the MIME package, the
// document icon, the application icon, the desktop entry. The package
// installs the same files under its own data folder.
QList<ShellRegistrationFile> ShellRegistrationFiles(const QString& executablePath,
                                                    const QByteArray& documentIconSvg,
                                                    const QByteArray& appIconSvg);

// Removes what RegisterShellFileTypes wrote, and what earlier versions wrote
// under other names; missing files are fine.
void UnregisterShellFileTypes(const QString& dataHome);

// Whether the program at executablePath is the one a build left in
// buildTree (links resolved), rather than an installed copy.
bool RunsFromBuildTree(const QString& executablePath, const QString& buildTree);

// The user's data folder ($XDG_DATA_HOME, else ~/.local/share).
QString DefaultDataHome();
