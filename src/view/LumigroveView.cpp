#include "LumigroveView.h"

#include "FileInfoDlg.h"
#include "LumigroveDoc.h"
#include "Mbcs.h"
#include "PreviewPicture.h"
#include "UiServices.h"
#include "UpdateHint.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QTimer>

namespace {

constexpr std::size_t kWholePathLimit = 55;
constexpr std::size_t kTailLength = 50;

const CommandEntry kViewCommands[] = {
    LG_COMMAND(ID_ADD_IMAGE_FILES, CLumigroveView, OnAddImageFiles, OnUpdateAddImageFiles),
    LG_COMMAND(ID_REMOVE_IMAGE_FILE, CLumigroveView, OnRemoveImageFile, OnUpdateRemoveImageFile),
    LG_COMMAND(ID_MOVE_IMAGE_FILE_UP, CLumigroveView, OnMoveImageFileUp, OnUpdateMoveImageFileUp),
    LG_COMMAND(ID_MOVE_IMAGE_FILE_DOWN, CLumigroveView, OnMoveImageFileDown, OnUpdateMoveImageFileDown),
    LG_COMMAND(ID_EDIT_FILE_INFO, CLumigroveView, OnEditFileInformation, OnUpdateEditFileInformation),
    LG_COMMAND(ID_SORT_ASCENDING, CLumigroveView, OnSortAscending, OnUpdateSort),
    LG_COMMAND(ID_SORT_DESCENDING, CLumigroveView, OnSortDescending, OnUpdateSort),
};

QString FromBytes(const std::string& text)
{
    return QString::fromStdString(text);
}

// The preview frame: its sunken edge, then whatever the view draws inside.
class PreviewFrame : public QFrame
{
public:
    explicit PreviewFrame(CLumigroveView& view) : m_view(view) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QFrame::paintEvent(event);
        QPainter painter(this);
        painter.setClipRect(contentsRect());
        m_view.OnDraw(painter);
    }

private:
    CLumigroveView& m_view;
};

// Marks the list edits this view makes itself, so the document's report of
// them is not applied a second time.
class EditingList
{
public:
    explicit EditingList(bool& flag) : m_flag(flag) { m_flag = true; }
    ~EditingList() { m_flag = false; }
    EditingList(const EditingList&) = delete;
    EditingList& operator=(const EditingList&) = delete;

private:
    bool& m_flag;
};

} // namespace

CLumigroveView::CLumigroveView()
    : CFormView(527, 251)
    , m_wndPicture(new PreviewFrame(*this))
    , m_wndFileList(new QListWidget)
    , m_wndCaption(new QLineEdit)
{
    setObjectName(QStringLiteral("LumigroveView"));
    auto* filesGroup = new QGroupBox(QStringLiteral("Files on Page"));
    auto* imageGroup = new QGroupBox(QStringLiteral("Image"));
    auto* captionGroup = new QGroupBox(QStringLiteral("Caption"));

    // Template order is also the stacking and tab order.
    Place(filesGroup, 7, 6, 253, 197);
    Place(m_wndFileList, 15, 18, 237, 179);
    Place(imageGroup, 267, 6, 253, 197);
    Place(captionGroup, 7, 207, 513, 37);
    Place(m_wndCaption, 15, 219, 499, 14);
    Place(m_wndPicture, 277, 18, 237, 179);

    m_wndFileList->setObjectName(QStringLiteral("FileList"));
    m_wndFileList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_wndFileList->setSortingEnabled(false);
    m_wndFileList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_wndFileList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_wndFileList->setUniformItemSizes(true);
    m_wndFileList->setTextElideMode(Qt::ElideNone);
    m_wndFileList->setFocusPolicy(Qt::StrongFocus);
    // Only the user's selections reach the view; the program's own are made
    // with the signals blocked.
    connect(m_wndFileList, &QListWidget::itemSelectionChanged, this, &CLumigroveView::OnSelchangeFileList);

    m_wndCaption->setObjectName(QStringLiteral("Caption"));
    m_wndCaption->setFocusPolicy(Qt::StrongFocus);
    // Every keystroke commits, and so does leaving the field.
    connect(m_wndCaption, &QLineEdit::textEdited, this, &CLumigroveView::OnCaptionChange);
    m_wndCaption->installEventFilter(this);

    m_wndPicture->setObjectName(QStringLiteral("Picture"));
    m_wndPicture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_wndPicture->setLineWidth(1);

    setTabOrder(m_wndFileList, m_wndCaption);
    const QString groupStyle = TemplateGroupBoxStyle(Units());
    for (QGroupBox* group : { filesGroup, imageGroup, captionGroup }) {
        group->setFocusPolicy(Qt::NoFocus);
        group->setStyleSheet(groupStyle);
    }
}

CLumigroveView::~CLumigroveView()
{
    // The controls outlive this part of the view while it is torn down:
    // nothing they do then may reach it.
    m_wndCaption->removeEventFilter(this);
    disconnect(m_wndFileList, nullptr, this, nullptr);
    disconnect(m_wndCaption, nullptr, this, nullptr);
}

CLumigroveDoc* CLumigroveView::GetDocument() const
{
    return dynamic_cast<CLumigroveDoc*>(CFormView::GetDocument());
}

std::span<const CommandEntry> CLumigroveView::GetCommandTable() const
{
    return kViewCommands;
}

std::string CLumigroveView::MakeEntryText(std::string_view path, char separator)
{
    if (path.size() <= kWholePathLimit)
        return std::string(path);
    std::string_view tail = path.substr(path.size() - kTailLength);
    // The partial folder name at the front of the tail is dropped; a tail
    // that starts with the separator, or holds none, stays whole.
    const std::size_t cut = mbcs::FindChar(tail, separator);
    if (cut != std::string_view::npos && cut != 0)
        tail.remove_prefix(cut);
    return "..." + std::string(tail);
}

std::string CLumigroveView::MakeEntryText(std::string_view path)
{
    return MakeEntryText(path, mbcs::kNativeSeparator);
}

int CLumigroveView::GetCurSel() const
{
    const int row = m_wndFileList->currentRow();
    const QListWidgetItem* item = row >= 0 ? m_wndFileList->item(row) : nullptr;
    return item && item->isSelected() ? row : -1;
}

void CLumigroveView::SetCurSel(int index)
{
    const QSignalBlocker blocker(m_wndFileList);
    if (index < 0 || index >= m_wndFileList->count()) {
        m_wndFileList->clearSelection();
        m_wndFileList->setCurrentRow(-1);
        return;
    }
    m_wndFileList->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

void CLumigroveView::OnInitialUpdate()
{
    // The caption field starts empty; the base refresh fills the list.
    m_strCaptionText.clear();
    {
        const QSignalBlocker blocker(m_wndCaption);
        m_wndCaption->setText(QString());
    }
    CFormView::OnInitialUpdate();
    ResizeParentToFit(true);
    OnUpdate(nullptr, static_cast<long>(UpdateHint::HINT_REBUILD_LIST), nullptr);
}

void CLumigroveView::OnUpdate(CView* pSender, long lHint, CObject* pHint)
{
    switch (static_cast<UpdateHint>(lHint)) {
    case UpdateHint::HINT_REBUILD_LIST:
        RebuildList();
        ReloadPreview();
        break;
    case UpdateHint::HINT_REFRESH_PREVIEW:
        ReloadPreview();
        break;
    case UpdateHint::HINT_CAPTION_CHANGED:
        break;
    case UpdateHint::HINT_LIST_EDITED:
        if (!m_bEditingList)
            ApplyListEdit(pHint);
        break;
    default:
        CFormView::OnUpdate(pSender, lHint, pHint);
        break;
    }
}

void CLumigroveView::RebuildList()
{
    CLumigroveDoc* pDoc = GetDocument();
    const QSignalBlocker blocker(m_wndFileList);
    m_wndFileList->clear();
    if (!pDoc)
        return;
    const int count = pDoc->GetPictureCount();
    QStringList entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i)
        entries << FromBytes(MakeEntryText(pDoc->GetPictureFileName(i)));
    m_wndFileList->addItems(entries);
    SetCurSel(-1);
}

void CLumigroveView::ApplyListEdit(const CObject* pHint)
{
    // Another view of the document changed the list: make the same edit
    // here, keeping the selection on the same picture.
    const auto* pEdit = dynamic_cast<const CListEditHint*>(pHint);
    CLumigroveDoc* pDoc = GetDocument();
    if (!pEdit || !pDoc)
        return;
    const int selected = GetCurSel();
    const int i = pEdit->m_nIndex;
    switch (pEdit->m_kind) {
    case CListEditHint::Kind::added: {
        const QSignalBlocker blocker(m_wndFileList);
        m_wndFileList->insertItem(i, FromBytes(MakeEntryText(pDoc->GetPictureFileName(i))));
        SetCurSel(selected >= i ? selected + 1 : selected);
        break;
    }
    case CListEditHint::Kind::removed: {
        {
            const QSignalBlocker blocker(m_wndFileList);
            delete m_wndFileList->takeItem(i);
        }
        SetCurSel(selected == i ? -1 : selected > i ? selected - 1 : selected);
        break;
    }
    case CListEditHint::Kind::swapped: {
        QListWidgetItem* first = m_wndFileList->item(i);
        QListWidgetItem* second = m_wndFileList->item(i + 1);
        if (first && second) {
            const QString text = first->text();
            first->setText(second->text());
            second->setText(text);
        }
        SetCurSel(selected == i ? i + 1 : selected == i + 1 ? i : selected);
        break;
    }
    }
    ReloadPreview();
}

// --- commands

void CLumigroveView::OnAddImageFiles()
{
    FileDialogRequest request;
    request.bOpenFileDialog = true;
    request.defaultExtension = "*.jpg";
    request.flags = OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING;
    request.filter = "JPEG Files (*.jpg;*.jpeg)|*.jpg; *.jpeg|All Files (*.*)|*.*||";
    const std::vector<std::string> paths = GetUiServices().FileDialog(request);
    CLumigroveDoc* pDoc = GetDocument();
    if (paths.empty() || !pDoc)
        return;
    const EditingList editing(m_bEditingList);
    for (const std::string& path : paths) {
        {
            const QSignalBlocker blocker(m_wndFileList);
            m_wndFileList->addItem(FromBytes(MakeEntryText(path)));
        }
        pDoc->AddPicture(path);
    }
}

void CLumigroveView::OnUpdateAddImageFiles(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(true);
}

void CLumigroveView::OnRemoveImageFile()
{
    const int i = GetCurSel();
    CLumigroveDoc* pDoc = GetDocument();
    if (i < 0 || !pDoc)
        return;
    const EditingList editing(m_bEditingList);
    {
        const QSignalBlocker blocker(m_wndFileList);
        delete m_wndFileList->takeItem(i);
        SetCurSel(-1);
    }
    pDoc->RemovePicture(i);
    SetCurSel(-1);
}

void CLumigroveView::OnUpdateRemoveImageFile(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(GetCurSel() != -1);
}

void CLumigroveView::OnMoveImageFileUp()
{
    const int i = GetCurSel();
    CLumigroveDoc* pDoc = GetDocument();
    if (i <= 0 || !pDoc)
        return;
    const EditingList editing(m_bEditingList);
    pDoc->SwapWithNext(i - 1);
    const QSignalBlocker blocker(m_wndFileList);
    const QString text = m_wndFileList->item(i)->text();
    m_wndFileList->insertItem(i - 1, text);
    delete m_wndFileList->takeItem(i + 1);
    SetCurSel(i - 1);
}

void CLumigroveView::OnUpdateMoveImageFileUp(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(GetCurSel() > 0);
}

void CLumigroveView::OnMoveImageFileDown()
{
    const int i = GetCurSel();
    CLumigroveDoc* pDoc = GetDocument();
    if (i < 0 || i >= m_wndFileList->count() - 1 || !pDoc)
        return;
    const EditingList editing(m_bEditingList);
    pDoc->SwapWithNext(i);
    const QSignalBlocker blocker(m_wndFileList);
    const QString text = m_wndFileList->item(i)->text();
    m_wndFileList->insertItem(i + 2, text);
    delete m_wndFileList->takeItem(i);
    SetCurSel(i + 1);
}

void CLumigroveView::OnUpdateMoveImageFileDown(CCmdUI* pCmdUI)
{
    const int i = GetCurSel();
    pCmdUI->Enable(i != -1 && i < m_wndFileList->count() - 1);
}

void CLumigroveView::OnSortAscending()
{
    if (CLumigroveDoc* pDoc = GetDocument())
        pDoc->SortPictures(true);
}

void CLumigroveView::OnSortDescending()
{
    if (CLumigroveDoc* pDoc = GetDocument())
        pDoc->SortPictures(false);
}

void CLumigroveView::OnUpdateSort(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_wndFileList->count() > 1);
}

void CLumigroveView::OnEditFileInformation()
{
    if (CLumigroveDoc* pDoc = GetDocument())
        EditFileInformation(*pDoc, window());
}

void CLumigroveView::OnUpdateEditFileInformation(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(true);
}

// --- the form's notifications

void CLumigroveView::OnSelchangeFileList()
{
    const int i = GetCurSel();
    ReloadPreview();
    CLumigroveDoc* pDoc = GetDocument();
    if (i < 0 || !pDoc)
        return;
    m_strCaptionText = pDoc->GetPictureCaption(i);
    const QSignalBlocker blocker(m_wndCaption);
    m_wndCaption->setText(FromBytes(m_strCaptionText));
}

void CLumigroveView::OnCaptionChange()
{
    m_strCaptionText = m_wndCaption->text().toStdString();
    // With nothing selected there is no picture to caption: the text stays
    // in the field and the document is left alone.
    const int i = GetCurSel();
    CLumigroveDoc* pDoc = GetDocument();
    if (i < 0 || !pDoc || i >= pDoc->GetPictureCount())
        return;
    pDoc->SetPictureCaption(i, m_strCaptionText);
}

bool CLumigroveView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_wndCaption && event->type() == QEvent::FocusOut)
        OnCaptionChange();
    return CFormView::eventFilter(watched, event);
}

// --- the preview

void CLumigroveView::ReloadPreview()
{
    // The kept picture goes at once; the new one is decoded when the
    // current action is over, or sooner if the frame is painted.
    m_pPicture.reset();
    m_wndPicture->update();
    if (m_bReloadPending)
        return;
    m_bReloadPending = true;
    QTimer::singleShot(0, this, &CLumigroveView::LoadPendingPreview);
}

void CLumigroveView::LoadPendingPreview()
{
    if (!m_bReloadPending)
        return;
    m_bReloadPending = false;
    m_pPicture.reset();
    const int i = GetCurSel();
    CLumigroveDoc* pDoc = GetDocument();
    if (i >= 0 && pDoc && i < pDoc->GetPictureCount()) {
        ++m_nDecodes;
        m_pPicture = CPreviewPicture::Load(FromBytes(pDoc->GetPictureFileName(i)), PreviewPixels());
    }
    m_wndPicture->update();
}

const CPreviewPicture* CLumigroveView::Picture()
{
    LoadPendingPreview();
    return m_pPicture.get();
}

QSize CLumigroveView::PreviewPixels() const
{
    // The available area inside the 2 mm margins, in device pixels.
    const double dpr = m_wndPicture->devicePixelRatioF();
    const QSize frame = m_wndPicture->size();
    return (QSizeF(frame) * dpr).toSize();
}

void CLumigroveView::OnDraw(QPainter& painter)
{
    LoadPendingPreview();
    if (m_pPicture) {
        // The placement runs in hundredths of a millimetre at the screen's
        // resolution, from the frame's outer size, origin at its inner corner.
        const double dpiX = m_wndPicture->logicalDpiX();
        const double dpiY = m_wndPicture->logicalDpiY();
        const PreviewPlacement at = PlacePreview(m_pPicture->Width(dpiX), m_pPicture->Height(dpiY),
            PixelsToHimetric(m_wndPicture->width(), dpiX), PixelsToHimetric(m_wndPicture->height(), dpiY));
        const QPoint origin = m_wndPicture->contentsRect().topLeft();
        const QRectF target(origin.x() + at.x * dpiX / 2540.0, origin.y() - (at.y + at.h) * dpiY / 2540.0,
            at.w * dpiX / 2540.0, at.h * dpiY / 2540.0);
        m_pPicture->Render(painter, target);
        return;
    }
    // No picture is loaded: the red notice on its black band, in the
    // system font, 10 pixels in from the frame's inner corner.
    const QRect inner = m_wndPicture->contentsRect();
    const QString text = QStringLiteral(" No Picture Selected ");
    painter.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    const QFontMetrics metrics(painter.font());
    const QRect band(inner.left() + 10, inner.top() + 10, metrics.horizontalAdvance(text), metrics.height());
    painter.fillRect(band, Qt::black);
    painter.setPen(QColor(255, 0, 0));
    painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, text);
}
