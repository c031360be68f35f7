/*
 * Runs the editing operations of a CLumigroveDoc and checks both the resulting data and what the
 * attached views are told. Most tests are tables whose rows hold an operation, or a setter and
 * getter, beside the expected outcome; a loop applies each row to a new document. The modified
 * flag is cleared after the setup, so a flag found set later comes from the operation under test.
 * A recording view copies the document's state inside each notification, which lets the order of
 * telling, flagging and changing be checked afterwards. Sorting is also compared with a plain
 * exchange sort on random lists, and the closing tests use the page and picture records without a
 * document.
 */
#include "DocFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <stdexcept>

namespace {

using Pictures = std::vector<std::pair<std::string, std::string>>; // path, caption

// A view that remembers, for every hint, what the document looked like at
// that moment: this is how the order hint / flag / change is seen.
class RecordingView : public CView
{
public:
    // Holds copies, not references, so later edits to the document cannot alter what an earlier
    // notification saw.
    struct Call
    {
        long hint;
        bool modified;
        Pictures pictures;
        // Empty when the notification carried no hint object, which a test can thus tell apart
        // from an edit at index 0.
        std::optional<std::pair<CListEditHint::Kind, int>> edit;
        std::vector<int> order;
    };

    // The view registers itself here and deregisters in its destructor, so the document must
    // outlive it. The tests get this by declaring the document first: locals are destroyed in
    // reverse order.
    explicit RecordingView(CLumigroveDoc& doc) : m_doc(doc) { doc.AddView(this); }
    ~RecordingView() override { m_doc.RemoveView(this); }

    void OnUpdate(CView* pSender, long lHint, CObject* pHint) override
    {
        // No sender is expected: the operations do not say which view asked for them, so the
        // issuing view is told like the others.
        EXPECT_EQ(pSender, nullptr);
        std::optional<std::pair<CListEditHint::Kind, int>> edit;
        std::vector<int> order;
        // A dynamic_cast of a null pointer gives null, so a bare hint lands in the else branch.
        // There the check passes for null and fails for a hint object of another type.
        if (auto* pEdit = dynamic_cast<CListEditHint*>(pHint)) {
            edit.emplace(pEdit->m_kind, pEdit->m_nIndex);
            order = pEdit->m_order;
        } else {
            EXPECT_EQ(pHint, nullptr);
        }
        // The flag and the pictures have to be read here, while the document is still inside the
        // operation. Read after it returned, they would show the final state whatever the order
        // had been.
        calls.push_back({ lHint, m_doc.IsModified(), ContentsOf(m_doc).pictures, edit, order });
    }

    std::vector<Call> calls;

private:
    CLumigroveDoc& m_doc;
};

// Call this before attaching a RecordingView, or the notifications of the setup itself would be
// recorded too.
void SetPictures(CLumigroveDoc& doc, const Pictures& pictures)
{
    for (const auto& [path, caption] : pictures) {
        doc.AddPicture(path);
        // The caption goes to the last index, the picture just added, so a repeated path still
        // gets its own caption.
        doc.SetPictureCaption(doc.GetPictureCount() - 1, caption);
    }
    doc.SetModifiedFlag(false);
}

struct OrderCase
{
    // The hint and the two bools describe the first notification. The bools say whether the flag
    // was already set and whether the list had already changed at that moment.
    const char* name;
    std::function<void(CLumigroveDoc&)> op;
    long hint;
    bool modifiedWhenTold;
    bool toldAfterTheChange;
    // Adds, removes and exchanges also report the edit once it is made.
    std::optional<std::pair<CListEditHint::Kind, int>> edit = std::nullopt;
    // What the first notification itself says changed (a sort: the order it made).
    std::optional<std::pair<CListEditHint::Kind, int>> told = std::nullopt;
    std::vector<int> order = {};
};

TEST(DocumentOpsTest, EachOperationTellsEveryViewAndMarksModifiedInItsOrder)
{
    const Pictures start = { { "b.jpg", "B" }, { "a.jpg", "A" } };
    // Adding, removing and swapping are told twice: hint 1 while the list is still the old one,
    // then hint 3 with the edit made. The sorts and the caption are told once, after the change
    // but before the flag is set; ChangePath is told once with both done. For SortPicturesByDate
    // the times 20 and 10 belong to b.jpg and a.jpg, so ascending order puts old index 1 first,
    // giving { 1, 0 }.
    const OrderCase cases[] = {
        { "AddPicture", [](CLumigroveDoc& d) { d.AddPicture("c.jpg"); }, 1, false, false, std::pair { CListEditHint::Kind::added, 2 } },
        { "RemovePicture", [](CLumigroveDoc& d) { d.RemovePicture(0); }, 1, false, false, std::pair { CListEditHint::Kind::removed, 0 } },
        { "SwapWithNext", [](CLumigroveDoc& d) { d.SwapWithNext(0); }, 1, false, false, std::pair { CListEditHint::Kind::swapped, 0 } },
        { "SortPictures", [](CLumigroveDoc& d) { d.SortPictures(true); }, 0, false, true, std::nullopt, std::pair { CListEditHint::Kind::reordered, -1 }, { 1, 0 } },
        { "ReorderPictures", [](CLumigroveDoc& d) { d.ReorderPictures({ 1, 0 }); }, 0, false, true, std::nullopt, std::pair { CListEditHint::Kind::reordered, -1 }, { 1, 0 } },
        { "SortPicturesNaturally", [](CLumigroveDoc& d) { d.SortPicturesNaturally(true); }, 0, false, true, std::nullopt, std::pair { CListEditHint::Kind::reordered, -1 }, { 1, 0 } },
        { "SortPicturesByDate", [](CLumigroveDoc& d) { d.SortPicturesByDate({ 20, 10 }, true); }, 0, false, true, std::nullopt, std::pair { CListEditHint::Kind::reordered, -1 }, { 1, 0 } },
        { "SetPictureCaption", [](CLumigroveDoc& d) { d.SetPictureCaption(1, "new"); }, 2, false, true, std::nullopt, std::pair { CListEditHint::Kind::captioned, 1 } },
        { "ChangePath", [](CLumigroveDoc& d) { d.ChangePath("b.jpg", "z.jpg"); }, 0, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLumigroveDoc doc;
        SetPictures(doc, start);
        // Two views show that the notification reaches more than the first one registered. The
        // document is not told which of them is issuing.
        RecordingView issuing(doc), other(doc);

        c.op(doc);

        const Pictures after = ContentsOf(doc).pictures;
        // If the list stayed the same, the pictures seen before and after the change would be
        // equal and the check on them below would prove nothing.
        ASSERT_NE(after, start) << "the case must change the list to show the order";
        for (const RecordingView* view : { &issuing, &other }) {
            ASSERT_EQ(view->calls.size(), c.edit ? 2u : 1u);
            EXPECT_EQ(view->calls[0].hint, c.hint);
            EXPECT_EQ(view->calls[0].modified, c.modifiedWhenTold);
            EXPECT_EQ(view->calls[0].pictures, c.toldAfterTheChange ? after : start);
            EXPECT_EQ(view->calls[0].edit, c.told);
            EXPECT_EQ(view->calls[0].order, c.order);
            if (c.edit) {
                EXPECT_EQ(view->calls[1].hint, 3);
                EXPECT_EQ(view->calls[1].pictures, after);
                EXPECT_EQ(view->calls[1].edit, c.edit);
            }
        }
        // The flag must be set by the end in every case, also where the first notification still
        // saw it clear.
        EXPECT_TRUE(doc.IsModified());
    }
}

struct ListCase
{
    const char* name;
    std::function<void(CLumigroveDoc&)> op;
    std::vector<std::string> expected;
};

TEST(DocumentOpsTest, ListEditsMoveWholeRecords)
{
    const ListCase cases[] = {
        { "remove first", [](CLumigroveDoc& d) { d.RemovePicture(0); }, { "P1", "P2" } },
        { "remove last", [](CLumigroveDoc& d) { d.RemovePicture(2); }, { "P0", "P1" } },
        { "swap 1 with next", [](CLumigroveDoc& d) { d.SwapWithNext(1); }, { "P0", "P2", "P1" } },
        { "swap 0 with next", [](CLumigroveDoc& d) { d.SwapWithNext(0); }, { "P1", "P0", "P2" } },
        { "add a path already there", [](CLumigroveDoc& d) { d.AddPicture("P1"); }, { "P0", "P1", "P2", "P1" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLumigroveDoc doc;
        SetPictures(doc, { { "P0", "c0" }, { "P1", "c1" }, { "P2", "c2" } });
        c.op(doc);
        ASSERT_EQ(doc.GetPictureCount(), static_cast<int>(c.expected.size()));
        // The expected caption is derived from the path: "P2" gives "c2". Index 3 exists only in
        // the add case, where the new picture repeats the path P1 but must not take over its
        // caption c1.
        for (int i = 0; i < doc.GetPictureCount(); ++i) {
            EXPECT_EQ(doc.GetPictureFileName(i), c.expected[i]);
            // Captions travel with their paths; an added picture has none.
            EXPECT_EQ(doc.GetPictureCaption(i), i == 3 ? "" : "c" + c.expected[i].substr(1));
        }
    }

    // The added duplicate is a record of its own.
    CLumigroveDoc doc;
    SetPictures(doc, { { "P", "first" } });
    doc.AddPicture("P");
    doc.SetPictureCaption(1, "second");
    EXPECT_EQ(doc.GetPictureCaption(0), "first");
}

TEST(DocumentOpsTest, IndexOutOfRangeIsRefusedBeforeAnythingHappens)
{
    // With two pictures the valid indexes are 0 and 1. SwapWithNext(1) is refused as well, because
    // its partner would be index 2.
    const std::function<void(CLumigroveDoc&)> ops[] = {
        [](CLumigroveDoc& d) { d.RemovePicture(2); },        [](CLumigroveDoc& d) { d.RemovePicture(-1); },
        [](CLumigroveDoc& d) { d.SwapWithNext(1); },         [](CLumigroveDoc& d) { d.SetPictureCaption(2, "x"); },
        [](CLumigroveDoc& d) { (void)d.GetPictureCaption(-1); },
    };
    for (const auto& op : ops) {
        CLumigroveDoc doc;
        SetPictures(doc, { { "P0", "" }, { "P1", "" } });
        RecordingView view(doc);
        EXPECT_THROW(op(doc), std::out_of_range);
        // Removing and swapping tell the views before they change the list, so the index has to be
        // checked even before that first notification.
        EXPECT_TRUE(view.calls.empty());
        EXPECT_FALSE(doc.IsModified());
        EXPECT_EQ(doc.GetPictureCount(), 2);
    }
}

struct SortCase
{
    const char* name;
    Pictures input;
    bool ascending;
    Pictures expected;
};

TEST(DocumentOpsTest, SortOrdersByThePathBytesAndKeepsEqualPathsInOrder)
{
    // Worked by bytes: 'A' is 0x41, the backslash 0x5C and 'a' 0x61, hence xA, x\, xa; '1' is
    // below '9', so p10 comes before p9. The captions number the equal paths. Descending order is
    // not the ascending result reversed: that would give p3, p1, o4, o2, while the rule asks for
    // p1, p3, o2, o4.
    const SortCase cases[] = {
        { "ascending, case counts", { { "b.jpg", "" }, { "A.jpg", "" }, { "a.jpg", "" } }, true,
          { { "A.jpg", "" }, { "a.jpg", "" }, { "b.jpg", "" } } },
        { "descending, case counts", { { "b.jpg", "" }, { "A.jpg", "" }, { "a.jpg", "" } }, false,
          { { "b.jpg", "" }, { "a.jpg", "" }, { "A.jpg", "" } } },
        { "no numeric order", { { "p9.jpg", "" }, { "p10.jpg", "" } }, true, { { "p10.jpg", "" }, { "p9.jpg", "" } } },
        { "backslash between the cases", { { "xa", "" }, { "x\\", "" }, { "xA", "" } }, true,
          { { "xA", "" }, { "x\\", "" }, { "xa", "" } } },
        { "prefix first", { { "a.jpg", "" }, { "a", "" } }, true, { { "a", "" }, { "a.jpg", "" } } },
        { "bytes above 0x7F after ASCII", { { "\xC3\xA9", "" }, { "z", "" } }, true, { { "z", "" }, { "\xC3\xA9", "" } } },
        { "equal paths keep their order, ascending",
          { { "p", "1" }, { "p", "2" }, { "o", "3" }, { "p", "4" } }, true,
          { { "o", "3" }, { "p", "1" }, { "p", "2" }, { "p", "4" } } },
        { "equal paths keep their order, descending",
          { { "p", "1" }, { "o", "2" }, { "p", "3" }, { "o", "4" } }, false,
          { { "p", "1" }, { "p", "3" }, { "o", "2" }, { "o", "4" } } },
        { "empty list", {}, true, {} },
        { "one picture", { { "only", "c" } }, false, { { "only", "c" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLumigroveDoc doc;
        SetPictures(doc, c.input);
        RecordingView view(doc);
        doc.SortPictures(c.ascending);
        EXPECT_EQ(ContentsOf(doc).pictures, c.expected);
        // Even when nothing moves the views rebuild and the flag is set.
        ASSERT_EQ(view.calls.size(), 1u);
        EXPECT_EQ(view.calls[0].hint, 0);
        EXPECT_TRUE(doc.IsModified());
    }
}

// Unsigned byte order, a proper prefix first: the key comparison, written
// out independently of the program's.
int ReferenceCompare(const std::string& a, const std::string& b)
{
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // Plain char may be signed; without the cast 0xC3 would then count as negative and sort
        // before 'z' instead of after it.
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // Reached when one string is a prefix of the other or both are equal: "a" against "a.jpg"
    // gives -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The exchange sort that defines the order: whole passes
// from the front until one makes no exchange, never exchanging equal keys.
Pictures ReferenceBubbleSort(Pictures pictures, bool ascending)
{
    const int n = static_cast<int>(pictures.size());
    if (n < 2)
        return pictures;
    bool exchanged;
    do {
        exchanged = false;
        for (int i = 0; i <= n - 2; ++i) {
            const int c = ReferenceCompare(pictures[i].first, pictures[i + 1].first);
            // The comparison is strict in both directions. Exchanging equal neighbours would lose
            // their order and also set the flag on every pass, so the loop would never end.
            if (ascending ? c > 0 : c < 0) {
                const auto temporary = pictures[i + 1];
                pictures[i + 1] = pictures[i];
                pictures[i] = temporary;
                exchanged = true;
            }
        }
    } while (exchanged);
    return pictures;
}

TEST(DocumentOpsTest, SortMatchesTheExchangeSortOnRandomLists)
{
    // Few distinct paths so that duplicates are common; captions are unique
    // so that any reordering of equal paths shows. The second pool shares a
    // long folder prefix and differs just before, inside and after the
    // first bytes past it, with a zero byte and lengths that end there.
    const std::string folder = "/home/user/Pictures/Holiday 01/";
    // The zero bytes are added through std::string(1, '\0') because a zero inside a plain literal
    // would end the string there. The empty path in the first pool and the bare folder in the
    // second are prefixes of every other path in their pool.
    const std::vector<std::vector<std::string>> pools = {
        { "C:\\p\\a.jpg", "C:\\p\\A.jpg", "C:\\p\\b.jpg", "C:\\p\\a", "C:\\p\\a.jpgx", "C:\\P\\a.jpg",
          "C:\\p\\\xC3\xA9.jpg", "", "C:\\p\\10.jpg", "C:\\p\\9.jpg", "/p/a.jpg" },
        { folder + "IMG_0001.jpg", folder + "IMG_0002.jpg", folder + "IMG_0001.jpgx", folder + "IMG_000",
          folder + "IMG_0001.jpg" + std::string(1, '\0') + "x", folder + "IMG_0001.jpg" + std::string(1, '\0'),
          folder + "IMG_0001.jpeg.tiff.png", folder + "IMG_0001.jpeg.tiff.jpg", folder + "img_0001.jpg",
          folder + "\xC3\xA9t\xC3\xA9.jpg", folder },
    };
    // The fixed seed repeats the same lists on every run with the same standard library, so a
    // failing round can be reproduced. One generator serves both pools, so changing the first also
    // changes the lists drawn for the second.
    std::mt19937 random(20260611);
    for (const auto& paths : pools) {
        for (int round = 0; round < 300; ++round) {
            // Each pool has 11 paths, so a list of 12 or more pictures must contain a duplicate.
            // Length 0 brings in the empty list.
            std::uniform_int_distribution<int> length(0, 40);
            std::uniform_int_distribution<std::size_t> pick(0, paths.size() - 1);
            Pictures input;
            const int n = length(random);
            for (int i = 0; i < n; ++i)
                input.emplace_back(paths[pick(random)], "#" + std::to_string(i));
            for (const bool ascending : { true, false }) {
                CLumigroveDoc doc;
                SetPictures(doc, input);
                doc.SortPictures(ascending);
                ASSERT_EQ(ContentsOf(doc).pictures, ReferenceBubbleSort(input, ascending))
                    << "round " << round << (ascending ? " ascending" : " descending");
            }
        }
    }
}

struct SetterCase
{
    const char* name;
    // Member pointers let one test body run over all the single-string fields. SetIcons takes
    // three strings and so has a test of its own.
    void (CLumigroveDoc::*set)(const std::string&);
    std::string (CLumigroveDoc::*get)() const;
};

TEST(DocumentOpsTest, PageSettersMarkModifiedOnlyOnARealChange)
{
    const SetterCase cases[] = {
        { "html file", &CLumigroveDoc::SetHtmlFile, &CLumigroveDoc::GetHtmlFile },
        { "style sheet", &CLumigroveDoc::SetStyleSheet, &CLumigroveDoc::GetStyleSheet },
        { "title", &CLumigroveDoc::SetPageTitle, &CLumigroveDoc::GetPageTitle },
        { "introduction", &CLumigroveDoc::SetIntroduction, &CLumigroveDoc::GetIntroduction },
        { "big html file", &CLumigroveDoc::SetBigHtmlFile, &CLumigroveDoc::GetBigHtmlFile },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLumigroveDoc doc;
        (doc.*c.set)("C:\\Web\\Index.html");
        // The first assignment set the flag. Clearing it leaves the repeated, equal assignment as
        // the only thing the next check can see.
        doc.SetModifiedFlag(false);
        RecordingView view(doc);

        (doc.*c.set)("C:\\Web\\Index.html");
        EXPECT_FALSE(doc.IsModified());

        (doc.*c.set)("C:\\Web\\index.html"); // a change of case is a change
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ((doc.*c.get)(), "C:\\Web\\index.html");

        doc.SetModifiedFlag(false);
        (doc.*c.set)("");
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ((doc.*c.get)(), "");
        EXPECT_TRUE(view.calls.empty()); // no view shows the page fields
    }
}

TEST(DocumentOpsTest, SetIconsComparesAllThreeAndAssignsAllThree)
{
    CLumigroveDoc doc;
    doc.SetIcons("l.gif", "r.gif", "h.gif");
    doc.SetModifiedFlag(false);
    RecordingView view(doc);

    doc.SetIcons("l.gif", "r.gif", "h.gif");
    EXPECT_FALSE(doc.IsModified());

    // Only the last icon differs, and only in case, so a comparison that stopped after the first
    // or second icon would miss it.
    doc.SetIcons("l.gif", "r.gif", "H.gif");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetLeftIcon(), "l.gif");
    EXPECT_EQ(doc.GetRightIcon(), "r.gif");
    EXPECT_EQ(doc.GetHomeIcon(), "H.gif");

    doc.SetModifiedFlag(false);
    // Now the first two change and the third stays. The empty string is a value like any other and
    // replaces r.gif.
    doc.SetIcons("L", "", "H.gif");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetLeftIcon(), "L");
    EXPECT_EQ(doc.GetRightIcon(), "");
    EXPECT_TRUE(view.calls.empty());
}

TEST(DocumentOpsTest, CaptionIsSetEvenWhenUnchanged)
{
    CLumigroveDoc doc;
    SetPictures(doc, { { "a.jpg", "Sea" } });
    RecordingView view(doc);
    // Unlike the page setters, this one does not compare first: an equal caption still tells the
    // views and sets the flag.
    doc.SetPictureCaption(0, "Sea");
    ASSERT_EQ(view.calls.size(), 1u);
    EXPECT_EQ(view.calls[0].hint, 2);
    EXPECT_TRUE(doc.IsModified());
}

// A picture record that notes its own destruction.
class NotingPicture : public CPictureInfo
{
public:
    NotingPicture(int id, std::vector<int>& log) : m_id(id), m_log(log) {}
    // The override compiles only because the base destructor is virtual, which is also what lets
    // deletion through a CPictureInfo pointer arrive here. The log is held by reference and must
    // outlive the picture.
    ~NotingPicture() override { m_log.push_back(m_id); }

private:
    int m_id;
    std::vector<int>& m_log;
};

TEST(PageInfoTest, DestructionDeletesEachPictureOnceFirstToLast)
{
    // Declared outside the inner block, so the log is still there when the page is destroyed at
    // the block's end and can be read after it.
    std::vector<int> log;
    {
        CPageInfo page;
        for (int id = 0; id < 3; ++id)
            page.m_pictures.push_back(std::make_unique<NotingPicture>(id, log));
    }
    // The standard leaves open in which order a vector destroys its elements, so first to last is
    // a demand on CPageInfo itself.
    EXPECT_EQ(log, (std::vector<int> { 0, 1, 2 }));

    // An interrupted read can leave an empty entry; it is skipped.
    log.clear();
    {
        CPageInfo page;
        page.m_pictures.push_back(std::make_unique<NotingPicture>(0, log));
        page.m_pictures.push_back(nullptr);
        page.m_pictures.push_back(std::make_unique<NotingPicture>(2, log));
    }
    // The entry after the null one must still be deleted, so destruction may not stop at the gap.
    EXPECT_EQ(log, (std::vector<int> { 0, 2 }));
}

TEST(PageInfoTest, PictureAssignmentCopiesPathAndCaption)
{
    CPictureInfo a, b;
    a.m_strFileName = "C:\\p\\a b.jpg";
    // The lone byte 0xE9 is not valid UTF-8; it must be copied as it is, not checked or converted.
    a.m_strCaption = "caption \xE9";
    b.m_strFileName = "other";
    b = a;
    EXPECT_EQ(b.m_strFileName, "C:\\p\\a b.jpg");
    EXPECT_EQ(b.m_strCaption, "caption \xE9");
    EXPECT_EQ(a.m_strFileName, "C:\\p\\a b.jpg");

    CPictureInfo& alias = a;
    // Assigning a record to itself must keep both strings. Going through a reference avoids the
    // warning some compilers give for a plain a = a.
    a = alias;
    EXPECT_EQ(a.m_strFileName, "C:\\p\\a b.jpg");
    EXPECT_EQ(a.m_strCaption, "caption \xE9");
}

} // namespace
