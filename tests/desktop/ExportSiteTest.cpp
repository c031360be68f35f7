#include "AppHarness.h"
#include "ScriptedFolder.h"
#include "app/Resource.h"
#include "view/ExportSiteDlg.h"
#include "RecordingUi.h"
#include "TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

const std::string kSample = LUMIGROVE_SAMPLE_DIR;

// The page fields an export needs: the sample's style and icons.
void SetPageFields(CLumigroveDoc& doc, const TempDir& dir)
{
    doc.SetHtmlFile(dir / "published/index.html");
    doc.SetStyleSheet(kSample + "/style.css");
    doc.SetIcons(kSample + "/icons/left.png", kSample + "/icons/right.png", kSample + "/icons/home.png");
}

// A document with its page fields set and copies of two of the sample's
// photographs (1200 x 800) in a folder beside it, saved as name; two such
// documents share the photographs.
std::string SaveSmallGallery(const TempDir& dir, const std::string& name = "trip.lgf")
{
    std::filesystem::create_directories(dir / "photos");
    CLumigroveDoc doc;
    SetPageFields(doc, dir);
    for (const char* photo : { "coast/blue-bay.jpg", "hills/green-valley.jpg" }) {
        const std::string copy = dir / ("photos/" + std::filesystem::path(photo).filename().string());
        std::filesystem::copy_file(kSample + "/photos/" + photo, copy, std::filesystem::copy_options::skip_existing);
        doc.AddPicture(copy);
    }
    const std::string path = dir / name;
    EXPECT_TRUE(doc.OnSaveDocument(path));
    return path;
}

// What the dialog shows, to compare in one go.
struct Shown
{
    std::string folder;
    int webSize;
    int thumbSize;
    bool keepMetadata;
    bool originals;

    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    return out << s.folder << " web " << s.webSize << " thumbnails " << s.thumbSize << (s.keepMetadata ? " keep" : "")
               << (s.originals ? " originals" : "");
}

Shown ShownIn(const CExportSiteDlg& dlg)
{
    return { dlg.FolderField()->text().toStdString(), dlg.WebSizeField()->value(), dlg.ThumbnailSizeField()->value(),
             dlg.KeepMetadataBox()->isChecked(), dlg.OriginalsBox()->isChecked() };
}

void Fill(CExportSiteDlg& dlg, const Shown& values)
{
    dlg.FolderField()->setText(QString::fromStdString(values.folder));
    dlg.WebSizeField()->setValue(values.webSize);
    dlg.ThumbnailSizeField()->setValue(values.thumbSize);
    dlg.KeepMetadataBox()->setChecked(values.keepMetadata);
    dlg.OriginalsBox()->setChecked(values.originals);
}

void ClickOk(CExportSiteDlg& dlg) { QTest::mouseClick(dlg.OkButton(), Qt::LeftButton); }
void ClickCancel(CExportSiteDlg& dlg) { QTest::mouseClick(dlg.findChild<QPushButton*>("Button2"), Qt::LeftButton); }

class ExportSiteTest : public AppHarness
{
protected:
    QMenu* FileMenu() const
    {
        for (QAction* pMenu : Frame()->menuBar()->actions())
            if (pMenu->text() == "&File")
                return pMenu->menu();
        return nullptr;
    }

    // Chooses File > Export Site...; act works the dialog and closes it.
    void ExportWhileOpen(const std::function<void(CExportSiteDlg&)>& act)
    {
        QMenu* pFile = FileMenu();
        ASSERT_NE(pFile, nullptr);
        QAction* pExport = Frame()->CommandAction(ID_FILE_EXPORT_SITE);
        ASSERT_TRUE(pFile->actions().contains(pExport)) << "Export Site is not in the File menu";
        Frame()->UpdateCommandUI();
        ASSERT_TRUE(pExport->isEnabled());
        bool bActed = false;
        QTimer::singleShot(0, qApp, [&] {
            auto* pDlg = qobject_cast<CExportSiteDlg*>(QApplication::activeModalWidget());
            if (!pDlg) {
                ADD_FAILURE() << "the Export Site dialog is not the active modal window";
                return;
            }
            bActed = true;
            act(*pDlg);
            // Left open it would block the test for good.
            if (pDlg->isVisible()) {
                ADD_FAILURE() << "the dialog is still open";
                pDlg->reject();
            }
        });
        pExport->trigger();
        Settle();
        EXPECT_TRUE(bActed);
    }

    Shown ShownNow()
    {
        Shown shown {};
        ExportWhileOpen([&](CExportSiteDlg& dlg) {
            shown = ShownIn(dlg);
            ClickCancel(dlg);
        });
        return shown;
    }

    bool SettingsHoldAnExport() const { return app->OpenSettings()->childGroups().contains("Export Site"); }
};

// A document never exported opens the dialog on the default sizes and a
// folder named after it beside it; Cancel, whatever was changed, writes no
// file and remembers nothing.
TEST_F(ExportSiteTest, TheDialogOpensOnDefaultsAndCancelWritesNothing)
{
    const struct {
        const char* what;
        const char* document; // under the test's folder; null: untitled
        std::string folder;   // "D/" stands for the test's folder
    } cases[] = {
        { "untitled", nullptr, QDir::homePath().toStdString() + "/Lgrove1-site" },
        { "saved", "trip.lgf", "D/trip-site" },
        { "saved with the suffix in capitals", "Summer 2026.LGF", "D/Summer 2026-site" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        QStringList args;
        if (c.document)
            args << QString::fromStdString(SaveSmallGallery(dir, c.document));
        ASSERT_TRUE(Start(args));
        if (!c.document)
            SetPageFields(*ActiveDoc(), dir);
        const std::vector<std::string> before = FolderEntries(dir.path());
        const std::string folder = c.folder.starts_with("D/") ? dir / c.folder.substr(2) : c.folder;
        const Shown defaults { folder, 2048, 240, false, false };

        ExportWhileOpen([&](CExportSiteDlg& dlg) {
            EXPECT_EQ(ShownIn(dlg), defaults);
            EXPECT_TRUE(dlg.OkButton()->isEnabled());
            EXPECT_EQ(dlg.windowTitle(), "Export Site");
            Fill(dlg, { dir / "elsewhere", 900, 90, true, true });
            ClickCancel(dlg);
        });

        EXPECT_EQ(FolderEntries(dir.path()), before);
        EXPECT_FALSE(std::filesystem::exists(folder));
        EXPECT_FALSE(SettingsHoldAnExport());
        EXPECT_EQ(ShownNow(), defaults);
        EXPECT_TRUE(ui->progressLabels.empty());
        EXPECT_TRUE(ui->messages.empty() && ui->messageLists.empty() && ui->statusMessages.empty());
        Stop();
    }
}

// OK is there only while a folder is named; the originals go in as they
// are, so the web copies' size and metadata controls close for them.
TEST(ExportSiteDlgTest, OkNeedsAFolderAndTheOriginalsCloseTheWebCopyControls)
{
    CExportSiteDlg dlg;
    dlg.m_choice.folder = "/srv/www/trip";
    dlg.UpdateData(false);
    for (const auto& [typed, bOk] : { std::pair { "", false }, { "   ", false }, { "site", true }, { "/srv/www", true } }) {
        dlg.FolderField()->setText(typed);
        EXPECT_EQ(dlg.OkButton()->isEnabled(), bOk) << '"' << typed << '"';
    }
    for (const bool bOriginals : { true, false, true }) {
        QTest::mouseClick(dlg.OriginalsBox(), Qt::LeftButton);
        ASSERT_EQ(dlg.OriginalsBox()->isChecked(), bOriginals);
        EXPECT_EQ(dlg.WebSizeField()->isEnabled(), !bOriginals);
        EXPECT_EQ(dlg.KeepMetadataBox()->isEnabled(), !bOriginals);
        EXPECT_TRUE(dlg.ThumbnailSizeField()->isEnabled());
        EXPECT_TRUE(dlg.FolderField()->isEnabled());
    }
    // A choice shown with the originals opens with the controls closed.
    CExportSiteDlg reopened;
    reopened.m_choice.folder = "/srv/www/trip";
    reopened.m_choice.options.originals = true;
    reopened.UpdateData(false);
    EXPECT_FALSE(reopened.WebSizeField()->isEnabled());
    EXPECT_FALSE(reopened.KeepMetadataBox()->isEnabled());
}

// The folder as typed becomes a full path: from the document's folder, or
// the home folder for "~".
TEST(ExportSiteDlgTest, TheTypedFolderBecomesAFullPath)
{
    const std::string home = QDir::homePath().toStdString();
    CExportSiteDlg dlg;
    dlg.m_strRelativeTo = "/home/ann/trips";
    const struct {
        const char* typed;
        std::string folder;
    } cases[] = {
        { "site", "/home/ann/trips/site" },
        { "../web/./site/", "/home/ann/web/site" },
        { "  /srv/www  ", "/srv/www" },
        { "~/site", home + "/site" },
        { "~", home },
        { "~ann", "/home/ann/trips/~ann" },
        { " ", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(dlg.FolderFromText(c.typed), c.folder) << '"' << c.typed << '"';
}

// Tab runs through the controls in reading order, and each label's key
// reaches the control it names; no text is cut off.
TEST(ExportSiteDlgTest, TabAndAccessKeysReachEveryControlAndNoTextIsCut)
{
    RecordingUi ui;
    CExportSiteDlg dlg;
    dlg.m_choice.folder = "/srv/www/trip";
    dlg.UpdateData(false);
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.FolderField()->setFocus();
    const QStringList expected = { "Folder", "Browse", "WebSize", "ThumbnailSize", "KeepMetadata", "Originals",
                                   "Button1", "Button2", "Folder" };
    QStringList visited;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QWidget* pFocus = QApplication::focusWidget();
        ASSERT_NE(pFocus, nullptr);
        visited << pFocus->objectName();
        QTest::keyClick(pFocus, Qt::Key_Tab);
    }
    EXPECT_EQ(visited, expected);

    const struct {
        Qt::Key key;
        QWidget* control;
    } keys[] = {
        { Qt::Key_W, dlg.WebSizeField() },
        { Qt::Key_T, dlg.ThumbnailSizeField() },
        { Qt::Key_F, dlg.FolderField() },
    };
    for (const auto& k : keys) {
        QTest::keyClick(QApplication::focusWidget(), k.key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), k.control) << k.control->objectName().toStdString();
    }

    for (QWidget* pControl : dlg.ScrollArea()->widget()->findChildren<QWidget*>()) {
        if (!qobject_cast<QLabel*>(pControl) && !qobject_cast<QAbstractButton*>(pControl))
            continue;
        EXPECT_GE(pControl->width(), pControl->sizeHint().width())
            << pControl->metaObject()->className() << " " << pControl->objectName().toStdString() << " \""
            << pControl->property("text").toString().toStdString() << "\" is cut";
    }
    dlg.reject();
}

// Browse asks for a folder starting at the one typed, or the nearest one
// above it that is there; the answer replaces the text, a cancel keeps it.
TEST(ExportSiteDlgTest, BrowseStartsAtTheTypedFolderAndTakesTheChosenOne)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "web/old");
    const struct {
        const char* what;
        std::string typed;
        std::string answer; // "" cancels
        std::string asked;
        std::string after;
    } cases[] = {
        { "a folder that is there", dir / "web/old", dir / "web/new", dir / "web/old", dir / "web/new" },
        { "a folder still to be made", dir / "web/next/site", dir / "web/old", dir / "web", dir / "web/old" },
        { "nothing typed", "", dir / "web", dir.path().string(), dir / "web" },
        { "cancelled", dir / "web/old", "", dir / "web/old", dir / "web/old" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedFolder chooser(c.answer);
        CExportSiteDlg dlg;
        dlg.m_strRelativeTo = dir.path().string();
        dlg.m_choice.folder = c.typed;
        dlg.UpdateData(false);
        QTest::mouseClick(dlg.BrowseButton(), Qt::LeftButton);
        EXPECT_EQ(chooser.asked, std::vector<std::string> { c.asked });
        EXPECT_EQ(dlg.FolderField()->text().toStdString(), c.after);
    }
}

// The command exports with what the dialog says: the gallery page, and
// under photos/ each picture's copy, thumbnail and slide page. It tells
// the outcome in the status bar, offers to open the gallery page, and
// remembers the choice for this document alone, across starts.
TEST_F(ExportSiteTest, TheSiteIsWrittenAsChosenAndTheChoiceIsRemembered)
{
    const struct {
        const char* what;
        bool originals;
        QSize webCopy; // of a 1200 x 800 photograph; empty: the original itself
    } cases[] = {
        { "web copies", false, { 600, 400 } },
        { "originals", true, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = SaveSmallGallery(dir);
        const std::string other = SaveSmallGallery(dir, "other.lgf");
        const std::string site = dir / "out/site";
        const Shown chosen { site, 600, 100, false, c.originals };
        ASSERT_TRUE(Start({ QString::fromStdString(path) }));
        ui->answers.push_back(IDYES);

        ExportWhileOpen([&](CExportSiteDlg& dlg) {
            Fill(dlg, chosen);
            ClickOk(dlg);
        });

        EXPECT_EQ(ui->progressLabels, std::vector<std::string> { "Exporting the site..." });
        ASSERT_EQ(ui->statusMessages.size(), 1u);
        const std::string summary = ui->statusMessages[0];
        const std::string files = summary.substr(0, summary.find(" ("));
        EXPECT_TRUE(files.starts_with("Exported ") && files.ends_with(" files")) << summary;
        EXPECT_EQ(summary, files + " (0 unchanged) to " + site);
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].text,
                  ui->statusMessages[0] + "\nOpen the exported gallery page in the web browser?");
        EXPECT_EQ(ui->messages[0].type, unsigned(MB_YESNO | MB_ICONQUESTION));
        EXPECT_EQ(ui->openedWithDesktop, std::vector<std::string> { site + "/index.html" });
        EXPECT_TRUE(ReadFileBytes(site + "/index.html").find("photos/blue-bay.html") != std::string::npos);
        for (const char* name : { "blue-bay", "green-valley" }) {
            const std::string photo = site + "/photos/" + name + ".jpg";
            const std::string original = dir / ("photos/" + std::string(name) + ".jpg");
            if (c.webCopy.isEmpty())
                EXPECT_EQ(ReadFileBytes(photo), ReadFileBytes(original)) << name;
            else
                EXPECT_EQ(QImage(QString::fromStdString(photo)).size(), c.webCopy) << name;
            EXPECT_EQ(QImage(QString::fromStdString(site + "/photos/tn_" + name + ".jpg")).size(), QSize(100, 67)) << name;
            EXPECT_TRUE(std::filesystem::is_regular_file(site + "/photos/" + name + ".html")) << name;
        }
        EXPECT_FALSE(ActiveDoc()->IsModified()) << "exporting changes nothing in the document";
        EXPECT_EQ(ShownNow(), chosen);

        // Another document has a choice of its own; this one's outlives
        // the program.
        Stop();
        ASSERT_TRUE(Start({ QString::fromStdString(other) }));
        EXPECT_EQ(ShownNow(), (Shown { dir / "other-site", 2048, 240, false, false }));
        Stop();
        ASSERT_TRUE(Start({ QString::fromStdString(path) }));
        EXPECT_EQ(ShownNow(), chosen);

        // Again with nothing changed: all unchanged, and No opens nothing.
        ui->answers.push_back(IDNO);
        ExportWhileOpen(ClickOk);
        const std::string count = files.substr(std::string("Exported ").size(), files.find(" files") - 9);
        EXPECT_EQ(ui->statusMessages, std::vector<std::string> { files + " (" + count + " unchanged) to " + site });
        EXPECT_TRUE(ui->openedWithDesktop.empty());
        Stop();
    }
}

// A site that cannot be exported says why in one box and offers nothing to
// open: here a page of the user's own stands where the gallery page would go.
TEST_F(ExportSiteTest, ARefusedExportSaysWhyAndLeavesTheFolderAlone)
{
    TempDir dir;
    const std::string path = SaveSmallGallery(dir);
    std::filesystem::create_directories(dir / "trip-site");
    WriteFileBytes(dir / "trip-site/index.html", "the user's own page");
    ASSERT_TRUE(Start({ QString::fromStdString(path) }));

    ExportWhileOpen(ClickOk);

    ASSERT_EQ(ui->messageLists.size(), 1u);
    EXPECT_EQ(ui->messageLists[0].text, "Nothing was exported.");
    EXPECT_EQ(ui->messageLists[0].type, unsigned(MB_ICONERROR));
    ASSERT_EQ(ui->messageLists[0].items.size(), 1u);
    EXPECT_NE(ui->messageLists[0].items[0].find(dir / "trip-site/index.html"), std::string::npos)
        << ui->messageLists[0].items[0];
    EXPECT_TRUE(ui->messages.empty());
    EXPECT_TRUE(ui->statusMessages.empty());
    EXPECT_TRUE(ui->openedWithDesktop.empty());
    EXPECT_EQ(FolderEntries(dir.path() / "trip-site"), std::vector<std::string> { "index.html" });
    EXPECT_EQ(ReadFileBytes(dir / "trip-site/index.html"), "the user's own page");
}

// With required page fields empty nothing is asked: the box names them and
// OK opens File Information; nothing is written either way.
TEST_F(ExportSiteTest, EmptyPageFieldsAreToldBeforeTheDialog)
{
    TempDir dir;
    const std::string path = SaveSmallGallery(dir);
    ASSERT_TRUE(Start({ QString::fromStdString(path) }));
    ActiveDoc()->SetHtmlFile("");
    for (const int answer : { IDCANCEL, IDOK }) {
        ui->messages.clear();
        ui->answers.push_back(answer);
        QString opened;
        QTimer::singleShot(0, qApp, [&] {
            if (QWidget* pModal = QApplication::activeModalWidget()) {
                opened = pModal->windowTitle();
                pModal->close();
            }
        });
        Command(ID_FILE_EXPORT_SITE);
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_TRUE(ui->messages[0].text.starts_with("Not All File Information Is Complete\n\nStill empty: HTML File."))
            << ui->messages[0].text;
        EXPECT_TRUE(ui->messages[0].text.ends_with("\nOK opens File Information.")) << ui->messages[0].text;
        EXPECT_EQ(ui->messages[0].type, unsigned(MB_OKCANCEL | MB_ICONERROR));
        EXPECT_EQ(opened, answer == IDOK ? "File Information" : "");
    }
    EXPECT_TRUE(ui->progressLabels.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "trip-site"));
    EXPECT_FALSE(SettingsHoldAnExport());
}

// Cancel in the progress dialog stops the run: the status bar says so and
// there is no site to offer.
TEST_F(ExportSiteTest, ACancelledExportSaysSoAndOffersNothing)
{
    TempDir dir;
    constexpr int kPictures = 40;
    std::filesystem::create_directories(dir / "photos");
    CLumigroveDoc doc;
    SetPageFields(doc, dir);
    for (int i = 0; i < kPictures; ++i) {
        QImage image(1600, 1200, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
        const std::string picture = dir / ("photos/p" + std::to_string(i) + ".jpg");
        ASSERT_TRUE(image.save(QString::fromStdString(picture), "JPEG"));
        doc.AddPicture(picture);
    }
    ASSERT_TRUE(doc.OnSaveDocument(dir / "big.lgf"));
    ASSERT_TRUE(Start({ QString::fromStdString(dir / "big.lgf") }));
    ui->cancelAfter = 1;

    ExportWhileOpen(ClickOk);

    ASSERT_EQ(ui->statusMessages.size(), 1u);
    EXPECT_TRUE(ui->statusMessages[0].starts_with("Export stopped:")) << ui->statusMessages[0];
    EXPECT_TRUE(ui->messages.empty() && ui->messageLists.empty());
    EXPECT_TRUE(ui->openedWithDesktop.empty());
    int copies = 0;
    if (std::filesystem::exists(dir / "big-site/photos"))
        for (const std::string& name : FolderEntries(dir.path() / "big-site/photos"))
            copies += name.starts_with("p") && name.ends_with(".jpg");
    EXPECT_LT(copies, kPictures);
}

} // namespace
