/*
 * Exercises a document template and its documents without any windows: reading the template
 * string, naming and finding documents, and the save question. CTestTemplate creates the documents
 * and records closes and recent files, while RecordingUi supplies queued answers and keeps the
 * messages and file dialog requests. Answers have to be queued before the call that asks for them.
 * Commands go in through OnCmdMsg(), and their effect is read from the template, the recorder and
 * the disk.
 */
#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "RecordingUi.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Seven fields separated by line breaks. The leading break makes the first one, the window title,
// empty, and removing it would shift every other field by one.
constexpr const char* kDocString = "\nLgrove\nLgrove\nLumigr Files (*.lgf)\n.lgf\nLumigrove.Document\nLgrove Document";

class CPlainDoc : public CDocument
{
    DECLARE_DYNCREATE(CPlainDoc)
public:
    void Serialize(CArchive&) override {}
};

// A template that keeps documents without windows and remembers what it
// was asked to do.
class CTestTemplate : public CDocTemplate
{
public:
    CTestTemplate() : CDocTemplate(kDocString, RUNTIME_CLASS(CPlainDoc)) {}

    // An empty path asks for a new untitled document. The title is taken before the counter moves,
    // so the first is Lgrove1. With a path nothing is read from disk: the document just receives
    // its name, so the file need not exist.
    CDocument* OpenDocumentFile(const std::string& path) override
    {
        CDocument* pDocument = CreateNewDocument();
        if (path.empty()) {
            pDocument->SetTitle(NextUntitledTitle());
            BumpUntitledCount();
        } else {
            pDocument->SetPathName(path);
        }
        return pDocument;
    }
    void CloseDocument(CDocument& document) override
    {
        // Only counts and removes; no question is asked here, since the close command asks before
        // it gets this far.
        ++closed;
        RemoveDocument(&document);
    }
    void AddToRecentFileList(const std::string& path) override { recent.push_back(path); }

    int closed = 0;
    std::vector<std::string> recent;
};

} // namespace

IMPLEMENT_DYNCREATE(CPlainDoc)

namespace {

TEST(DocTemplateTest, ReadsTheFieldsOfTheTemplateString)
{
    CTestTemplate tpl;
    std::string value;
    // An empty field is reported as false, like a missing value.
    EXPECT_FALSE(tpl.GetDocString(value, CDocTemplate::windowTitle));
    const std::pair<CDocTemplate::DocStringIndex, const char*> fields[] = {
        { CDocTemplate::docName, "Lgrove" },
        { CDocTemplate::fileNewName, "Lgrove" },
        { CDocTemplate::filterName, "Lumigr Files (*.lgf)" },
        { CDocTemplate::filterExt, ".lgf" },
        { CDocTemplate::regFileTypeId, "Lumigrove.Document" },
        { CDocTemplate::regFileTypeName, "Lgrove Document" },
    };
    for (const auto& [index, expected] : fields) {
        EXPECT_TRUE(tpl.GetDocString(value, index));
        EXPECT_EQ(value, expected);
    }
    // The filter joins the name, a "*" with the extension, and a general entry for all files. The
    // default extension is the same ".lgf" without its dot.
    EXPECT_EQ(tpl.GetFileDialogFilter(), "Lumigr Files (*.lgf)|*.lgf|All Files (*.*)|*.*||");
    EXPECT_EQ(tpl.GetDefaultExtension(), "lgf");
}

// Closing Lgrove1 does not free its number, and opening by path uses none up, so the next new
// document is Lgrove2.
TEST(DocTemplateTest, UntitledNamesCountEveryNewDocumentOfTheRun)
{
    CTestTemplate tpl;
    CDocument* first = tpl.OpenDocumentFile("");
    EXPECT_EQ(first->GetTitle(), "Lgrove1");
    tpl.CloseDocument(*first);
    tpl.OpenDocumentFile("/tmp/opened.lgf");
    EXPECT_EQ(tpl.OpenDocumentFile("")->GetTitle(), "Lgrove2");
}

TEST(DocTemplateTest, FindsAnOpenDocumentHoweverItsPathIsSpelled)
{
    TempDir dir;
    // The folder has to exist for "sub/.." to lead back to the parent on disk. The document file
    // itself is never created.
    std::filesystem::create_directory(dir.path() / "sub");
    CTestTemplate tpl;
    CDocument* pDocument = tpl.OpenDocumentFile(dir / "trip.lgf");
    EXPECT_EQ(tpl.FindOpenDocument((dir.path() / "sub" / ".." / "trip.lgf").string()), pDocument);
    EXPECT_EQ(tpl.FindOpenDocument(dir / "other.lgf"), nullptr);
}

struct SaveQuestionCase
{
    const char* name;
    int answer;
    bool expectContinue;
    bool expectFile;
};

class SaveQuestionTest : public ::testing::TestWithParam<SaveQuestionCase>
{
};

TEST_P(SaveQuestionTest, TheThreeAnswers)
{
    const SaveQuestionCase& c = GetParam();
    TempDir dir;
    RecordingUi ui;
    CTestTemplate tpl;
    CDocument* pDocument = tpl.OpenDocumentFile("");
    pDocument->SetModifiedFlag(true);
    ui.answers.push_back(c.answer);
    // Yes on an untitled document goes through Save As.
    ui.fileDialogAnswers.push_back({ dir / "saved.lgf" });

    EXPECT_EQ(pDocument->SaveModified(), c.expectContinue);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Save changes to Lgrove1?");
    // The mask leaves only the choice of buttons, so icon or other bits in the type do not matter.
    EXPECT_EQ(ui.messages[0].type & MB_TYPEMASK, MB_YESNOCANCEL);
    EXPECT_EQ(std::filesystem::exists(dir / "saved.lgf"), c.expectFile);
    // No lets the close continue without saving, so the document is still marked as modified, just
    // as after Cancel.
    EXPECT_EQ(pDocument->IsModified(), !c.expectFile);
    if (c.expectFile) {
        EXPECT_EQ(pDocument->GetPathName(), dir / "saved.lgf");
        EXPECT_EQ(pDocument->GetTitle(), "saved.lgf");
        EXPECT_EQ(tpl.recent, std::vector<std::string> { dir / "saved.lgf" });
        ASSERT_EQ(ui.fileDialogRequests.size(), 1u);
        EXPECT_FALSE(ui.fileDialogRequests[0].bOpenFileDialog);
        // The proposed name is the untitled title with the template's extension. After the save
        // the title becomes the file's name, and the path goes to the recent list once.
        EXPECT_EQ(ui.fileDialogRequests[0].initialFileName, "Lgrove1.lgf");
        EXPECT_EQ(ui.fileDialogRequests[0].defaultExtension, "lgf");
        EXPECT_EQ(ui.fileDialogRequests[0].filter, "Lumigr Files (*.lgf)|*.lgf|All Files (*.*)|*.*||");
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, SaveQuestionTest,
    ::testing::Values(
        SaveQuestionCase { "Yes", IDYES, true, true },
        SaveQuestionCase { "No", IDNO, true, false },
        SaveQuestionCase { "Cancel", IDCANCEL, false, false }),
    [](const auto& info) { return std::string(info.param.name); });

// The parameterised cases run under the name Answers/SaveQuestionTest, so these plain tests can
// share the suite name without clashing.
TEST(SaveQuestionTest, YesThenCancelledSaveAsStopsTheClose)
{
    RecordingUi ui;
    CTestTemplate tpl;
    CDocument* pDocument = tpl.OpenDocumentFile("");
    pDocument->SetModifiedFlag(true);
    ui.answers.push_back(IDYES); // and no file chosen
    // A cancelled Save As counts as a cancelled close, although the user answered Yes; going on
    // would lose the changes.
    EXPECT_FALSE(pDocument->SaveModified());
    EXPECT_TRUE(pDocument->IsModified());
}

TEST(SaveQuestionTest, AnUnmodifiedDocumentAsksNothing)
{
    RecordingUi ui;
    CTestTemplate tpl;
    CDocument* pDocument = tpl.OpenDocumentFile("");
    EXPECT_TRUE(pDocument->SaveModified());
    EXPECT_TRUE(ui.messages.empty());
}

TEST(DocumentCommandsTest, CloseAsksThenClosesThroughTheTemplate)
{
    RecordingUi ui;
    CTestTemplate tpl;
    CDocument* pDocument = tpl.OpenDocumentFile("");
    pDocument->SetModifiedFlag(true);
    ui.answers.push_back(IDCANCEL);
    // The command counts as handled even though the user cancelled; the closed counter tells
    // whether the document really went away.
    EXPECT_TRUE(pDocument->OnCmdMsg(57602, nullptr));
    EXPECT_EQ(tpl.closed, 0);
    ui.answers.push_back(IDNO);
    pDocument->OnCmdMsg(57602, nullptr);
    EXPECT_EQ(tpl.closed, 1);
    // The pointer is not used after this close, because the template has given the document up.
    EXPECT_TRUE(tpl.GetDocuments().empty());
}

TEST(DocumentCommandsTest, SaveOfATitledDocumentWritesInPlaceWithoutAsking)
{
    TempDir dir;
    RecordingUi ui;
    CTestTemplate tpl;
    // The document has a path, but no file exists yet, so finding one afterwards proves that the
    // command wrote it.
    CDocument* pDocument = tpl.OpenDocumentFile(dir / "trip.lgf");
    pDocument->SetModifiedFlag(true);
    EXPECT_TRUE(pDocument->OnCmdMsg(57603, nullptr));
    EXPECT_TRUE(ui.fileDialogRequests.empty());
    EXPECT_TRUE(std::filesystem::exists(dir / "trip.lgf"));
    EXPECT_FALSE(pDocument->IsModified());
}

} // namespace
