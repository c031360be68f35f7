#pragma once

#include "framework/UiServices.h"

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <thread>
#include <string>
#include <utility>
#include <vector>

// UI services for tests: remembers every message box and answers dialogs
// from a script. Installs itself for its lifetime.
class RecordingUi : public IUiServices
{
public:
    struct Message
    {
        std::string text;
        unsigned type;
    };
    struct MessageListCall
    {
        std::string text;
        std::vector<std::string> items;
        unsigned type;
    };
    struct ChangePathCall
    {
        std::string originalShown;
        std::string newShown;
    };

    RecordingUi() : m_previous(SetUiServices(this)) {}
    ~RecordingUi() override { SetUiServices(m_previous); }

    int MessageBox(const std::string& text, unsigned type) override
    {
        messages.push_back({ text, type });
        return NextAnswer();
    }

    // A list without items is a message box, as on screen.
    int MessageList(const std::string& text, const std::vector<std::string>& items, unsigned type) override
    {
        // Such a call shows up in messages, not in messageLists.
        if (items.empty())
            return MessageBox(text, type);
        messageLists.push_back({ text, items, type });
        return NextAnswer();
    }

    void StatusMessage(const std::string& text) override { statusMessages.push_back(text); }

    bool OpenWithDesktop(const std::string& path) override
    {
        openedWithDesktop.push_back(path);
        return desktopOpens;
    }

    // Runs the work on a thread of its own, as the desktop does; with
    // cancelAfter set, asks it to stop once that many steps are done.
    void RunWithProgress(const std::string& label, ProgressTask& task, const std::function<void()>& work) override
    {
        progressLabels.push_back(label);
        std::exception_ptr failure;
        std::atomic<bool> finished { false };
        std::thread worker([&] {
            try {
                work();
            } catch (...) {
                // An exception leaving a thread's function would end the process, so it is carried
                // over and rethrown to the caller below.
                failure = std::current_exception();
            }
            // Reached on both paths, after failure is stored; without it the loop below would not
            // end when work throws.
            finished = true;
        });
        while (!finished) {
            // With cancelAfter 0 the request comes on the first pass. The count is polled, so work
            // may get beyond it before it sees the request.
            if (cancelAfter >= 0 && task.done >= cancelAfter)
                task.cancel = true;
            std::this_thread::yield();
        }
        // Joining comes before the rethrow, because destroying a thread that is still joinable
        // terminates the process.
        worker.join();
        if (failure)
            std::rethrow_exception(failure);
    }

    bool ChangePathDialog(std::string& originalPath, std::string& newPath) override
    {
        changePathCalls.push_back({ originalPath, newPath });
        if (changePathAnswers.empty())
            return false;
        // Copied before the pop, which destroys the queue's own element.
        auto answer = changePathAnswers.front();
        changePathAnswers.pop_front();
        // A scripted cancel uses up its entry and leaves both of the caller's paths as they were.
        if (!answer.first)
            return false;
        originalPath = answer.second.first;
        newPath = answer.second.second;
        return true;
    }

    std::vector<std::string> FileDialog(const FileDialogRequest& request) override
    {
        fileDialogRequests.push_back(request);
        if (fileDialogAnswers.empty())
            return {};
        auto answer = fileDialogAnswers.front();
        fileDialogAnswers.pop_front();
        return answer;
    }

    // Scripts an OK of the Change Path dialog with these texts.
    void AnswerChangePath(std::string original, std::string replacement)
    {
        changePathAnswers.push_back({ true, { std::move(original), std::move(replacement) } });
    }
    void CancelChangePath() { changePathAnswers.push_back({ false, {} }); }

    std::vector<Message> messages;
    std::vector<std::string> progressLabels;
    // Negative means never cancel.
    int cancelAfter = -1;
    std::vector<MessageListCall> messageLists;
    std::vector<std::string> statusMessages;
    std::vector<std::string> openedWithDesktop;
    // False: the desktop has no program for anything.
    bool desktopOpens = true;
    // Taken from the front in call order; IDOK once it runs out.
    std::deque<int> answers;
    std::vector<ChangePathCall> changePathCalls;
    std::deque<std::pair<bool, std::pair<std::string, std::string>>> changePathAnswers;
    std::vector<FileDialogRequest> fileDialogRequests;
    std::deque<std::vector<std::string>> fileDialogAnswers;

private:
    int NextAnswer()
    {
        if (answers.empty())
            return IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    // Declared last so that it is initialised last: the lists and queues above exist before
    // SetUiServices makes this object reachable.
    IUiServices* m_previous;
};
