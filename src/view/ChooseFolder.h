#pragma once

#include <QString>

#include <functional>
#include <string>

class QWidget;

// Asks for a folder with the folder dialog titled title, starting in
// initialFolder; empty when cancelled. Every dialog that picks a folder
// asks through here, so a test can answer them all by installing its own
// chooser (null restores the dialog); the chooser it replaces comes back.
std::string ChooseFolder(QWidget* pParent, const QString& title, const std::string& initialFolder);

using FolderChooser = std::function<std::string(QWidget* pParent, const std::string& initialFolder)>;
FolderChooser SetFolderChooser(FolderChooser chooser);
