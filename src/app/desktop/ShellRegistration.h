#pragma once

#include <QByteArray>
#include <QString>

// Makes .lgf documents known to the desktop for the current user (XDG shared
// MIME info, hicolor icons, a desktop entry under dataHome). Called at every
// start; files whose content is already right are left alone, so an ordinary
// start writes nothing. Returns false at the first file that cannot be
// written, without reporting anything: a desktop without the file type still
// runs the program.
bool RegisterShellFileTypes(const QString& dataHome, const QString& executablePath,
                            const QByteArray& documentIconSvg, const QByteArray& appIconSvg);

// Removes what RegisterShellFileTypes wrote; missing files are fine.
void UnregisterShellFileTypes(const QString& dataHome);

// The user's data folder ($XDG_DATA_HOME, else ~/.local/share).
QString DefaultDataHome();
