/*
 * Tests the file information dialog by following text from the document's byte strings into the
 * controls and back. Control ids serve both as keys of the field maps and as part of the widgets'
 * object names, so one id leads from an expected value to its control. Most document tests call
 * Load, run the modal command through EditWhileOpen, and compare the result of Read as a whole
 * map. Others build the dialog alone and look at its members and controls. File and folder
 * questions are answered from scripted values, or by queued callbacks where the real Qt dialogs
 * run.
 */
#include "AppHarness.h"
#include "ScriptedFolder.h"
#include "view/FileInfoDlg.h"
#include "doc/LumigroveDoc.h"
#include "framework/qt/QtUiServices.h"
#include "RecordingUi.h"
#include "doc/StarterSite.h"
#include "TempDir.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

namespace {

// The eight page fields by the control that edits them.
using Fields = std::map<int, std::string>;

// Values are in the form the document stores, so the introduction breaks its line with CR LF while
// its control shows a bare LF. Tests derive their variants through With and leave this map as it
// is.
const Fields kSample = {
    { 1007, "/home/ann/web/index.html" },
    { 1019, "/home/ann/web/big.html" },
    { 1009, "/home/ann/web/style.css" },
    { 1013, "/home/ann/web/icons/left.gif" },
    { 1015, "/home/ann/web/icons/right.gif" },
    { 1016, "/home/ann/web/icons/home.gif" },
    { 1011, "Summer" },
    { 1012, "At the coast.\r\nTwo days of sun." },
};

// The map is taken by value, so the caller's map keeps its contents and calls can be nested to
// change several fields. An id already present is overwritten.
Fields With(Fields fields, int id, std::string value)
{
    fields[id] = std::move(value);
    return fields;
}

// A document holding the fields, not modified.
void Load(CLumigroveDoc& doc, const Fields& fields)
{
    // at() throws on a missing id, so a map passed here needs all eight entries, even where a
    // field is meant to be empty.
    doc.SetHtmlFile(fields.at(1007));
    doc.SetBigHtmlFile(fields.at(1019));
    doc.SetStyleSheet(fields.at(1009));
    doc.SetIcons(fields.at(1013), fields.at(1015), fields.at(1016));
    doc.SetPageTitle(fields.at(1011));
    doc.SetIntroduction(fields.at(1012));
    // Cleared after the setters, so that a later IsModified() tells only of what the dialog did,
    // whatever the setters do to the flag.
    doc.SetModifiedFlag(false);
}

// Returns all eight fields, so comparing with an expected map also catches a value that landed in
// the wrong field or disturbed a neighbour.
Fields Read(const CLumigroveDoc& doc)
{
    return {
        { 1007, doc.GetHtmlFile() },
        { 1019, doc.GetBigHtmlFile() },
        { 1009, doc.GetStyleSheet() },
        { 1013, doc.GetLeftIcon() },
        { 1015, doc.GetRightIcon() },
        { 1016, doc.GetHomeIcon() },
        { 1011, doc.GetPageTitle() },
        { 1012, doc.GetIntroduction() },
    };
}

// Looks the control up by object name, for example "Edit1007". findChild gives null when name or
// type does not match, and the helpers use the result unchecked; id 1012 is a QPlainTextEdit, so
// it has to go through Introduction instead.
QLineEdit* Edit(QWidget& dlg, int id) { return dlg.findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(id)); }
QPlainTextEdit* Introduction(QWidget& dlg) { return dlg.findChild<QPlainTextEdit*>(QStringLiteral("Edit1012")); }
QPushButton* Button(QWidget& dlg, int id) { return dlg.findChild<QPushButton*>(QStringLiteral("Button%1").arg(id)); }

// What a field's control shows, line breaks as LF.
QString Shown(QWidget& dlg, int id)
{
    // toPlainText() gives LF between lines whatever the stored text used, so expected values for
    // 1012 must be written with LF here and with the stored breaks when read from the document.
    return id == 1012 ? Introduction(dlg)->toPlainText() : Edit(dlg, id)->text();
}

// Replaces the control's whole text without key events. Tests that depend on keys, the cursor or
// undo steps use QTest or TypeIntroduction instead.
void Show(QWidget& dlg, int id, const QString& text)
{
    if (id == 1012)
        Introduction(dlg)->setPlainText(text);
    else
        Edit(dlg, id)->setText(text);
}

// Types into the introduction; each LF is typed as Ctrl+Enter.
void TypeIntroduction(QWidget& dlg, const QString& text)
{
    QPlainTextEdit* pEdit = Introduction(dlg);
    pEdit->setFocus();
    // Splitting yields one more part than there are LFs, and a break is typed before each part but
    // the first. "\nTwo" gives "" and "Two": nothing is typed, then a break, then Two. Plain Enter
    // would not do for the break, since it closes the dialog with OK.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(pEdit, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClicks(pEdit, lines[i]);
    }
}

// Runs the File Information command on doc; act works the open dialog and
// closes it.
void EditWhileOpen(CLumigroveDoc& doc, const std::function<void(CFileInfoDlg&)>& act, QWidget* pParent = nullptr)
{
    // Shows afterwards that the callback found the dialog. Without it, a command that never
    // reached the callback's work would let a test pass with act not run.
    bool bActed = false;
    // Queued before the command starts, because EditFileInformation blocks in the dialog's own
    // event loop; the zero timer fires inside that loop, once the dialog is up. The captured
    // locals stay alive as long as that call has not returned.
    QTimer::singleShot(0, qApp, [&] {
        auto* pDlg = qobject_cast<CFileInfoDlg*>(QApplication::activeModalWidget());
        if (!pDlg) {
            ADD_FAILURE() << "the dialog is not the active modal window";
            // A dialog that is open but not the active modal window still has to be closed, or
            // EditFileInformation would not return.
            for (QWidget* pWidget : QApplication::topLevelWidgets())
                if (auto* pOpen = qobject_cast<CFileInfoDlg*>(pWidget))
                    pOpen->reject();
            return;
        }
        bActed = true;
        // A failing ASSERT inside act returns from act only, so control comes back here and the
        // check below still closes the dialog.
        act(*pDlg);
        // Left open it would block the test for good.
        if (pDlg->isVisible()) {
            ADD_FAILURE() << "the dialog is still open";
            pDlg->reject();
        }
    });
    EditFileInformation(doc, pParent);
    EXPECT_TRUE(bActed);
}

// Has the signature EditWhileOpen expects of act, so a test that only confirms can pass it
// directly.
void ClickOk(CFileInfoDlg& dlg) { QTest::mouseClick(Button(dlg, IDOK), Qt::LeftButton); }

TEST(FileInfoDlgTest, OkWithoutChangesGivesBackEveryByte)
{
    RecordingUi ui;
    // Several of these values do not survive a trip through the controls: the byte E9 alone is not
    // valid UTF-8 and would come back as a replacement character, and mixed breaks all come back
    // as LF. They pass only if an untouched field keeps its stored bytes. The literal is split
    // after \xA0 because the "a" of "and" would otherwise be read as part of the hex escape.
    const struct {
        const char* what;
        Fields fields;
    } cases[] = {
        { "CR LF breaks", kSample },
        { "bare LF breaks", With(kSample, 1012, "At the coast.\nTwo days of sun.\n") },
        { "mixed and bare CR breaks", With(kSample, 1012, "One\r\nTwo\nThree\rFour") },
        { "trailing spaces and blank lines", With(kSample, 1012, "Sun   \r\n\r\n  \r\n") },
        { "breaks only", With(kSample, 1012, "\r\n\r\n") },
        { "no-break space and line separator", With(kSample, 1012, "Sun\xC2\xA0" "and\xE2\x80\xA8" "sea") },
        { "invalid UTF-8 in the introduction", With(kSample, 1012, "Caf\xE9\r\nok") },
        { "invalid UTF-8 in a path", With(kSample, 1013, "/home/ann/\xFF\xFE.gif") },
        { "a path holding a line break", With(kSample, 1007, "/home/ann/a\r\nb.html") },
        { "a title longer than a line edit's usual limit", With(kSample, 1011, std::string(40000, 'x')) },
        { "all empty", Fields { { 1007, "" }, { 1019, "" }, { 1009, "" }, { 1013, "" }, { 1015, "" }, { 1016, "" }, { 1011, "" }, { 1012, "" } } },
    };
    for (const auto& c : cases) {
        CLumigroveDoc doc;
        Load(doc, c.fields);
        EditWhileOpen(doc, ClickOk);
        // Checked apart from the bytes: storing equal values again could still mark the document
        // as modified.
        EXPECT_FALSE(doc.IsModified()) << c.what;
        EXPECT_EQ(Read(doc), c.fields) << c.what;
    }
}

// Each field reaches its own place in the document, and only that one; a
// change of case alone is a change.
TEST(FileInfoDlgTest, AChangeInOneFieldMarksModifiedAndReachesOnlyThatField)
{
    RecordingUi ui;
    const std::string longTitle(40000, 'x');
    // Except for the long title, each entry differs from kSample only in the case of one letter.
    // For 1012 the shown text has LF and the stored one CR LF, the break kSample already uses.
    const struct {
        int id;
        std::string shown;
        std::string stored;
    } cases[] = {
        { 1007, "/home/ann/web/Index.html", "/home/ann/web/Index.html" },
        { 1019, "/home/ann/web/Big.html", "/home/ann/web/Big.html" },
        { 1009, "/home/ann/web/Style.css", "/home/ann/web/Style.css" },
        { 1013, "/home/ann/web/icons/Left.gif", "/home/ann/web/icons/Left.gif" },
        { 1015, "/home/ann/web/icons/Right.gif", "/home/ann/web/icons/Right.gif" },
        { 1016, "/home/ann/web/icons/Home.gif", "/home/ann/web/icons/Home.gif" },
        { 1011, "summer", "summer" },
        { 1012, "at the coast.\nTwo days of sun.", "at the coast.\r\nTwo days of sun." },
        { 1011, longTitle, longTitle }, // longer than a line edit takes by default
    };
    for (const auto& c : cases) {
        CLumigroveDoc doc;
        Load(doc, kSample);
        EditWhileOpen(doc, [&](CFileInfoDlg& dlg) {
            Show(dlg, c.id, QString::fromStdString(c.shown));
            ClickOk(dlg);
        });
        EXPECT_TRUE(doc.IsModified()) << c.id;
        // The expected map is kSample with one entry replaced, so the other seven fields are
        // checked for staying put as well.
        EXPECT_EQ(Read(doc), With(kSample, c.id, c.stored)) << c.id;
    }
}

// Typed line breaks take the form the text had; Enter closes with OK.
TEST(FileInfoDlgTest, TypedIntroductionKeepsItsLineBreakFormAndEnterSaysOk)
{
    RecordingUi ui;
    // Once the text is edited, its breaks become uniform. If the old text had only bare LFs, they
    // stay LF; if it had a CR LF or a lone CR, or no break at all, all breaks become CR LF. So
    // "One\nTwo\r\nThree" with "!" typed ends as "One\r\nTwo\r\nThree!". The last entry shows that
    // a no-break space also survives an edit elsewhere in the text.
    const struct {
        const char* before;
        const char* typed; // LF: Ctrl+Enter
        const char* after;
    } cases[] = {
        { "One", "\nTwo", "One\r\nTwo" },
        { "", "\n", "\r\n" },
        { "One\r\nTwo", "!", "One\r\nTwo!" },
        { "One\nTwo", "!", "One\nTwo!" },
        { "One\nTwo", "\nThree", "One\nTwo\nThree" },
        { "One\nTwo\r\nThree", "!", "One\r\nTwo\r\nThree!" },
        { "One\rTwo", "!", "One\r\nTwo!" },
        { "Sun\xC2\xA0\r\n", "sea  ", "Sun\xC2\xA0\r\nsea  " },
    };
    for (const auto& c : cases) {
        CLumigroveDoc doc;
        Load(doc, With(kSample, 1012, c.before));
        EditWhileOpen(doc, [&](CFileInfoDlg& dlg) {
            Introduction(dlg)->setFocus();
            // Ctrl+End puts the cursor behind the existing text, so that the typed part is
            // appended.
            QTest::keyClick(Introduction(dlg), Qt::Key_End, Qt::ControlModifier);
            TypeIntroduction(dlg, QString::fromUtf8(c.typed));
            // Enter without Ctrl must close the dialog here. If it inserted a break instead,
            // EditWhileOpen would report the dialog as still open.
            QTest::keyClick(Introduction(dlg), Qt::Key_Return);
        });
        EXPECT_TRUE(doc.IsModified()) << c.before;
        EXPECT_EQ(doc.GetIntroduction(), c.after) << c.before;
    }
}

TEST(FileInfoDlgTest, CancelAfterBrowsingLeavesTheDocumentAlone)
{
    RecordingUi ui;
    const struct {
        const char* how;
        std::function<void(CFileInfoDlg&)> cancel;
    } cases[] = {
        { "Cancel", [](CFileInfoDlg& dlg) { QTest::mouseClick(Button(dlg, IDCANCEL), Qt::LeftButton); } },
        { "Esc in a field", [](CFileInfoDlg& dlg) { QTest::keyClick(Edit(dlg, 1011), Qt::Key_Escape); } },
        { "Esc in the introduction", [](CFileInfoDlg& dlg) { QTest::keyClick(Introduction(dlg), Qt::Key_Escape); } },
        { "close box", [](CFileInfoDlg& dlg) { dlg.close(); } },
    };
    for (const auto& c : cases) {
        CLumigroveDoc doc;
        Load(doc, kSample);
        // Answers are used up in order: the first goes to button 1008, the second to 1014. They
        // are set anew for each way of closing.
        ui.fileDialogAnswers = { { "/srv/new/index.html" }, { "/srv/new/left.gif" } };
        EditWhileOpen(doc, [&](CFileInfoDlg& dlg) {
            Button(dlg, 1008)->click();
            Button(dlg, 1014)->click();
            Edit(dlg, 1011)->setText(QStringLiteral("Winter"));
            // Confirms that the browsed names did reach the controls; otherwise an unchanged
            // document after cancelling would prove nothing.
            EXPECT_EQ(Shown(dlg, 1007), "/srv/new/index.html") << c.how;
            EXPECT_EQ(Shown(dlg, 1013), "/srv/new/left.gif") << c.how;
            c.cancel(dlg);
        });
        EXPECT_FALSE(doc.IsModified()) << c.how;
        EXPECT_EQ(Read(doc), kSample) << c.how;
    }
}

TEST(FileInfoDlgTest, EachBrowseButtonAsksForItsFileAndKeepsWhatWasTyped)
{
    // Each filter is a run of label and pattern pairs parted by "|" and ended by "||". The request
    // is compared with the whole string, so even the spaces between patterns count.
    constexpr char kHtml[] = "HTML Files (*.html;*.htm)|*.html; *.htm|All Files (*.*)|*.*||";
    constexpr char kCss[] = "Style Sheets (*.css)|*.css|All Files (*.*)|*.*||";
    constexpr char kImages[] = "Image Files (*.png;*.svg;*.gif;*.jpg;*.jpeg)|*.png; *.svg; *.gif; *.jpg; *.jpeg|"
                               "GIF Files (*.gif)|*.gif|JPEG Files (*.jpg;*.jpeg)|*.jpg; *.jpeg|All Files (*.*)|*.*||";
    const struct {
        int button;
        int edit;
        // A pointer to member lets one loop check that each button fills its own string in the
        // dialog, besides its own control.
        std::string CFileInfoDlg::*member;
        bool bOpen;
        unsigned flags;
        const char* filter;
        const char* defaultExtension;
    } cases[] = {
        { 1008, 1007, &CFileInfoDlg::m_strHtmlFile, false, 0x00000002, kHtml, "*.html" },
        { 1020, 1019, &CFileInfoDlg::m_strBigHtmlFile, false, 0x00000002, kHtml, "*.html" },
        { 1010, 1009, &CFileInfoDlg::m_strStyleSheet, true, 0x00001002, kCss, "*.css" },
        { 1014, 1013, &CFileInfoDlg::m_strLeftIcon, true, 0x00000002, kImages, "*.gif;*.jpg" },
        { 1017, 1015, &CFileInfoDlg::m_strRightIcon, true, 0x00000002, kImages, "*.gif;*.jpg" },
        { 1018, 1016, &CFileInfoDlg::m_strHomeIcon, true, 0x00000002, kImages, "*.gif;*.jpg" },
    };
    for (const auto& c : cases) {
        // Created inside the loop so that each button starts with no recorded requests and the
        // count below must be exactly one.
        RecordingUi ui;
        CFileInfoDlg dlg;
        dlg.show();
        // Every control gets text that no member holds yet, which would be lost if browsing
        // refreshed the controls from the members without first taking over what was typed.
        for (const auto& [id, value] : kSample)
            Show(dlg, id, QStringLiteral("typed %1\nline").arg(id));
        Show(dlg, c.edit, QStringLiteral("/home/ann/old name"));
        const std::string chosen = "/srv/gallery/chosen " + std::to_string(c.button);
        ui.fileDialogAnswers.push_back({ chosen });

        QTest::mouseClick(Button(dlg, c.button), Qt::LeftButton);

        ASSERT_EQ(ui.fileDialogRequests.size(), 1u) << c.button;
        const FileDialogRequest& request = ui.fileDialogRequests[0];
        EXPECT_EQ(request.bOpenFileDialog, c.bOpen) << c.button;
        EXPECT_EQ(request.flags, c.flags) << c.button;
        EXPECT_EQ(request.filter, c.filter) << c.button;
        EXPECT_EQ(request.defaultExtension, c.defaultExtension) << c.button;
        EXPECT_EQ(request.initialFileName, "/home/ann/old name") << c.button;
        EXPECT_EQ(dlg.*c.member, chosen) << c.button;
        for (const auto& [id, value] : kSample) {
            const QString expected = id == c.edit ? QString::fromStdString(chosen) : QStringLiteral("typed %1\nline").arg(id);
            EXPECT_EQ(Shown(dlg, id), expected) << c.button << " field " << id;
        }
        // Browsing alone, without OK, has moved the typed introduction into its member, and its
        // break has become CR LF because the dialog held no earlier text with breaks.
        EXPECT_EQ(dlg.m_strIntroduction, "typed 1012\r\nline") << c.button;
    }
}

// The filter an icon button asks for, as Qt's file dialog reads it: its
// first entry lists every image format a page shows, and nothing else.
TEST(FileInfoDlgTest, TheIconPickersListPngSvgGifAndJpegFirst)
{
    for (int button : { 1014, 1017, 1018 }) {
        RecordingUi ui;
        CFileInfoDlg dlg;
        Button(dlg, button)->click();
        ASSERT_EQ(ui.fileDialogRequests.size(), 1u) << button;
        const QStringList filters = CQtUiServices::NameFilters(ui.fileDialogRequests[0].filter);
        ASSERT_FALSE(filters.isEmpty()) << button;

        QFileDialog files;
        // Only Qt's own dialog has the QFileSystemModel child that is searched for below; a native
        // one would leave nothing to inspect.
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.setNameFilters(filters);
        // The first entry is the one in force when the dialog opens, so the model's patterns read
        // below are that entry's alone.
        EXPECT_EQ(files.selectedNameFilter(), filters.front()) << button;
        auto* pModel = files.findChild<QFileSystemModel*>();
        ASSERT_NE(pModel, nullptr);
        const QStringList patterns = pModel->nameFilters();
        for (const char* name : { "a.png", "a.svg", "a.gif", "a.jpg", "a.jpeg" })
            EXPECT_TRUE(QDir::match(patterns, QString::fromLatin1(name))) << button << " " << name << " " << patterns.join(' ').toStdString();
        // The bare name "png" checks that the patterns ask for a dot and an extension, not just
        // for a matching ending.
        for (const char* name : { "a.txt", "a.html", "png" })
            EXPECT_FALSE(QDir::match(patterns, QString::fromLatin1(name))) << button << " " << name;
    }
}

TEST(FileInfoDlgTest, ACancelledBrowseKeepsEveryTypedTextAndOkStoresThem)
{
    RecordingUi ui;
    CLumigroveDoc doc;
    Load(doc, kSample);
    Fields typed;
    for (const auto& [id, value] : kSample)
        typed[id] = "typed " + std::to_string(id);
    EditWhileOpen(doc, [&](CFileInfoDlg& dlg) {
        for (const auto& [id, value] : typed)
            Show(dlg, id, QString::fromStdString(value));
        // No answer is queued in fileDialogAnswers, so this browse ends without a chosen file.
        Button(dlg, 1010)->click();
        ASSERT_EQ(ui.fileDialogRequests.size(), 1u);
        for (const auto& [id, value] : typed)
            EXPECT_EQ(Shown(dlg, id).toStdString(), value) << id;
        ClickOk(dlg);
    });
    EXPECT_EQ(Read(doc), typed);
}

// The file dialog gets at most 259 characters of the field, never part of one.
TEST(FileInfoDlgTest, TheInitialFileNameIsCutAtACharacter)
{
    // One character of three bytes, used to tell a limit in characters from one in bytes.
    const std::string euro = "\xE2\x82\xAC";
    auto repeat = [](const std::string& text, int n) {
        std::string result;
        for (int i = 0; i < n; ++i)
            result += text;
        return result;
    };
    // Three hundred two-byte characters are cut to 259 of them, 518 bytes, so characters are
    // counted. With 258 letters before it the euro sign is character 259 and stays whole; with 259
    // letters before it, it is dropped whole.
    const struct {
        std::string field;
        std::string initial;
    } cases[] = {
        { std::string(259, 'a'), std::string(259, 'a') },
        { std::string(300, 'a'), std::string(259, 'a') },
        { repeat("\xC3\xA9", 300), repeat("\xC3\xA9", 259) },
        { std::string(258, 'a') + euro + "bc", std::string(258, 'a') + euro },
        { std::string(259, 'a') + euro, std::string(259, 'a') },
    };
    for (const auto& c : cases) {
        RecordingUi ui;
        CFileInfoDlg dlg;
        dlg.m_strHtmlFile = c.field;
        // Copies the members into the controls, the direction opposite to reading them, so the
        // button finds the long name in its field.
        dlg.UpdateData(false);
        Button(dlg, 1008)->click();
        ASSERT_EQ(ui.fileDialogRequests.size(), 1u);
        EXPECT_EQ(ui.fileDialogRequests[0].initialFileName, c.initial) << c.field.size();
        // Only the name handed to the file dialog is shortened; the field's own string keeps its
        // full length.
        EXPECT_EQ(dlg.m_strHtmlFile, c.field);
    }
}

TEST(FileInfoDlgTest, TabRunsThroughTheFieldsAndButtonsInRowOrder)
{
    RecordingUi ui;
    CLumigroveDoc doc;
    Load(doc, kSample);
    // The order follows the rows, not the ids: 1015 is followed by 1017. There are 17 stops, and
    // the first is repeated at the end to show that the chain wraps round. Edit1012 followed by
    // Button1021 shows that Tab leaves the introduction instead of typing a tab into it.
    const QStringList expected = { "Edit1007", "Button1008", "Edit1019", "Button1020", "Edit1009", "Button1010",
        "Edit1013", "Button1014", "Edit1015", "Button1017", "Edit1016", "Button1018", "Edit1011", "Edit1012",
        "Button1021", "Button1", "Button2", "Edit1007" };
    QStringList visited;
    EditWhileOpen(doc, [&](CFileInfoDlg& dlg) {
        dlg.activateWindow();
        // Keyboard focus is reliable only in an active window, so the walk does not begin before
        // that.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        // The first field starts with its text selected, ready to be replaced.
        EXPECT_EQ(Edit(dlg, 1007)->selectedText(), QString::fromStdString(kSample.at(1007)));
        for (int i = 0; i < expected.size(); ++i) {
            QWidget* pFocus = QApplication::focusWidget();
            ASSERT_NE(pFocus, nullptr);
            // Recorded before the key is sent, so the list starts with the control that has focus
            // when the dialog opens.
            visited << pFocus->objectName();
            QTest::keyClick(pFocus, Qt::Key_Tab);
        }
        dlg.reject();
    });
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(doc.GetIntroduction(), kSample.at(1012));
}

// The real file dialog: an icon need not exist yet, and a name typed without
// an extension gets the first one of the filter.
TEST(FileInfoDlgTest, TheIconDialogTakesANewName)
{
    TempDir dir;
    CQtUiServices services(QStringLiteral("Lumigrove"));
    // Puts the real services in place for this test. They live on this stack frame, so the
    // previous ones have to be put back before the function ends.
    IUiServices* pPrevious = SetUiServices(&services);
    CLumigroveDoc doc;
    Load(doc, kSample);
    EditWhileOpen(doc, [&](CFileInfoDlg& dlg) {
        // A second queued callback, set up before the click, because the click blocks in the file
        // dialog's loop just as the command blocks in that of the outer dialog.
        QTimer::singleShot(0, qApp, [&] {
            auto* pFiles = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(pFiles, nullptr);
            EXPECT_EQ(pFiles->defaultSuffix(), "gif");
            // Any other mode refuses the name with a message box of its own.
            if (pFiles->fileMode() != QFileDialog::AnyFile) {
                ADD_FAILURE() << "file mode " << pFiles->fileMode();
                pFiles->reject();
                return;
            }
            pFiles->selectFile(QString::fromStdString(dir / "next"));
            static_cast<QDialog*>(pFiles)->accept(); // protected in QFileDialog
            // A dialog that did not take the name is closed here, so that the click can return and
            // the test fails on its result instead of hanging.
            if (pFiles->isVisible())
                pFiles->reject();
        });
        Button(dlg, 1017)->click();
        ClickOk(dlg);
    });
    SetUiServices(pPrevious);
    EXPECT_EQ(Read(doc), With(kSample, 1015, dir / "next.gif"));
}

// Relative paths that hold both below the folder chosen in a test and below the sample folder, so
// one name finds the written file and the one it must equal.
const char* const kStarterNames[] = { "style.css", "icons/left.svg", "icons/right.svg", "icons/home.svg" };

std::string SampleBytes(const std::string& name) { return ReadFileBytes(std::string(LUMIGROVE_SAMPLE_DIR) + "/" + name); }

// The button writes the files at once and fills only the fields still empty
// (what was typed counts); the document takes them on OK alone, and the
// files stay after Cancel.
TEST(FileInfoDlgTest, StarterStyleFillsOnlyTheEmptyFields)
{
    const Fields empty = { { 1007, "" }, { 1019, "" }, { 1009, "" }, { 1013, "" }, { 1015, "" }, { 1016, "" }, { 1011, "" }, { 1012, "" } };
    // In the second entry the document has a path for 1015, but the control is emptied before the
    // button is pressed, so it is filled; 1009 is empty in the document but typed into, so
    // "typed.css" stays. What the controls hold decides, not the document.
    const struct {
        const char* what;
        Fields before;
        Fields typed; // into the controls before the button
        bool ok;
        Fields after; // shown after the button; "S/" stands for the chosen folder
    } cases[] = {
        { "empty document", empty, {}, true,
          { { 1007, "S/index.html" }, { 1019, "" }, { 1009, "S/style.css" }, { 1013, "S/icons/left.svg" },
            { 1015, "S/icons/right.svg" }, { 1016, "S/icons/home.svg" }, { 1011, "" }, { 1012, "" } } },
        { "some fields set, one typed", With(With(kSample, 1009, ""), 1016, ""), { { 1015, "" }, { 1009, "typed.css" } }, true,
          With(With(With(kSample, 1009, "typed.css"), 1016, "S/icons/home.svg"), 1015, "S/icons/right.svg") },
        { "every field set", kSample, {}, true, kSample },
        { "cancelled afterwards", With(empty, 1007, "/home/ann/web/index.html"), {}, false,
          { { 1007, "/home/ann/web/index.html" }, { 1019, "" }, { 1009, "S/style.css" }, { 1013, "S/icons/left.svg" },
            { 1015, "S/icons/right.svg" }, { 1016, "S/icons/home.svg" }, { 1011, "" }, { 1012, "" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingUi ui;
        TempDir dir;
        const std::string folder = dir / "site";
        ScriptedFolder chooser(folder);
        CLumigroveDoc doc;
        Load(doc, c.before);
        Fields after = c.after;
        // Puts the real folder in place of the leading "S": "S/style.css" becomes the folder
        // followed by "/style.css". Other values, such as "typed.css", are left alone.
        for (auto& [id, value] : after)
            if (value.starts_with("S/"))
                value = folder + value.substr(1);
        EditWhileOpen(doc, [&](CFileInfoDlg& dlg) {
            for (const auto& [id, value] : c.typed)
                Show(dlg, id, QString::fromStdString(value));
            QTest::mouseClick(Button(dlg, 1021), Qt::LeftButton);
            EXPECT_FALSE(doc.IsModified()) << "the document changes on OK only";
            // The introduction is left out because its control shows LF where the expected map has
            // CR LF; the comparison with Read covers it.
            for (const int id : { 1007, 1019, 1009, 1013, 1015, 1016, 1011 })
                EXPECT_EQ(Shown(dlg, id).toStdString(), after.at(id)) << id;
            if (c.ok)
                ClickOk(dlg);
            else
                QTest::mouseClick(Button(dlg, IDCANCEL), Qt::LeftButton);
        });
        const Fields& expected = c.ok ? after : c.before;
        EXPECT_EQ(Read(doc), expected);
        // With every field already set, OK stores nothing new, so the document must stay
        // unmodified even though the files were written.
        EXPECT_EQ(doc.IsModified(), expected != c.before);
        // Runs for each case, including the cancelled one and the one where no field needed
        // filling: writing the files does not depend on either.
        for (const char* name : kStarterNames)
            EXPECT_EQ(ReadFileBytes(folder + "/" + name), SampleBytes(name)) << name;
        EXPECT_TRUE(ui.messages.empty() && ui.messageLists.empty());
    }
}

// Files already there are kept and listed; a folder that cannot hold the
// files is reported and fills nothing; a cancelled question does nothing.
TEST(FileInfoDlgTest, StarterStyleReportsKeptFilesAndFailures)
{
    const std::string otherBytes = "p {}\n";
    // In the first case the style sheet field is filled although the existing file was not
    // replaced: keeping a file does not stop its path from being used.
    const struct {
        const char* what;
        std::string folder; // under the test's folder, "" cancels
        std::function<void(const TempDir&)> prepare;
        std::vector<std::string> kept;
        std::string cause; // of the message about the folder, if any
        bool filled;
    } cases[] = {
        { "style sheet already there", "site",
          [&](const TempDir& dir) {
              std::filesystem::create_directories(dir / "site");
              WriteFileBytes(dir / "site/style.css", otherBytes);
          },
          { "site/style.css" }, "", true },
        { "the folder is a regular file", "site", [](const TempDir& dir) { WriteFileBytes(dir / "site", "x"); }, {},
          "Not a directory", false },
        { "no folder chosen", "", {}, {}, "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingUi ui;
        TempDir dir;
        // An entry may have no preparation, and calling an empty std::function would throw.
        if (c.prepare)
            c.prepare(dir);
        ScriptedFolder chooser(c.folder.empty() ? "" : dir / c.folder);
        CFileInfoDlg dlg;
        dlg.m_strHtmlFile = "/home/ann/web/index.html";
        dlg.UpdateData(false);

        QTest::mouseClick(Button(dlg, 1021), Qt::LeftButton);

        // The question is asked exactly once and starts in the folder part of the HTML file's
        // path, here "/home/ann/web".
        EXPECT_EQ(chooser.asked, std::vector<std::string> { "/home/ann/web" });
        EXPECT_EQ(dlg.m_strStyleSheet.empty(), !c.filled);
        EXPECT_EQ(Shown(dlg, 1013).isEmpty(), !c.filled);
        EXPECT_EQ(dlg.m_strHtmlFile, "/home/ann/web/index.html");
        if (c.kept.empty()) {
            EXPECT_TRUE(ui.messageLists.empty());
        } else {
            ASSERT_EQ(ui.messageLists.size(), 1u);
            std::vector<std::string> kept;
            for (const std::string& name : c.kept)
                kept.push_back(dir / name);
            EXPECT_EQ(ui.messageLists[0].items, kept);
            // The file listed as kept must still hold its old bytes; the list alone would not show
            // that it was left untouched.
            EXPECT_EQ(ReadFileBytes(dir / "site/style.css"), otherBytes);
        }
        if (c.cause.empty()) {
            EXPECT_TRUE(ui.messages.empty());
        } else {
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].text, "Could not write the starter style: " + dir / c.folder + ": " + c.cause);
        }
        if (c.folder.empty()) {
            // With no folder chosen, not even an empty directory may be left behind.
            EXPECT_TRUE(FolderEntries(dir.path()).empty());
        }
    }
}

// The real folder dialog: it asks for a folder, starting in the gallery
// page's, and the files go where it points.
TEST(FileInfoDlgTest, TheStarterStyleFolderDialogPicksAFolder)
{
    RecordingUi ui;
    TempDir dir;
    // Both levels must exist beforehand: "web" is where the dialog is expected to start, and "new"
    // is the folder picked in it.
    std::filesystem::create_directories(dir / "web/new");
    CFileInfoDlg dlg;
    dlg.m_strHtmlFile = dir / "web/index.html";
    dlg.UpdateData(false);
    dlg.show();
    bool bAnswered = false;
    // Queued before the click, which does not return until the folder dialog has closed.
    QTimer::singleShot(0, qApp, [&] {
        auto* pFiles = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(pFiles, nullptr);
        bAnswered = true;
        EXPECT_EQ(pFiles->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(pFiles->directory().absolutePath().toStdString(), dir / "web");
        pFiles->selectFile(QString::fromStdString(dir / "web/new"));
        static_cast<QDialog*>(pFiles)->accept(); // protected in QFileDialog
        if (pFiles->isVisible())
            pFiles->reject();
    });
    Button(dlg, 1021)->click();
    EXPECT_TRUE(bAnswered);
    // The paths follow the picked folder, not the one the page is in.
    EXPECT_EQ(dlg.m_strStyleSheet, dir / "web/new/style.css");
    EXPECT_EQ(ReadFileBytes(dir / "web/new/icons/home.svg"), SampleBytes("icons/home.svg"));
}

// In the running program the main window's Edit commands, disabled, must not
// take the fields' own keys.
using FileInfoDlgAppTest = AppHarness;

TEST_F(FileInfoDlgAppTest, FieldsKeepTheirClipboardAndUndoKeys)
{
    ASSERT_TRUE(Start());
    CLumigroveDoc* pDoc = ActiveDoc();
    ASSERT_NE(pDoc, nullptr);
    EditWhileOpen(
        *pDoc,
        [&](CFileInfoDlg& dlg) {
            QLineEdit* pTitle = Edit(dlg, 1011);
            pTitle->setFocus();
            QTest::keyClicks(pTitle, "harbour");
            // Select all, cut and two pastes: the word appears twice only if the cut emptied the
            // field and both pastes reached it.
            QTest::keyClick(pTitle, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(pTitle, Qt::Key_X, Qt::ControlModifier);
            QTest::keyClick(pTitle, Qt::Key_V, Qt::ControlModifier);
            QTest::keyClick(pTitle, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(pTitle->text(), "harbourharbour");

            QPlainTextEdit* pIntro = Introduction(dlg);
            TypeIntroduction(dlg, QStringLiteral("quay\n"));
            // The clipboard still holds "harbour" from the title. The first undo takes back that
            // paste, the second the typed break, so "quay" is left; each key has to act on the
            // introduction for both checks to hold.
            QTest::keyClick(pIntro, Qt::Key_V, Qt::ControlModifier);
            QTest::keyClick(pIntro, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(pIntro->toPlainText(), "quay\n");
            QTest::keyClick(pIntro, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(pIntro->toPlainText(), "quay");
            ClickOk(dlg);
        },
        Frame());
    EXPECT_EQ(pDoc->GetPageTitle(), "harbourharbour");
    EXPECT_EQ(pDoc->GetIntroduction(), "quay");
    EXPECT_TRUE(pDoc->IsModified());
}

} // namespace
