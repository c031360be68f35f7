/*
 * Answers a request for a folder with the chooser installed through SetFolderChooser when there is
 * one, otherwise with a Qt folder dialog; both functions share the one slot in Chooser.
 */
#include "view/ChooseFolder.h"

#include "framework/qt/Dialog.h"

#include <QFileDialog>

#include <utility>

namespace {

FolderChooser& Chooser()
{
    // A local static, so code that installs a chooser during static initialisation still finds it
    // constructed.
    static FolderChooser chooser;
    return chooser;
}

} // namespace

std::string ChooseFolder(QWidget* pParent, const QString& title, const std::string& initialFolder)
{
    if (const FolderChooser& chooser = Chooser())
        return chooser(pParent, initialFolder);
    QFileDialog dialog(pParent, title, QString::fromStdString(initialFolder));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    CapToScreen(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front().toStdString();
}

FolderChooser SetFolderChooser(FolderChooser chooser)
{
    return std::exchange(Chooser(), std::move(chooser));
}
