#include "AppHarness.h"
#include "TempDir.h"

#include "framework/qt/QtUiServices.h"

#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QStatusBar>

#include <functional>

// Add Pictures and the document dialogs as the user meets them: Qt's own
// file dialog, answered by typing into it.
namespace {

class AddPicturesTest : public AppHarness
{
protected:
    // Runs command; once its file dialog is up, hands it to answer, and
    // closes it unanswered if answer did not.
    void WithFileDialog(unsigned command, const std::function<void(QFileDialog&)>& answer)
    {
        CQtUiServices services(QStringLiteral("Lumigrove"));
        IUiServices* pPrevious = SetUiServices(&services);
        bool bSeen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* pDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (bSeen || !pDialog || !pDialog->isVisible())
                return;
            bSeen = true;
            answer(*pDialog);
            if (pDialog->isVisible())
                pDialog->reject();
        });
        poll.start(20);
        Command(command);
        SetUiServices(pPrevious);
        EXPECT_TRUE(bSeen) << command;
    }

    static void Choose(QFileDialog& dialog, const QString& folder, const QString& typed)
    {
        dialog.setDirectory(folder);
        auto* pName = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(pName, nullptr);
        pName->setText(typed);
        QMetaObject::invokeMethod(&dialog, "accept");
    }
};

// The folder holds a published picture with its thumbnail and slide page,
// and a picture not yet published; all four are chosen under "All Files".
TEST_F(AddPicturesTest, AddsThePicturesAloneAndRemembersTheFolder)
{
    TempDir dir;
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    for (const char* name : { "a.jpg", "tn_a.jpg", "b.png" })
        ASSERT_TRUE(image.save(QString::fromStdString(dir / name)));
    for (const char* name : { "style.css", "l.png", "r.png", "h.png" })
        WriteFileBytes(dir / name, "x");
    {
        CLumigroveDoc published;
        published.SetHtmlFile(dir / "index.html");
        published.SetStyleSheet(dir / "style.css");
        published.SetPageTitle("Trip");
        published.SetIcons(dir / "l.png", dir / "r.png", dir / "h.png");
        published.AddPicture(dir / "a.jpg");
        ASSERT_NE(published.Publish().status, ProduceStatus::fileError);
        ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(dir / "a.html")));
    }
    const QString folder = QString::fromStdString(dir.path().string());

    ASSERT_TRUE(Start());
    WithFileDialog(ID_ADD_IMAGE_FILES, [&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Add Pictures");
        EXPECT_EQ(dialog.nameFilters(), QStringList({ "Image Files (*.jpg *.jpeg *.png *.gif *.webp *.tif *.tiff)",
                                                      "JPEG Files (*.jpg *.jpeg)", "All Files (*)" }));
        EXPECT_EQ(dialog.selectedNameFilter(), dialog.nameFilters().front());
        dialog.selectNameFilter(QStringLiteral("All Files (*)"));
        Choose(dialog, folder, QStringLiteral("\"a.jpg\" \"tn_a.jpg\" \"a.html\" \"b.png\""));
    });
    EXPECT_EQ(DocPaths(ActiveDoc()), QStringList({ folder + "/a.jpg", folder + "/b.png" }));
    EXPECT_EQ(Entries(ActiveView()->FileList()), DocPaths(ActiveDoc()));
    EXPECT_EQ(Frame()->statusBar()->currentMessage(), "Skipped 2 files: they are the thumbnails and slide pages of the pictures beside them.");

    // Saved where the user says; Save As proposed the page title.
    ActiveDoc()->SetPageTitle("Summer: by the Sea");
    const QString documents = folder + "/docs";
    ASSERT_TRUE(QDir().mkpath(documents));
    WithFileDialog(ID_FILE_SAVE_AS, [&](QFileDialog& dialog) {
        auto* pName = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(pName, nullptr);
        EXPECT_EQ(pName->text(), "Summer by the Sea.lgf");
        Choose(dialog, documents, QStringLiteral("trip.lgf"));
    });
    ASSERT_TRUE(QFileInfo::exists(documents + "/trip.lgf"));

    // After a restart each kind of dialog opens where its last one ended.
    Stop();
    ASSERT_TRUE(Start());
    WithFileDialog(ID_ADD_IMAGE_FILES, [&](QFileDialog& dialog) { EXPECT_EQ(dialog.directory().absolutePath(), folder); });
    WithFileDialog(ID_FILE_OPEN, [&](QFileDialog& dialog) { EXPECT_EQ(dialog.directory().absolutePath(), documents); });
    EXPECT_EQ(DocPaths(ActiveDoc()), QStringList());
}

} // namespace
