#include "view/FileInfoDlg.h"

#include "view/ChooseFolder.h"

#include "framework/Exceptions.h"
#include "framework/Paths.h"
#include "doc/LumigroveDoc.h"
#include "doc/StarterSite.h"
#include "framework/UiServices.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>

#include <limits>

namespace {

constexpr char kHtmlFilter[] = "HTML Files (*.html;*.htm)|*.html; *.htm|All Files (*.*)|*.*||";
constexpr char kStyleSheetFilter[] = "Style Sheets (*.css)|*.css|All Files (*.*)|*.*||";
// Every format a page can show as an icon first, so that PNG and SVG icons
// are listed without a change of filter.
constexpr char kImageFilter[] = "Image Files (*.png;*.svg;*.gif;*.jpg;*.jpeg)|*.png; *.svg; *.gif; *.jpg; *.jpeg|"
                                "GIF Files (*.gif)|*.gif|JPEG Files (*.jpg;*.jpeg)|*.jpg; *.jpeg|All Files (*.*)|*.*||";

// The files to write may exist already (the user is asked before one is
// chosen); the icons need not exist yet; the style sheet must.
constexpr unsigned kSaveFlags = OFN_OVERWRITEPROMPT;
constexpr unsigned kIconFlags = OFN_OVERWRITEPROMPT;
constexpr unsigned kStyleSheetFlags = OFN_FILEMUSTEXIST | OFN_OVERWRITEPROMPT;

// The longest name the file dialog takes as its initial file name.
constexpr std::size_t kMaxInitialName = 259;

// The first count characters of text, never ending inside a UTF-8 sequence.
std::string FirstCharacters(const std::string& text, std::size_t count)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (startsCharacter && characters++ == count)
            return text.substr(0, i);
    }
    return text;
}

// The text control breaks lines at LF alone; the document keeps CR LF.
QString ToControl(const std::string& text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n')
            shown += text[i];
    return QString::fromStdString(shown);
}

// The control's text with each of its block and line separators as LF. Read
// raw, so that a no-break space stays what it is.
QString PlainText(const QPlainTextEdit& edit)
{
    QString text = edit.document()->toRawText();
    for (QChar& ch : text)
        switch (ch.unicode()) {
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xFDD0: // frame start and end: a plain text edit makes none, but
        case 0xFDD1: // they would stand for breaks as well
            ch = QLatin1Char('\n');
            break;
        default:
            break;
        }
    return text;
}

// A text that breaks its lines with LF alone keeps doing so; any other
// gets the CR LF the document keeps.
std::string FromControl(const QString& text, const std::string& before)
{
    const bool bBareLf = before.find('\n') != std::string::npos && before.find('\r') == std::string::npos;
    const std::string bytes = text.toStdString();
    if (bBareLf)
        return bytes;
    std::string result;
    result.reserve(bytes.size() + bytes.size() / 16);
    for (char ch : bytes) {
        if (ch == '\n')
            result += '\r';
        result += ch;
    }
    return result;
}

} // namespace

CFileInfoDlg::CFileInfoDlg(QWidget* pParent)
    : CDialog(QStringLiteral("File Information"), 298, 332, pParent)
{
    const QString groupStyle = TemplateGroupBoxStyle(Units());
    auto group = [this, &groupStyle](const char* title, int x, int y, int cx, int cy, Anchors anchors = GrowWidth) {
        auto* pBox = new QGroupBox(QString::fromLatin1(title), TemplatePage());
        pBox->setFocusPolicy(Qt::NoFocus);
        pBox->setStyleSheet(groupStyle);
        Place(pBox, x, y, cx, cy);
        Anchor(pBox, anchors);
    };

    // Created in template order, which is the tab order; group boxes and
    // labels take no focus. A larger dialog gives the paths more width and
    // the introduction more lines.
    group("HTML File", 7, 7, 284, 34);
    QLineEdit* pHtmlFile = AddPathEdit(1007, 14, 19, 252, 14);
    AddBrowseButton(1008, 271, 19, &CFileInfoDlg::OnBrowseHtmlFile);

    group("Big Images HTML File", 7, 41, 284, 34);
    QLineEdit* pBigHtmlFile = AddPathEdit(1019, 14, 54, 252, 14);
    AddBrowseButton(1020, 271, 54, &CFileInfoDlg::OnBrowseBigHtmlFile);

    group("Stylesheet", 7, 74, 284, 34);
    QLineEdit* pStyleSheet = AddPathEdit(1009, 14, 86, 252, 14);
    AddBrowseButton(1010, 271, 86, &CFileInfoDlg::OnBrowseStyleSheet);

    group("Icons", 7, 111, 284, 75);
    QLineEdit* pLeftIcon = AddPathEdit(1013, 42, 127, 224, 14);
    AddBrowseButton(1014, 271, 127, &CFileInfoDlg::OnBrowseLeftIcon);
    QLineEdit* pRightIcon = AddPathEdit(1015, 42, 146, 224, 14);
    AddBrowseButton(1017, 271, 146, &CFileInfoDlg::OnBrowseRightIcon);
    QLineEdit* pHomeIcon = AddPathEdit(1016, 42, 164, 224, 14);
    AddBrowseButton(1018, 271, 164, &CFileInfoDlg::OnBrowseHomeIcon);

    group("Title and Introduction", 7, 191, 284, 108, GrowWidth | GrowHeight);
    QLineEdit* pTitle = AddPathEdit(1011, 14, 204, 271, 14);
    m_pIntroduction = new QPlainTextEdit(TemplatePage());
    m_pIntroduction->setObjectName(QStringLiteral("Edit1012"));
    m_pIntroduction->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pIntroduction->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on and Enter is the dialog's, as in every other field.
    m_pIntroduction->setTabChangesFocus(true);
    m_pIntroduction->installEventFilter(this);
    Place(m_pIntroduction, 14, 223, 271, 55);
    Anchor(m_pIntroduction, GrowWidth | GrowHeight);
    // The texts go into the pages as typed, markup and all.
    QLabel* pMarkup = AddStatic(QStringLiteral("The title, the introduction and the captions are HTML: <, > and & take "
                                               "effect as markup; &lt;, &gt; and &amp; show the characters."),
                                14, 280, 271, 16);
    pMarkup->setObjectName(QStringLiteral("MarkupNote"));
    pMarkup->setTextFormat(Qt::PlainText);
    pMarkup->setWordWrap(true);
    Anchor(pMarkup, GrowWidth | MoveDown);

    // Before OK and Cancel: the bottom row is tabbed through left to right.
    QPushButton* pStarter = AddButton(1021, QStringLiteral("Starter Style..."), 7, 311, 70, 14);
    pStarter->setObjectName(QStringLiteral("Button1021"));
    Anchor(pStarter, MoveDown);
    pStarter->setToolTip(QStringLiteral(
        "Writes a style sheet and navigation icons into a folder you choose and fills the empty fields "
        "with them. Files already there are kept. The files written stay even if you cancel this dialog."));
    connect(pStarter, &QPushButton::clicked, this, &CFileInfoDlg::OnStarterStyle);

    QPushButton* pOk = AddButton(IDOK, QStringLiteral("OK"), 93, 311, 50, 14, true);
    pOk->setObjectName(QStringLiteral("Button1"));
    Anchor(pOk, MoveDown);
    QPushButton* pCancel = AddButton(IDCANCEL, QStringLiteral("Cancel"), 153, 311, 50, 14);
    pCancel->setObjectName(QStringLiteral("Button2"));
    Anchor(pCancel, MoveDown);

    AddStatic(QStringLiteral("Left"), 14, 127, 27, 14);
    AddStatic(QStringLiteral("Home"), 14, 164, 27, 14);
    AddStatic(QStringLiteral("Right"), 14, 146, 27, 14);

    m_exchange = { {
        { pHtmlFile, &CFileInfoDlg::m_strHtmlFile, {}, {} },
        { pStyleSheet, &CFileInfoDlg::m_strStyleSheet, {}, {} },
        { pTitle, &CFileInfoDlg::m_strTitle, {}, {} },
        { m_pIntroduction, &CFileInfoDlg::m_strIntroduction, {}, {} },
        { pHomeIcon, &CFileInfoDlg::m_strHomeIcon, {}, {} },
        { pLeftIcon, &CFileInfoDlg::m_strLeftIcon, {}, {} },
        { pRightIcon, &CFileInfoDlg::m_strRightIcon, {}, {} },
        { pBigHtmlFile, &CFileInfoDlg::m_strBigHtmlFile, {}, {} },
    } };
}

CFileInfoDlg::~CFileInfoDlg() = default;

QLineEdit* CFileInfoDlg::AddPathEdit(int id, int x, int y, int cx, int cy)
{
    QLineEdit* pEdit = AddEdit(x, y, cx, cy);
    pEdit->setObjectName(QStringLiteral("Edit%1").arg(id));
    // The fields have no length limit.
    pEdit->setMaxLength(std::numeric_limits<int>::max());
    Anchor(pEdit, GrowWidth);
    return pEdit;
}

void CFileInfoDlg::AddBrowseButton(int id, int x, int y, void (CFileInfoDlg::*handler)())
{
    QPushButton* pButton = AddButton(id, QStringLiteral("..."), x, y, 14, 14);
    pButton->setObjectName(QStringLiteral("Button%1").arg(id));
    connect(pButton, &QPushButton::clicked, this, handler);
    // Stays at the end of its field.
    Anchor(pButton, MoveRight);
}

int CFileInfoDlg::DoModal()
{
    UpdateData(false);
    auto* pFirst = static_cast<QLineEdit*>(m_exchange.front().pControl);
    pFirst->setFocus();
    pFirst->selectAll();
    return CDialog::DoModal();
}

bool CFileInfoDlg::OnOK()
{
    UpdateData(true);
    return true;
}

void CFileInfoDlg::UpdateData(bool bSaveAndValidate)
{
    for (Exchange& exchange : m_exchange) {
        std::string& member = this->*exchange.pMember;
        auto* pEdit = qobject_cast<QLineEdit*>(exchange.pControl);
        if (bSaveAndValidate) {
            const QString text = pEdit ? pEdit->text() : PlainText(*m_pIntroduction);
            // A control turns some bytes into other text (invalid UTF-8, CR LF,
            // a bare CR): a text left as it was shown stands for those bytes.
            if (text == exchange.shownText)
                member = exchange.shownBytes;
            else
                member = pEdit ? text.toStdString() : FromControl(text, exchange.shownBytes);
            exchange.shownText = text;
        } else {
            if (pEdit)
                pEdit->setText(QString::fromStdString(member));
            else
                m_pIntroduction->setPlainText(ToControl(member));
            exchange.shownText = pEdit ? pEdit->text() : PlainText(*m_pIntroduction);
        }
        exchange.shownBytes = member;
    }
}

bool CFileInfoDlg::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == m_pIntroduction && pEvent->type() == QEvent::KeyPress) {
        auto* pKey = static_cast<QKeyEvent*>(pEvent);
        if (pKey->key() == Qt::Key_Return || pKey->key() == Qt::Key_Enter) {
            if (pKey->modifiers() & Qt::ControlModifier) {
                QTextCursor cursor = m_pIntroduction->textCursor();
                cursor.insertBlock();
                m_pIntroduction->setTextCursor(cursor);
            } else {
                // The dialog presses its default button.
                keyPressEvent(pKey);
            }
            return true;
        }
    }
    return CDialog::eventFilter(pWatched, pEvent);
}

void CFileInfoDlg::Browse(std::string& member, bool bOpenFileDialog, const char* filter, unsigned flags, const char* defaultExtension)
{
    // Whatever was typed in any field so far survives the dialog.
    UpdateData(true);
    FileDialogRequest request;
    request.bOpenFileDialog = bOpenFileDialog;
    // The first pattern of the filter: the file dialog makes a suffix of it.
    request.defaultExtension = defaultExtension;
    request.initialFileName = FirstCharacters(member, kMaxInitialName);
    request.flags = flags;
    request.filter = filter;
    const std::vector<std::string> chosen = GetUiServices().FileDialog(request);
    if (chosen.empty())
        return;
    member = chosen.front();
    UpdateData(false);
}

void CFileInfoDlg::OnBrowseHtmlFile() { Browse(m_strHtmlFile, false, kHtmlFilter, kSaveFlags, "*.html"); }
void CFileInfoDlg::OnBrowseBigHtmlFile() { Browse(m_strBigHtmlFile, false, kHtmlFilter, kSaveFlags, "*.html"); }
void CFileInfoDlg::OnBrowseStyleSheet() { Browse(m_strStyleSheet, true, kStyleSheetFilter, kStyleSheetFlags, "*.css"); }
void CFileInfoDlg::OnBrowseLeftIcon() { Browse(m_strLeftIcon, true, kImageFilter, kIconFlags, "*.gif;*.jpg"); }
void CFileInfoDlg::OnBrowseRightIcon() { Browse(m_strRightIcon, true, kImageFilter, kIconFlags, "*.gif;*.jpg"); }
void CFileInfoDlg::OnBrowseHomeIcon() { Browse(m_strHomeIcon, true, kImageFilter, kIconFlags, "*.gif;*.jpg"); }

void CFileInfoDlg::OnStarterStyle()
{
    // Whatever was typed in any field so far survives, and counts as filled.
    UpdateData(true);
    const std::string folder = ChooseFolder(this, QStringLiteral("Starter Style Folder"), std::string(FolderPart(m_strHtmlFile, '/')));
    if (folder.empty())
        return;
    StarterSiteResult result;
    try {
        result = WriteStarterFiles(folder);
    } catch (const CFileException& e) {
        AfxMessageBox(StarterSiteFailureMessage(e), MB_ICONEXCLAMATION);
        return;
    }
    // The document takes the fields on OK, like every other edit here.
    FillEmptyStarterFields(*this, folder);
    UpdateData(false);
    if (!result.kept.empty())
        AfxMessageList("These files were already there and were kept as they are:", result.kept, MB_ICONINFORMATION);
}

void EditFileInformation(CLumigroveDoc& doc, QWidget* pParent)
{
    CFileInfoDlg dlg(pParent);
    static_cast<PageFieldValues&>(dlg) = doc.GetPageFields();
    if (dlg.DoModal() == IDOK)
        doc.SetPageFields(dlg);
}
