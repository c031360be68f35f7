#include "AppHarness.h"
#include "TempDir.h"

#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSplitter>

namespace {

struct EntryTextCase
{
    const char* name;
    std::string path;
    std::string expected;
};

class EntryTextTest : public ::testing::TestWithParam<EntryTextCase>
{
};

// The written examples with backslashes, byte for byte, and their twins
// with the separator of this system.
std::string Native(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

TEST_P(EntryTextTest, ShortensLongPathsAtAFolderBoundary)
{
    const EntryTextCase& c = GetParam();
    EXPECT_EQ(CLumigroveView::MakeEntryText(c.path, '\\'), c.expected);
    EXPECT_EQ(CLumigroveView::MakeEntryText(Native(c.path), '/'), Native(c.expected));
    EXPECT_EQ(CLumigroveView::MakeEntryText(Native(c.path)), Native(c.expected));
}

const std::string k55 = "C:\\Photos\\" + std::string(41, 'a') + ".jpg";
const std::string k56 = "C:\\Photos\\" + std::string(42, 'a') + ".jpg";
const std::string kSeparatorFirst = "C:\\" + std::string(10, 'x') + "\\" + std::string(45, 'b') + ".jpg";

INSTANTIATE_TEST_SUITE_P(Cases, EntryTextTest,
    ::testing::Values(
        EntryTextCase { "Exactly55BytesStaysWhole", k55, k55 },
        // 56 bytes: the tail starts inside "Photos", which is dropped.
        EntryTextCase { "At56BytesIsShortened", k56, "...\\" + std::string(42, 'a') + ".jpg" },
        EntryTextCase { "Castle",
            "C:\\My Pictures\\Holiday 2001\\Scotland\\Edinburgh\\castle-from-the-gardens.jpg",
            "...\\Scotland\\Edinburgh\\castle-from-the-gardens.jpg" },
        EntryTextCase { "NoSeparatorInTheTail",
            "D:\\Photos\\abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuv.jpg",
            "...mnopqrstuvwxyz0123456789abcdefghijklmnopqrstuv.jpg" },
        EntryTextCase { "TailStartsWithTheSeparator", kSeparatorFirst, "..." + kSeparatorFirst.substr(kSeparatorFirst.size() - 50) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EntryTextTest, WrittenExampleLengths)
{
    EXPECT_EQ(k55.size(), 55u);
    EXPECT_EQ(k56.size(), 56u);
    EXPECT_EQ(kSeparatorFirst.substr(kSeparatorFirst.size() - 50).front(), '\\');
    EXPECT_EQ(CLumigroveView::MakeEntryText("C:\\My Pictures\\Holiday 2001\\Scotland\\Edinburgh\\castle-from-the-gardens.jpg", '\\').size(), 50u);
}

using ViewTest = AppHarness;


TEST_F(ViewTest, ANewViewShowsTheListWithNothingSelected)
{
    TempDir dir;
    CLumigroveDoc doc;
    doc.AddPicture("/photos/b.jpg");
    doc.AddPicture("/photos/" + std::string(60, 'x') + "/a.jpg");
    ASSERT_TRUE(doc.OnSaveDocument(dir / "trip.lgf"));
    ASSERT_TRUE(Start({ QString::fromStdString(dir / "trip.lgf") }));

    CLumigroveView* view = ActiveView();
    EXPECT_EQ(Entries(view->FileList()), QStringList({ "/photos/b.jpg", ".../a.jpg" }));
    EXPECT_EQ(view->FileList()->currentIndex().row(), -1);
    EXPECT_TRUE(view->CaptionField()->text().isEmpty());
}

TEST_F(ViewTest, TheListFollowsTheDocumentsHints)
{
    ASSERT_TRUE(Start());
    CLumigroveDoc* doc = ActiveDoc();
    CLumigroveView* view = ActiveView();
    // Edits made elsewhere (the document reports them after hint 1) are
    // applied to the list one by one.
    doc->AddPicture("/photos/b.jpg");
    doc->AddPicture("/photos/a.jpg");
    EXPECT_EQ(Entries(view->FileList()), QStringList({ "/photos/b.jpg", "/photos/a.jpg" }));
    // Hint 0 after a sort carries the order: the list follows it.
    doc->SortPictures(true);
    EXPECT_EQ(Entries(view->FileList()), QStringList({ "/photos/a.jpg", "/photos/b.jpg" }));
    view->SetCurSel(1);
    // Hint 2 after a caption moves nothing.
    doc->SetPictureCaption(0, "A caption");
    EXPECT_EQ(view->GetCurSel(), 1);
    EXPECT_EQ(Entries(view->FileList()), QStringList({ "/photos/a.jpg", "/photos/b.jpg" }));
    // The selection stays on its picture through a sort...
    doc->SortPictures(false);
    EXPECT_EQ(Entries(view->FileList()), QStringList({ "/photos/b.jpg", "/photos/a.jpg" }));
    EXPECT_EQ(view->GetCurSel(), 0);
    // ...and a rebuild that says nothing of what moved starts afresh.
    doc->ChangePath("/photos", "/pictures");
    EXPECT_EQ(Entries(view->FileList()), QStringList({ "/pictures/b.jpg", "/pictures/a.jpg" }));
    EXPECT_EQ(view->GetCurSel(), -1);
}

// (How small a window the form fits is the business of ViewFitTest.)
TEST_F(ViewTest, TheFormGrowsWithItsWindowAndKeepsItsSplitter)
{
    ASSERT_TRUE(Start());
    CLumigroveView* view = ActiveView();
    const CDialogUnits& units = view->Units();
    // Much larger: the list and the preview share the room, the caption
    // spans the width at the bottom, and nothing overlaps or leaves the form.
    Frame()->resize(1600, 1000);
    ActiveChild()->showMaximized();
    Settle();
    const auto inForm = [view](const QWidget* pControl) {
        return QRect(pControl->mapTo(view->Form(), QPoint(0, 0)), pControl->size());
    };
    const QRect form = view->Form()->rect();
    const QRect list = inForm(view->FileList());
    const QRect picture = inForm(view->PictureFrame());
    const QRect caption = inForm(view->CaptionField());
    EXPECT_GT(form.width(), units.Size(527, 251).width() + 300);
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
    EXPECT_GT(list.height(), units.Rect(15, 18, 237, 179).height() + 200);
    EXPECT_NEAR(list.width(), picture.width(), 2);
    EXPECT_EQ(list.height(), picture.height());
    EXPECT_FALSE(list.intersects(picture));
    EXPECT_FALSE(list.intersects(caption));
    EXPECT_FALSE(picture.intersects(caption));
    EXPECT_GT(caption.top(), list.bottom());
    EXPECT_GT(caption.width(), list.width() + picture.width());
    for (const QRect& r : { list, picture, caption })
        EXPECT_TRUE(form.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    // The caption field keeps its written height.
    EXPECT_EQ(caption.height(), units.Rect(15, 219, 499, 14).height());

    // Where the user leaves the splitter, the next window opens with it,
    // in this run and the next.
    const int total = view->Splitter()->sizes().value(0) + view->Splitter()->sizes().value(1);
    view->Splitter()->setSizes({ total / 4, total - total / 4 });
    view->Splitter()->splitterMoved(total / 4, 1);
    const QList<int> moved = view->Splitter()->sizes();
    Stop();
    ASSERT_TRUE(Start());
    Frame()->resize(1600, 1000);
    ActiveChild()->showMaximized();
    Settle();
    EXPECT_EQ(ActiveView()->Splitter()->sizes(), moved);
}

// Long paths are shortened on character boundaries, never inside one, and
// the whole path is the entry's tooltip.
TEST_F(ViewTest, EntriesAreCutBetweenCharactersAndShowTheWholePathOnHover)
{
    struct Case
    {
        const char* name;
        std::string path;
    };
    // "é" is two bytes, "漢" three and the sunrise four; the endings move the
    // 50-byte cut to each place inside a letter.
    const Case cases[] = {
        { "two-byte letters", "/" + std::string(20, 'x') + "/" + [] { std::string s; for (int i = 0; i < 30; ++i) s += "é"; return s; }() + ".jpg" },
        { "two-byte, one byte on", "/" + std::string(20, 'x') + "/" + [] { std::string s; for (int i = 0; i < 30; ++i) s += "é"; return s; }() + ".jpeg" },
        { "three-byte letters", "/p/" + [] { std::string s; for (int i = 0; i < 25; ++i) s += "漢"; return s; }() + ".png" },
        { "three-byte, one byte on", "/p/" + [] { std::string s; for (int i = 0; i < 25; ++i) s += "漢"; return s; }() + ".webp" },
        { "three-byte, two bytes on", "/p/" + [] { std::string s; for (int i = 0; i < 25; ++i) s += "漢"; return s; }() + ".jp" },
        { "four-byte letters", "/q/" + [] { std::string s; for (int i = 0; i < 20; ++i) s += "\xF0\x9F\x8C\x85"; return s; }() + ".jpg" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = CLumigroveView::MakeEntryText(c.path, '/');
        ASSERT_GT(c.path.size(), 55u);
        ASSERT_EQ(text.substr(0, 3), "...");
        EXPECT_LE(text.size(), 53u);
        // Valid UTF-8 throughout, and a true tail of the path.
        EXPECT_TRUE(QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8() == QByteArray::fromStdString(text));
        EXPECT_EQ(c.path.substr(c.path.size() - (text.size() - 3)), text.substr(3));
        EXPECT_NE(static_cast<unsigned char>(text[3]) & 0xC0, 0x80);
    }

    TempDir dir;
    CLumigroveDoc doc;
    doc.AddPicture(cases[0].path);
    ASSERT_TRUE(doc.OnSaveDocument(dir / "trip.lgf"));
    ASSERT_TRUE(Start({ QString::fromStdString(dir / "trip.lgf") }));
    EXPECT_EQ(ActiveView()->FileList()->model()->index(0, 0).data(Qt::ToolTipRole).toString().toStdString(), cases[0].path);
    ActiveDoc()->AddPicture(cases[2].path);
    EXPECT_EQ(ActiveView()->FileList()->model()->index(1, 0).data(Qt::ToolTipRole).toString().toStdString(), cases[2].path);
}

} // namespace
