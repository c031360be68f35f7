#pragma once

#include "framework/UiServices.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The UI services as real Qt dialogs: message boxes titled with the
// application name, the file dialogs, and the Change Path dialog the
// program supplies.
class CQtUiServices : public IUiServices
{
public:
    using ChangePathFn = std::function<bool(std::string& originalPath, std::string& newPath)>;

    explicit CQtUiServices(QString appName);

    int MessageBox(const std::string& text, unsigned type) override;
    // A resizable window: the text, then the items in a list that scrolls.
    int MessageList(const std::string& text, const std::vector<std::string>& items, unsigned type) override;
    // Shown in the status bar of the visible main window for a while.
    void StatusMessage(const std::string& text) override;
    // A progress dialog over the main window while work runs on a thread of
    // its own; Cancel asks the work to stop and waits for it.
    void RunWithProgress(const std::string& label, ProgressTask& task, const std::function<void()>& work) override;
    bool ChangePathDialog(std::string& originalPath, std::string& newPath) override;
    std::vector<std::string> FileDialog(const FileDialogRequest& request) override;
    bool OpenWithDesktop(const std::string& path) override;

    void SetChangePathDialog(ChangePathFn fn) { m_changePath = std::move(fn); }

    // Turns "Text (*.a;*.b)|*.a; *.b|All Files (*.*)|*.*||" into Qt's name
    // filters "Text (*.a *.b)" and "All Files (*)": Qt reads the patterns
    // from the parentheses, and "*" also lists files without a dot.
    static QStringList NameFilters(const std::string& filter);

    // Object names, for tests: the list window's item view, the progress dialog.
    static constexpr const char* kMessageListItemsName = "messageListItems";
    static constexpr const char* kProgressDialogName = "progressDialog";

private:
    static QWidget* DialogParent();
    static QMessageBox::Icon IconFor(unsigned type);

    QString m_appName;
    ChangePathFn m_changePath;
};
