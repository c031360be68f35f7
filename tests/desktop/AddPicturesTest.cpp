// First: GLib, under libvips, names a member "signals", which Qt defines.
#include "PhotoFixtures.h"
#include "HostileMetadata.h"

#include "AppHarness.h"
#include "TempDir.h"

#include "framework/qt/QtUiServices.h"

#include <QCheckBox>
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
        ASSERT_NE(published.Publish().status, PublishStatus::fileError);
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

// Photos whose metadata says something, one that says nothing and one
// that is not a picture, in dir.
void WritePhotosWithMetadata(const TempDir& dir)
{
    static const int started = VIPS_INIT("desktop_tests");
    ASSERT_EQ(started, 0);
    using namespace photo_fixtures;
    WriteFileBytes(dir / "a.jpg", Jpeg("", Xmp(LangAlt("dc:description", { { "x-default", "Harbour at dawn" } })), ""));
    WriteFileBytes(dir / "b.jpg", Jpeg(Tiff({ Ascii(0x010E, "OLYMPUS DIGITAL CAMERA") }, {}), "",
                                       Photoshop(Iim({ { 2, 5, "Lighthouse" } }))));
    WriteFileBytes(dir / "c.jpg", Jpeg("", "", ""));
    WriteFileBytes(dir / "d.jpg", "not a picture");
}

// The option of the real dialog: the captions arrive with the pictures, in
// the same step, and the choice is there again after a restart.
TEST_F(AddPicturesTest, TheMetadataOptionBringsTheCaptionsAlongAndIsRemembered)
{
    TempDir dir;
    WritePhotosWithMetadata(dir);
    const QString folder = QString::fromStdString(dir.path().string());
    ASSERT_TRUE(Start());
    WithFileDialog(ID_ADD_IMAGE_FILES, [&](QFileDialog& dialog) {
        auto* pOption = dialog.findChild<QCheckBox*>(QStringLiteral("dialogOption"));
        ASSERT_NE(pOption, nullptr);
        EXPECT_EQ(pOption->text(), "Captions from photo metadata");
        EXPECT_FALSE(pOption->isChecked());
        EXPECT_TRUE(pOption->isVisible());
        pOption->setChecked(true);
        Choose(dialog, folder, QStringLiteral("\"a.jpg\" \"b.jpg\" \"c.jpg\""));
    });
    CLumigroveDoc* doc = ActiveDoc();
    ASSERT_EQ(doc->GetPictureCount(), 3);
    EXPECT_EQ(doc->GetPictureCaption(0), "Harbour at dawn");
    EXPECT_EQ(doc->GetPictureCaption(1), "Lighthouse");
    EXPECT_EQ(doc->GetPictureCaption(2), "");
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(doc->GetPictureCount(), 0) << "one step";

    Stop();
    ASSERT_TRUE(Start());
    WithFileDialog(ID_ADD_IMAGE_FILES, [&](QFileDialog& dialog) {
        auto* pOption = dialog.findChild<QCheckBox*>(QStringLiteral("dialogOption"));
        ASSERT_NE(pOption, nullptr);
        EXPECT_TRUE(pOption->isChecked());
    });
}

// Both ways the desktop takes captions from photos (the Add Pictures
// option, Picture > Captions from Photo Metadata) store what a photo says
// as text.
TEST_F(AddPicturesTest, CaptionsFromHostileMetadataAreStoredAsText)
{
    static const int started = VIPS_INIT("desktop_tests");
    ASSERT_EQ(started, 0);
    TempDir dir;
    QString typed;
    std::vector<std::string> expected;
    for (const auto& hostile : hostile_metadata::Texts()) {
        const std::string name = "photo" + std::to_string(expected.size()) + ".jpg";
        WriteFileBytes(dir / name, hostile_metadata::PhotoSaying(hostile));
        typed += QStringLiteral("\"%1\" ").arg(QString::fromStdString(name));
        expected.push_back(hostile.caption);
    }
    ASSERT_TRUE(Start());
    WithFileDialog(ID_ADD_IMAGE_FILES, [&](QFileDialog& dialog) {
        auto* pOption = dialog.findChild<QCheckBox*>(QStringLiteral("dialogOption"));
        ASSERT_NE(pOption, nullptr);
        pOption->setChecked(true);
        Choose(dialog, QString::fromStdString(dir.path().string()), typed.trimmed());
    });
    CLumigroveDoc* doc = ActiveDoc();
    ASSERT_NE(doc, nullptr);
    const auto captions = [doc] {
        std::vector<std::string> all;
        for (int i = 0; i < doc->GetPictureCount(); ++i)
            all.push_back(doc->GetPictureCaption(i));
        return all;
    };
    EXPECT_EQ(captions(), expected) << "added with their captions";

    std::vector<int> rows;
    for (int i = 0; i < doc->GetPictureCount(); ++i) {
        doc->SetPictureCaption(i, "");
        rows.push_back(i);
    }
    ActiveView()->SetSelectedRows(rows);
    Command(ID_CAPTIONS_FROM_METADATA);
    EXPECT_EQ(captions(), expected) << "captions from photo metadata";
}

// Picture > Captions from Photo Metadata on the selection: one undo step,
// a caption someone typed replaced only when the user says so, and the
// pictures that could not be read named.
TEST_F(AddPicturesTest, CaptionsFromPhotoMetadataFillTheSelectionAsOneStep)
{
    TempDir dir;
    WritePhotosWithMetadata(dir);
    ASSERT_TRUE(Start());
    Command(ID_FILE_NEW);
    CLumigroveDoc* doc = ActiveDoc();
    for (const char* name : { "a.jpg", "b.jpg", "c.jpg", "d.jpg" })
        doc->AddPicture(dir / name);
    doc->SetPictureCaption(0, "typed");
    CLumigroveView* view = ActiveView();
    view->SetSelectedRows({});
    EXPECT_FALSE(Enabled(ID_CAPTIONS_FROM_METADATA));

    const struct
    {
        int answer;
        std::vector<std::string> captions;
    } cases[] = {
        { IDCANCEL, { "typed", "", "", "" } },
        { IDNO, { "typed", "Lighthouse", "", "" } },
        { IDYES, { "Harbour at dawn", "Lighthouse", "", "" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ui->messages.clear();
        ui->messageLists.clear();
        ui->answers = { c.answer, IDOK };
        view->SetSelectedRows({ 0, 1, 2, 3 });
        Command(ID_CAPTIONS_FROM_METADATA);
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].text,
                  "1 of these pictures already has a caption. Replace it with the one from its metadata?");
        std::vector<std::string> captions;
        for (int i = 0; i < doc->GetPictureCount(); ++i)
            captions.push_back(doc->GetPictureCaption(i));
        EXPECT_EQ(captions, c.captions);
        if (c.answer == IDCANCEL) {
            EXPECT_TRUE(ui->messageLists.empty());
            continue;
        }
        ASSERT_EQ(ui->messageLists.size(), 1u);
        ASSERT_EQ(ui->messageLists[0].items.size(), 1u);
        EXPECT_EQ(ui->messageLists[0].items[0].rfind((dir / "d.jpg") + ": ", 0), 0u) << ui->messageLists[0].items[0];
        EXPECT_EQ(ui->statusMessages.back(), c.answer == IDYES
                                                 ? "2 captions taken from the photos' metadata; 1 photo with nothing new to offer; 1 photo whose metadata could not be read"
                                                 : "1 caption taken from the photos' metadata; 1 caption kept as written; 1 photo with nothing new to offer; 1 photo whose metadata could not be read");
        EXPECT_EQ(Frame()->CommandAction(ID_EDIT_UNDO)->text(), "&Undo Captions from Photo Metadata");
        Command(ID_EDIT_UNDO);
        EXPECT_EQ(doc->GetPictureCaption(0), "typed");
        EXPECT_EQ(doc->GetPictureCaption(1), "") << "undone as one step";
    }

    // Stopped while the files are read: no step, nothing changed.
    ASSERT_FALSE(Enabled(ID_EDIT_UNDO));
    ui->cancelAfter = 0;
    ui->messages.clear();
    for (unsigned command : { ID_CAPTIONS_FROM_METADATA, ID_SORT_BY_DATE }) {
        view->SetSelectedRows({ 0, 1, 2, 3 });
        Command(command);
    }
    EXPECT_FALSE(Enabled(ID_EDIT_UNDO));
    EXPECT_TRUE(ui->messages.empty());
    EXPECT_EQ(doc->GetPictureCaption(1), "");
}

} // namespace
