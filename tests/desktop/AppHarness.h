#pragma once

#include "framework/AfxRes.h"
#include "app/LumigroveApp.h"
#include "doc/LumigroveDoc.h"
#include "view/LumigroveView.h"
#include "framework/qt/MDIChildWnd.h"
#include "app/MainFrame.h"
#include "framework/qt/MultiDocTemplate.h"
#include "framework/qt/RecentFileList.h"
#include "RecordingUi.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QEventLoop>
#include <QTimer>
#include <QMdiArea>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Starts the real program in the test process, with its dialogs and
// message boxes scripted, and takes it down again.
class AppHarness : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test starts with no stored settings.
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Lumigrove")).removeRecursively();
    }

    void TearDown() override { Stop(); }

    bool Start(QStringList args = {})
    {
        app = std::make_unique<CLumigroveApp>(std::move(args));
        ui = std::make_unique<RecordingUi>();
        const bool ok = app->InitInstance();
        Settle();
        return ok;
    }

    // Ends the program as its message loop would; returns the exit code.
    int Stop()
    {
        int code = 0;
        if (app) {
            code = app->ExitInstance(0);
            ui.reset();
            app.reset();
            Settle();
        }
        return code;
    }

    // Lets deferred deletions and queued calls run, and the loop go idle
    // once (the program refreshes command states and titles when idle).
    static void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        QEventLoop idle;
        QTimer::singleShot(10, &idle, &QEventLoop::quit);
        idle.exec();
    }

    // Pumps the event loop until done() holds or the time is up.
    template <class Pred>
    static bool WaitFor(Pred done, int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QTest::qWait(20);
        }
        return true;
    }

    CMainFrame* Frame() const { return app->MainFrame(); }
    QList<QMdiSubWindow*> Windows() const { return Frame()->MDIArea()->subWindowList(QMdiArea::CreationOrder); }
    CMDIChildWnd* ActiveChild() const { return Frame()->MDIGetActive(); }
    CLumigroveDoc* ActiveDoc() const { return dynamic_cast<CLumigroveDoc*>(Frame()->GetActiveDocument()); }
    CLumigroveView* ActiveView() const { return dynamic_cast<CLumigroveView*>(Frame()->GetActiveView()); }
    std::size_t DocumentCount() const { return app->GetDocTemplate()->GetDocuments().size(); }

    // A window's title as it is shown: Qt's "[*]" becomes "*" while the
    // window is marked modified, and nothing otherwise.
    static QString ShownTitle(const QWidget* pWidget)
    {
        QString title = pWidget->windowTitle();
        return title.replace(QStringLiteral("[*]"), pWidget->isWindowModified() ? QStringLiteral("*") : QString());
    }

    // A list's entries, and the document's paths, for comparing the two.
    static QStringList Entries(const QListView* list)
    {
        QStringList entries;
        for (int i = 0; i < list->model()->rowCount(); ++i)
            entries << list->model()->index(i, 0).data().toString();
        return entries;
    }
    static QStringList DocPaths(const CLumigroveDoc* doc)
    {
        QStringList paths;
        for (int i = 0; i < doc->GetPictureCount(); ++i)
            paths << QString::fromStdString(doc->GetPictureFileName(i));
        return paths;
    }

    QStringList MenuTitles() const
    {
        QStringList titles;
        for (QAction* pAction : Frame()->menuBar()->actions())
            titles << pAction->text();
        return titles;
    }

    // Runs a command the way a menu item or button does.
    void Command(unsigned id)
    {
        Frame()->UpdateCommandUI();
        Frame()->CommandAction(id)->trigger();
        Settle();
    }
    bool Enabled(unsigned id)
    {
        Frame()->UpdateCommandUI();
        return Frame()->CommandAction(id)->isEnabled();
    }

    std::unique_ptr<CLumigroveApp> app;
    std::unique_ptr<RecordingUi> ui;
};
