#include "view/LumigroveView.h"

#include "view/PublishCommands.h"

#include "framework/AfxRes.h"
#include "view/DocumentHistory.h"
#include "view/FileInfoDlg.h"
#include "doc/LumigroveDoc.h"
#include "doc/PictureChoice.h"
#include "doc/MetadataCaptions.h"
#include "doc/PictureOrder.h"
#include "model/PictureInfo.h"
#include "framework/qt/MDIFrameWnd.h"
#include "framework/qt/MultiDocTemplate.h"
#include "framework/Mbcs.h"
#include "view/PreviewPicture.h"
#include "view/PictureClipboard.h"
#include "view/PictureListDelegate.h"
#include "view/PictureListModel.h"
#include "view/ThumbnailCache.h"
#include "site/PublishPages.h"
#include "framework/UiServices.h"
#include "framework/qt/WinApp.h"

#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QSettings>
#include <QStatusBar>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QSettings>
#include <QSplitter>
#include <QVBoxLayout>
#include <QTimer>
#include <QUrl>

#include <algorithm>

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
    LG_COMMAND(ID_SORT_BY_DATE, CLumigroveView, OnSortByDate, OnUpdateSort),
    LG_COMMAND(ID_SORT_NATURAL, CLumigroveView, OnSortNatural, OnUpdateSort),
    LG_COMMAND(ID_CAPTIONS_FROM_METADATA, CLumigroveView, OnCaptionsFromMetadata, OnUpdateCaptionsFromMetadata),
    LG_COMMAND(ID_FILE_PRODUCE_HTML, CLumigroveView, OnProduceHtml, OnUpdateProduceHtml),
    LG_COMMAND(ID_EDIT_UNDO, CLumigroveView, OnEditUndo, OnUpdateEditUndo),
    LG_COMMAND(ID_EDIT_REDO, CLumigroveView, OnEditRedo, OnUpdateEditRedo),
    LG_COMMAND(ID_EDIT_CHANGE_PATH, CLumigroveView, OnChangePath, OnUpdateChangePath),
    LG_COMMAND(ID_EDIT_CUT, CLumigroveView, OnEditCut, OnUpdateEditCopy),
    LG_COMMAND(ID_EDIT_COPY, CLumigroveView, OnEditCopy, OnUpdateEditCopy),
    LG_COMMAND(ID_EDIT_PASTE, CLumigroveView, OnEditPaste, OnUpdateEditPaste),
    LG_COMMAND(ID_FILE_MAKE_THUMBNAILS, CLumigroveView, OnMakeThumbnails, OnUpdateMakeThumbnails),
    LG_COMMAND(ID_VIEW_PUBLISHED_GALLERY, CLumigroveView, OnViewPublishedGallery, OnUpdateViewPublishedGallery),
    LG_COMMAND(ID_FILE_EXPORT_SITE, CLumigroveView, OnExportSite, OnUpdateExportSite),
    LG_COMMAND(ID_VIEW_COMPACT_LIST, CLumigroveView, OnViewCompactList, OnUpdateViewCompactList),
};

const QString kRowsMimeType = QString::fromLatin1(kPictureRowsMimeType);
const QString kCompactListKey = QStringLiteral("Settings/CompactList");
const QString kCaptionsFromMetadataKey = QStringLiteral("Settings/CaptionsFromMetadata");

// A yes-or-no choice kept across runs, no when never made.
bool StoredSetting(const QString& key)
{
    const CWinApp* pApp = AfxGetApp();
    const std::unique_ptr<QSettings> pSettings = pApp ? pApp->OpenSettings() : nullptr;
    return pSettings && pSettings->value(key, false).toBool();
}

void StoreSetting(const QString& key, bool value)
{
    const CWinApp* pApp = AfxGetApp();
    if (const std::unique_ptr<QSettings> pSettings = pApp ? pApp->OpenSettings() : nullptr)
        pSettings->setValue(key, value);
}

bool StoredCompactList()
{
    return StoredSetting(kCompactListKey);
}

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

// The picture list. Drags and drops are turned into the view's edits, which
// go through the document like every other edit: the list never moves or
// inserts entries on its own.
class FileListWidget : public QListView
{
public:
    explicit FileListWidget(CLumigroveView& view) : m_view(view)
    {
        setDragEnabled(true);
        setAcceptDrops(true);
        setDropIndicatorShown(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::MoveAction);
    }

    QByteArray Token() const { return QByteArray::number(reinterpret_cast<quintptr>(this), 16); }

    // The entry a drop at pos lands before: below an entry's middle it
    // goes after it; below the last entry it is appended.
    int DropRow(QPoint pos) const
    {
        const QModelIndex index = indexAt(pos);
        if (!index.isValid())
            return model()->rowCount();
        return pos.y() >= visualRect(index).center().y() ? index.row() + 1 : index.row();
    }

protected:
    void startDrag(Qt::DropActions) override
    {
        if (selectionModel()->selectedIndexes().isEmpty())
            return;
        auto* pMime = new QMimeData;
        pMime->setData(kRowsMimeType, Token());
        auto* pDrag = new QDrag(this);
        pDrag->setMimeData(pMime);
        pDrag->exec(Qt::MoveAction);
    }

    bool Accepts(const QMimeData* pMime) const
    {
        return pMime && ((pMime->hasFormat(kRowsMimeType) && pMime->data(kRowsMimeType) == Token()) || pMime->hasUrls());
    }

    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (!Accepts(event->mimeData())) {
            event->ignore();
            return;
        }
        QListView::dragEnterEvent(event);
        event->acceptProposedAction();
    }

    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (!Accepts(event->mimeData())) {
            event->ignore();
            return;
        }
        QListView::dragMoveEvent(event); // the drop indicator and scrolling
        event->acceptProposedAction();
    }

    void dropEvent(QDropEvent* event) override;

private:
    CLumigroveView& m_view;
};

void FileListWidget::dropEvent(QDropEvent* event)
{
    const QMimeData* pMime = event->mimeData();
    if (!Accepts(pMime)) {
        event->ignore();
        return;
    }
    const int row = DropRow(event->position().toPoint());
    // Copy, not move: the source list must not remove anything itself.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setState(QAbstractItemView::NoState);
    viewport()->update();
    if (pMime->hasFormat(kRowsMimeType)) {
        m_view.MoveSelectedTo(row);
        return;
    }
    std::vector<std::string> pictures;
    QStringList others;
    for (const QUrl& url : pMime->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (CLumigroveView::IsPictureFile(path))
            pictures.push_back(path.toStdString());
        else
            others << path;
    }
    m_view.InsertPictures(row, pictures);
    // Documents dropped here open, as they do anywhere on the window.
    if (CWinApp* pApp = AfxGetApp())
        for (const QString& path : others)
            pApp->OpenDocumentFile(path);
}

} // namespace

// What a decode on the worker thread hands back.
struct CLumigroveView::Decoded
{
    int generation = 0;
    QString path;
    std::unique_ptr<CPreviewPicture> picture;
    QString error;
};

CLumigroveView::CLumigroveView()
    : CFormView(527, 251)
    , m_wndPicture(new PreviewFrame(*this))
    , m_wndFileList(new FileListWidget(*this))
    , m_pListModel(new CPictureListModel(this))
    , m_pThumbnailDelegate(new CPictureListDelegate(CThumbnailCache::Instance(), this))
    , m_pPlainDelegate(nullptr)
    , m_wndCaption(new QLineEdit)
    , m_pGeneration(std::make_shared<std::atomic<int>>(0))
{
    setObjectName(QStringLiteral("LumigroveView"));
    auto* filesGroup = new QGroupBox(QStringLiteral("Files on Page"));
    auto* imageGroup = new QGroupBox(QStringLiteral("Image"));
    auto* captionGroup = new QGroupBox(QStringLiteral("Caption"));

    // The list and the preview share a splitter above the caption row,
    // which keeps its height and is never cut: a smaller window takes its
    // room from the list and the preview, and the preview gives way down to
    // nothing before the form has to scroll. The margins are the written
    // form's, in dialog units.
    const CDialogUnits& du = Units();
    const auto groupLayout = [&du](QGroupBox* pGroup, QWidget* pControl) {
        auto* pLayout = new QVBoxLayout(pGroup);
        pLayout->setContentsMargins(du.X(8), du.Y(12), du.X(8), du.Y(6));
        pLayout->addWidget(pControl);
    };
    groupLayout(filesGroup, m_wndFileList);
    groupLayout(imageGroup, m_wndPicture);
    groupLayout(captionGroup, m_wndCaption);
    m_wndPicture->setMinimumSize(0, 0);
    m_wndPicture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    imageGroup->setMinimumSize(0, 0);
    imageGroup->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    captionGroup->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_wndCaption->setFixedHeight(du.Y(14));
    m_wndSplitter = new QSplitter(Qt::Horizontal);
    m_wndSplitter->setObjectName(QStringLiteral("Splitter"));
    m_wndSplitter->setChildrenCollapsible(false);
    m_wndSplitter->addWidget(filesGroup);
    m_wndSplitter->addWidget(imageGroup);
    m_wndSplitter->setCollapsible(1, true);
    // Half each until the user moves the bar; then wherever it was left.
    m_wndSplitter->setSizes({ 1 << 16, 1 << 16 });
    RestoreSplitter();
    connect(m_wndSplitter, &QSplitter::splitterMoved, this, &CLumigroveView::SaveSplitter);
    auto* pForm = new QVBoxLayout;
    pForm->setContentsMargins(du.X(7), du.Y(6), du.X(7), du.Y(6));
    pForm->setSpacing(du.Y(4));
    pForm->addWidget(m_wndSplitter, 1);
    pForm->addWidget(captionGroup);
    SetFormLayout(pForm);

    m_wndFileList->setObjectName(QStringLiteral("FileList"));
    m_wndFileList->setModel(m_pListModel);
    m_pPlainDelegate = m_wndFileList->itemDelegate();
    // A thumbnail that arrives is painted where it is shown.
    connect(&CThumbnailCache::Instance(), &CThumbnailCache::Loaded, this, [this] {
        if (!m_bCompactList)
            m_wndFileList->viewport()->update();
    });
    m_wndFileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_wndFileList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_wndFileList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_wndFileList->setUniformItemSizes(true);
    m_wndFileList->setTextElideMode(Qt::ElideNone);
    m_wndFileList->setFocusPolicy(Qt::StrongFocus);
    // Only the user's selections reach the view; the program's own, and the
    // rows the model moves, happen with the signals blocked.
    connect(m_wndFileList->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CLumigroveView::OnSelchangeFileList);
    connect(m_wndFileList->selectionModel(), &QItemSelectionModel::currentChanged, this, &CLumigroveView::OnSelchangeFileList);

    m_wndCaption->setObjectName(QStringLiteral("Caption"));
    m_wndCaption->setFocusPolicy(Qt::StrongFocus);
    m_wndCaption->setEnabled(false);
    // Every keystroke commits, and so does leaving the field.
    connect(m_wndCaption, &QLineEdit::textEdited, this, &CLumigroveView::OnCaptionChange);
    m_wndCaption->installEventFilter(this);

    m_wndPicture->setObjectName(QStringLiteral("Picture"));
    m_wndPicture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_wndPicture->setLineWidth(1);
    // A frame that grows wants a sharper picture: decode again at the new size.
    m_wndPicture->installEventFilter(this);

    setTabOrder(m_wndFileList, m_wndCaption);
    const QString groupStyle = TemplateGroupBoxStyle(Units());
    for (QGroupBox* group : { filesGroup, imageGroup, captionGroup }) {
        group->setFocusPolicy(Qt::NoFocus);
        group->setStyleSheet(groupStyle);
    }

    // One decode at a time; requests overtaken by newer ones are skipped.
    m_decoder.setMaxThreadCount(1);
    m_bCompactList = !StoredCompactList();
    SetCompactList(!m_bCompactList);
}

void CLumigroveView::SetCompactList(bool bCompact)
{
    if (bCompact == m_bCompactList)
        return;
    m_bCompactList = bCompact;
    m_wndFileList->setItemDelegate(bCompact ? m_pPlainDelegate : m_pThumbnailDelegate);
    m_wndFileList->doItemsLayout();
    if (m_wndFileList->currentIndex().isValid())
        m_wndFileList->scrollTo(m_wndFileList->currentIndex());
}

void CLumigroveView::OnViewCompactList()
{
    const bool bCompact = !m_bCompactList;
    StoreSetting(kCompactListKey, bCompact);
    if (const CWinApp* pApp = AfxGetApp()) {
        // Every window of every document shows the list the same way.
        if (const CMultiDocTemplate* pTemplate = pApp->GetDocTemplate())
            for (CDocument* pDoc : pTemplate->GetDocuments())
                for (CView* pView : pDoc->GetViews())
                    if (auto* pListView = dynamic_cast<CLumigroveView*>(pView))
                        pListView->SetCompactList(bCompact);
    }
    SetCompactList(bCompact);
}

void CLumigroveView::OnUpdateViewCompactList(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(true);
    pCmdUI->SetCheck(m_bCompactList ? 1 : 0);
}

namespace {
// Where the user left the bar between the list and the preview, for every
// document window from then on.
const QString kSplitterKey = QStringLiteral("Document Window/Splitter");
} // namespace

void CLumigroveView::RestoreSplitter()
{
    if (CWinApp* pApp = AfxGetApp()) {
        const QByteArray state = pApp->OpenSettings()->value(kSplitterKey).toByteArray();
        if (!state.isEmpty())
            m_wndSplitter->restoreState(state);
    }
}

void CLumigroveView::SaveSplitter()
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->OpenSettings()->setValue(kSplitterKey, m_wndSplitter->saveState());
}

CLumigroveView::~CLumigroveView()
{
    // The controls outlive this part of the view while it is torn down:
    // nothing they do then may reach it.
    m_wndCaption->removeEventFilter(this);
    m_wndPicture->removeEventFilter(this);
    disconnect(m_wndFileList->selectionModel(), nullptr, this, nullptr);
    disconnect(m_wndCaption, nullptr, this, nullptr);
    m_pGeneration->fetch_add(1);
    m_decoder.clear();
    m_decoder.waitForDone();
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
    // The tail never starts inside a character.
    std::string_view tail = path.substr(mbcs::NextCharStart(path, path.size() - kTailLength));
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

bool CLumigroveView::IsPictureFile(const QString& path)
{
    return QFileInfo(path).isFile() && !QImageReader::imageFormat(path).isEmpty();
}

int CLumigroveView::GetCurSel() const
{
    const QModelIndex current = m_wndFileList->currentIndex();
    return current.isValid() && m_wndFileList->selectionModel()->isSelected(current) ? current.row() : -1;
}

void CLumigroveView::SetCurSel(int index)
{
    if (index < 0 || index >= m_pListModel->rowCount())
        SetSelectedRows({});
    else
        SetSelectedRows({ index });
}

std::vector<int> CLumigroveView::GetSelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : m_wndFileList->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CLumigroveView::SetSelectedRows(const std::vector<int>& rows)
{
    QItemSelectionModel* pSelection = m_wndFileList->selectionModel();
    const QSignalBlocker blocker(pSelection);
    m_wndFileList->viewport()->update();
    if (rows.empty()) {
        pSelection->clear();
        return;
    }
    QItemSelection selection;
    for (int row : rows) {
        const QModelIndex index = m_wndFileList->model()->index(row, 0);
        selection.select(index, index);
    }
    pSelection->setCurrentIndex(m_wndFileList->model()->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
    pSelection->select(selection, QItemSelectionModel::ClearAndSelect);
}

void CLumigroveView::OnInitialUpdate()
{
    ConnectHistory();
    // The caption field starts empty; the base refresh fills the list.
    m_strCaptionText.clear();
    CFormView::OnInitialUpdate();
    ResizeParentToFit(true);
    OnUpdate(nullptr, static_cast<long>(UpdateHint::HINT_REBUILD_LIST), nullptr);
}

void CLumigroveView::showEvent(QShowEvent* event)
{
    // Keys that belong to the list (Delete) work only while it has the focus.
    if (!m_bListKeysAdded) {
        if (auto* pFrame = qobject_cast<CMDIFrameWnd*>(window())) {
            for (QAction* pAction : pFrame->WidgetScopedActions())
                m_wndFileList->addAction(pAction);
            m_bListKeysAdded = true;
        }
    }
    CFormView::showEvent(event);
}

void CLumigroveView::OnUpdate(CView* pSender, long lHint, CObject* pHint)
{
    const ViewUpdate update = DecodeUpdate(lHint, pHint);
    switch (update.hint) {
    case UpdateHint::HINT_REBUILD_LIST:
        FollowList(update);
        ShowSelectedCaption();
        ReloadPreview();
        if (GetCurSel() >= 0)
            m_wndFileList->scrollTo(m_wndFileList->currentIndex());
        break;
    case UpdateHint::HINT_REFRESH_PREVIEW:
        ReloadPreview();
        break;
    case UpdateHint::HINT_CAPTION_CHANGED:
        OnCaptionHint(update);
        break;
    case UpdateHint::HINT_LIST_EDITED:
        if (update.bListEdit)
            FollowList(update);
        break;
    default:
        CFormView::OnUpdate(pSender, lHint, pHint);
        break;
    }
}

void CLumigroveView::FollowList(const ViewUpdate& update)
{
    // Every list edit, this view's own included, reaches the list here and
    // only here. The model moves the rows, and the selection with them:
    // each entry stays selected with its picture.
    CLumigroveDoc* pDoc = GetDocument();
    if (m_pListModel->Document() != pDoc) {
        const QSignalBlocker blocker(m_wndFileList->selectionModel());
        m_pListModel->SetDocument(pDoc);
        return;
    }
    const int currentBefore = GetCurSel();
    const bool bCurrentRemoved = currentBefore >= 0 && update.hint == UpdateHint::HINT_LIST_EDITED
        && update.kind == CListEditHint::Kind::removed && update.index == currentBefore;
    {
        const QSignalBlocker blocker(m_wndFileList->selectionModel());
        m_pListModel->Follow(update);
        // A rebuild without details (Change Path) starts with nothing selected.
        if (update.hint == UpdateHint::HINT_REBUILD_LIST && !update.order)
            m_wndFileList->selectionModel()->clear();
    }
    m_wndFileList->viewport()->update();
    // A removed current entry leaves nothing selected, as the list does.
    if (bCurrentRemoved)
        SetCurSel(-1);
    if (GetCurSel() < 0)
        ShowSelectedCaption();
}

void CLumigroveView::OnCaptionHint(const ViewUpdate& update)
{
    // A caption changed, here or in another window: the field shows what
    // the document now holds, unless it holds that already (the field this
    // view is typing in is left alone, cursor and all).
    const int i = GetCurSel();
    CLumigroveDoc* pDoc = GetDocument();
    if (!pDoc || i < 0 || i >= pDoc->GetPictureCount() || (update.bListEdit && update.index != i))
        return;
    const std::string caption = pDoc->GetPictureCaption(i);
    if (m_wndCaption->text().toStdString() == caption)
        return;
    m_strCaptionText = caption;
    const QSignalBlocker blocker(m_wndCaption);
    const int cursor = m_wndCaption->cursorPosition();
    m_wndCaption->setText(FromBytes(caption));
    m_wndCaption->setCursorPosition(std::min(cursor, static_cast<int>(m_wndCaption->text().size())));
}

// --- commands

void CLumigroveView::OnAddImageFiles()
{
    FileDialogRequest request;
    request.bOpenFileDialog = true;
    request.title = "Add Pictures";
    request.defaultExtension = "*.jpg";
    request.flags = OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
    request.filter = "Image Files (*.jpg *.jpeg *.png *.gif *.webp *.tif *.tiff)|"
                     "*.jpg;*.jpeg;*.png;*.gif;*.webp;*.tif;*.tiff|"
                     "JPEG Files (*.jpg;*.jpeg)|*.jpg; *.jpeg|All Files (*.*)|*.*||";
    request.folderKey = "Pictures";
    request.checkBoxText = "Captions from photo metadata";
    bool bCaptions = StoredSetting(kCaptionsFromMetadataKey);
    request.pChecked = &bCaptions;
    const PictureChoice choice = ChoosePictures(GetUiServices().FileDialog(request));
    StoreSetting(kCaptionsFromMetadataKey, bCaptions);
    if (!choice.skipped.empty())
        GetUiServices().StatusMessage(SkippedSummary(choice));
    CLumigroveDoc* pDoc = GetDocument();
    if (choice.pictures.empty() || !pDoc)
        return;
    // Appended, as one step; the selection stays where it was.
    if (!bCaptions) {
        History().Insert(pDoc->GetPictureCount(), choice.pictures);
        return;
    }
    // The captions come in the same step, read before anything changes.
    const std::optional<std::vector<PhotoMetadata>> metadata = ReadMetadataWithProgress(choice.pictures);
    if (!metadata)
        return;
    std::vector<std::unique_ptr<CPictureInfo>> records;
    for (std::size_t k = 0; k < choice.pictures.size(); ++k) {
        records.push_back(std::make_unique<CPictureInfo>());
        records.back()->m_strFileName = choice.pictures[k];
        records.back()->m_strCaption = CaptionFromPhoto((*metadata)[k]);
    }
    History().Insert(pDoc->GetPictureCount(), std::move(records),
                     choice.pictures.size() == 1 ? QStringLiteral("Add Picture") : QStringLiteral("Add Pictures"));
}

void CLumigroveView::OnCaptionsFromMetadata()
{
    CLumigroveDoc* pDoc = GetDocument();
    const std::vector<int> rows = GetSelectedRows();
    if (!pDoc || rows.empty())
        return;
    std::vector<std::string> paths;
    for (int row : rows)
        paths.push_back(pDoc->GetPictureFileName(row));
    const std::optional<std::vector<PhotoMetadata>> metadata = ReadMetadataWithProgress(paths);
    if (!metadata)
        return;
    MetadataCaptionPlan plan = PlanMetadataCaptions(*pDoc, rows, *metadata, false);
    // Captions someone wrote are replaced only when the user says so.
    if (!plan.written.empty()) {
        const std::string question =
            plan.written.size() == 1
                ? "1 of these pictures already has a caption. Replace it with the one from its metadata?"
                : std::to_string(plan.written.size()) +
                      " of these pictures already have captions. Replace them with the ones from their metadata?";
        const int answer = AfxMessageBox(question, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            return;
        if (answer == IDYES)
            plan = PlanMetadataCaptions(*pDoc, rows, *metadata, true);
    }
    std::vector<CDocumentHistory::CaptionChange> changes;
    for (const MetadataCaptionPlan::Change& change : plan.changes)
        changes.push_back({ change.index, pDoc->GetPictureCaption(change.index), change.caption });
    History().SetCaptions(QStringLiteral("Captions from Photo Metadata"), std::move(changes));
    ShowSelectedCaption();
    GetUiServices().StatusMessage(SummarizeMetadataCaptions(plan));
    if (!plan.unread.empty()) {
        std::vector<std::string> items;
        for (const MetadataCaptionPlan::Unread& unread : plan.unread)
            items.push_back(pDoc->GetPictureFileName(unread.index) + ": " + unread.cause);
        AfxMessageList("The metadata of these pictures could not be read:", items, MB_ICONEXCLAMATION);
    }
}

void CLumigroveView::OnUpdateCaptionsFromMetadata(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!GetSelectedRows().empty());
}

CDocumentHistory& CLumigroveView::History()
{
    return CDocumentHistory::Of(*GetDocument());
}

void CLumigroveView::ConnectHistory()
{
    CLumigroveDoc* pDoc = GetDocument();
    if (!pDoc || m_pHistory == &CDocumentHistory::Of(*pDoc))
        return;
    m_pHistory = &CDocumentHistory::Of(*pDoc);
    // The active view's selection lands on what a step touched.
    connect(m_pHistory, &CDocumentHistory::StepApplied, this, [this](const std::vector<int>& rows) {
        if (!m_bApplyingStep)
            return;
        SetSelectedRows(rows);
        ShowSelectedCaption();
        ReloadPreview();
    });
}

void CLumigroveView::OnUpdateAddImageFiles(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(true);
}

void CLumigroveView::InsertPictures(int before, const std::vector<std::string>& dropped, const QString& text)
{
    // Dropped and pasted files go by the rule Add Pictures keeps:
    // thumbnails and slide pages beside their pictures are left out.
    const PictureChoice choice = ChoosePictures(dropped);
    std::vector<std::unique_ptr<CPictureInfo>> records;
    for (const std::string& path : choice.pictures) {
        records.push_back(std::make_unique<CPictureInfo>());
        records.back()->m_strFileName = path;
    }
    const QString add = records.size() == 1 ? QStringLiteral("Add Picture") : QStringLiteral("Add Pictures");
    InsertRecords(before, std::move(records), text.isEmpty() ? add : text);
    // After the new selection's path, which it would hide otherwise.
    if (!choice.skipped.empty())
        GetUiServices().StatusMessage(SkippedSummary(choice));
}

void CLumigroveView::InsertRecords(int before, std::vector<std::unique_ptr<CPictureInfo>> records, const QString& text)
{
    CLumigroveDoc* pDoc = GetDocument();
    if (!pDoc || records.empty())
        return;
    before = std::clamp(before, 0, pDoc->GetPictureCount());
    std::vector<int> rows;
    for (std::size_t k = 0; k < records.size(); ++k)
        rows.push_back(before + static_cast<int>(k));
    History().Insert(before, std::move(records), text);
    SetSelectedRows(rows);
    ShowSelectedCaption();
    ShowSelectedPath();
    ReloadPreview();
}

void CLumigroveView::OnRemoveImageFile()
{
    RemoveSelected({});
}

void CLumigroveView::RemoveSelected(const QString& text)
{
    const std::vector<int> rows = GetSelectedRows();
    CLumigroveDoc* pDoc = GetDocument();
    if (rows.empty() || !pDoc)
        return;
    History().Remove(rows, text);
    // The entry that took the first removed one's place, so a second
    // Delete goes on from there.
    SetCurSel(std::min(rows.front(), m_pListModel->rowCount() - 1));
    ShowSelectedCaption();
    ShowSelectedPath();
    ReloadPreview();
}

void CLumigroveView::OnUpdateRemoveImageFile(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!GetSelectedRows().empty());
}

void CLumigroveView::OnMoveImageFileUp()
{
    const std::vector<int> rows = GetSelectedRows();
    CLumigroveDoc* pDoc = GetDocument();
    if (rows.empty() || rows.front() <= 0 || !pDoc)
        return;
    // Each selected entry changes places with the one above it; the
    // selection travels with the pictures.
    std::vector<std::pair<int, int>> moves;
    for (int row : rows)
        moves.emplace_back(row, row - 1);
    History().Move(moves, QStringLiteral("Move Up"));
}

void CLumigroveView::OnUpdateMoveImageFileUp(CCmdUI* pCmdUI)
{
    const std::vector<int> rows = GetSelectedRows();
    pCmdUI->Enable(!rows.empty() && rows.front() > 0);
}

void CLumigroveView::OnMoveImageFileDown()
{
    const std::vector<int> rows = GetSelectedRows();
    CLumigroveDoc* pDoc = GetDocument();
    if (rows.empty() || rows.back() >= m_pListModel->rowCount() - 1 || !pDoc)
        return;
    std::vector<std::pair<int, int>> moves;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        moves.emplace_back(*it, *it + 1);
    History().Move(moves, QStringLiteral("Move Down"));
}

void CLumigroveView::OnUpdateMoveImageFileDown(CCmdUI* pCmdUI)
{
    const std::vector<int> rows = GetSelectedRows();
    pCmdUI->Enable(!rows.empty() && rows.back() < m_pListModel->rowCount() - 1);
}

void CLumigroveView::MoveSelectedTo(int before)
{
    const std::vector<int> rows = GetSelectedRows();
    CLumigroveDoc* pDoc = GetDocument();
    if (rows.empty() || !pDoc)
        return;
    before = std::clamp(before, 0, pDoc->GetPictureCount());
    // The entries above the drop point are taken from the back of that
    // group, each to just above the point; those below, from the front.
    std::vector<std::pair<int, int>> moves;
    int target = before;
    const auto split = std::lower_bound(rows.begin(), rows.end(), before);
    for (auto it = std::make_reverse_iterator(split); it != rows.rend(); ++it)
        moves.emplace_back(*it, --target);
    target = before;
    for (auto it = split; it != rows.end(); ++it)
        moves.emplace_back(*it, target++);
    // A move onto its own place changes nothing and is left out.
    moves.erase(std::remove_if(moves.begin(), moves.end(), [](const auto& m) { return m.first == m.second; }), moves.end());
    History().Move(moves, rows.size() == 1 ? QStringLiteral("Move Picture") : QStringLiteral("Move Pictures"));
}

void CLumigroveView::OnSortAscending()
{
    if (GetDocument())
        History().Sort(true);
}

void CLumigroveView::OnSortDescending()
{
    if (GetDocument())
        History().Sort(false);
}

void CLumigroveView::OnSortNatural()
{
    if (GetDocument())
        History().Sort(QStringLiteral("Sort by Name as Numbers Count"),
                       [](CLumigroveDoc& doc) { return doc.SortPicturesNaturally(true); });
}

void CLumigroveView::OnSortByDate()
{
    CLumigroveDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    // The dates are read first, off the window thread, and the step made
    // of what they say: undo and redo never read the files again.
    const std::optional<std::vector<PhotoMetadata>> metadata = ReadMetadataWithProgress(pDoc->GetPaths().pictures);
    if (!metadata)
        return;
    History().Sort(QStringLiteral("Sort by Date Taken"), [taken = TakenInstants(*metadata)](CLumigroveDoc& doc) {
        return doc.SortPicturesByDate(taken, true);
    });
}

void CLumigroveView::OnUpdateSort(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pListModel->rowCount() > 1);
}

void CLumigroveView::OnEditFileInformation()
{
    CLumigroveDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    // The dialog's OK is one step, however many fields it changed.
    const CLumigroveDoc::PageFields before = pDoc->GetPageFields();
    EditFileInformation(*pDoc, window());
    History().SetPageFields(before, pDoc->GetPageFields());
}

void CLumigroveView::OnChangePath()
{
    CLumigroveDoc* pDoc = GetDocument();
    std::string original;
    std::string replacement;
    if (pDoc && AskChangePath(*pDoc, original, replacement))
        History().ChangePath(original, replacement);
}

void CLumigroveView::OnUpdateChangePath(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(GetDocument() != nullptr);
}

QLineEdit* CLumigroveView::TypingField() const
{
    // The field's own keys never reach the commands (it takes them first);
    // the menu items and buttons, which leave the focus where it is, act on
    // its text while it has the focus, as the keys would.
    return m_wndCaption->hasFocus() ? m_wndCaption : nullptr;
}

bool CLumigroveView::CopySelected()
{
    const std::vector<int> rows = GetSelectedRows();
    const CLumigroveDoc* pDoc = GetDocument();
    if (rows.empty() || !pDoc)
        return false;
    std::vector<ClipboardPicture> pictures;
    for (int row : rows)
        pictures.push_back({ pDoc->GetPictureFileName(row), pDoc->GetPictureCaption(row) });
    QGuiApplication::clipboard()->setMimeData(MakePicturesMimeData(pictures));
    return true;
}

void CLumigroveView::OnEditCut()
{
    if (QLineEdit* pField = TypingField()) {
        pField->cut();
        return;
    }
    const std::size_t count = GetSelectedRows().size();
    if (CopySelected())
        RemoveSelected(count == 1 ? QStringLiteral("Cut Picture") : QStringLiteral("Cut Pictures"));
}

void CLumigroveView::OnEditCopy()
{
    if (QLineEdit* pField = TypingField())
        pField->copy();
    else
        CopySelected();
}

void CLumigroveView::OnUpdateEditCopy(CCmdUI* pCmdUI)
{
    if (const QLineEdit* pField = TypingField())
        pCmdUI->Enable(pField->hasSelectedText());
    else
        pCmdUI->Enable(GetDocument() && !GetSelectedRows().empty());
}

void CLumigroveView::OnEditPaste()
{
    if (QLineEdit* pField = TypingField()) {
        pField->paste();
        return;
    }
    const CLumigroveDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    // Before the first selected entry, or at the end.
    const std::vector<int> selected = GetSelectedRows();
    const int before = selected.empty() ? pDoc->GetPictureCount() : selected.front();
    PastedPictures pasted = ReadPicturesMimeData(QGuiApplication::clipboard()->mimeData());
    const auto stepName = [](std::size_t n) { return n == 1 ? QStringLiteral("Paste Picture") : QStringLiteral("Paste Pictures"); };
    if (!pasted.bOwn) {
        // Files from another program: its pictures, as a drop would add them.
        std::vector<std::string> files;
        for (const ClipboardPicture& picture : pasted.pictures)
            if (IsPictureFile(FromBytes(picture.path)))
                files.push_back(picture.path);
        InsertPictures(before, files, stepName(files.size()));
        return;
    }
    // The program's own pictures come back as they were copied, captions
    // and all, whether or not their files are still there.
    std::vector<std::unique_ptr<CPictureInfo>> records;
    for (ClipboardPicture& picture : pasted.pictures) {
        records.push_back(std::make_unique<CPictureInfo>());
        records.back()->m_strFileName = std::move(picture.path);
        records.back()->m_strCaption = std::move(picture.caption);
    }
    const QString text = stepName(records.size());
    InsertRecords(before, std::move(records), text);
}

void CLumigroveView::OnUpdateEditPaste(CCmdUI* pCmdUI)
{
    const QMimeData* pMime = QGuiApplication::clipboard()->mimeData();
    if (TypingField())
        pCmdUI->Enable(pMime && pMime->hasText());
    else
        pCmdUI->Enable(GetDocument() && MayHoldPictures(pMime));
}

void CLumigroveView::OnEditUndo()
{
    if (!GetDocument())
        return;
    m_bApplyingStep = true;
    History().Stack().undo();
    m_bApplyingStep = false;
}

void CLumigroveView::OnUpdateEditUndo(CCmdUI* pCmdUI)
{
    // The menu says what would be undone.
    QUndoStack* pStack = GetDocument() ? &History().Stack() : nullptr;
    const bool bEnable = pStack && pStack->canUndo();
    pCmdUI->Enable(bEnable);
    if (bEnable)
        pCmdUI->SetText(("&Undo " + pStack->undoText()).toStdString());
}

void CLumigroveView::OnEditRedo()
{
    if (!GetDocument())
        return;
    m_bApplyingStep = true;
    History().Stack().redo();
    m_bApplyingStep = false;
}

void CLumigroveView::OnUpdateEditRedo(CCmdUI* pCmdUI)
{
    QUndoStack* pStack = GetDocument() ? &History().Stack() : nullptr;
    const bool bEnable = pStack && pStack->canRedo();
    pCmdUI->Enable(bEnable);
    if (bEnable)
        pCmdUI->SetText(("&Redo " + pStack->redoText()).toStdString());
}

void CLumigroveView::OnUpdateEditFileInformation(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(true);
}

void CLumigroveView::OnProduceHtml()
{
    if (CLumigroveDoc* pDoc = GetDocument())
        PublishWithMessages(*pDoc, [this] { OnEditFileInformation(); });
}

void CLumigroveView::OnUpdateProduceHtml(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(GetDocument() != nullptr);
}

void CLumigroveView::OnMakeThumbnails()
{
    if (const CLumigroveDoc* pDoc = GetDocument())
        MakeThumbnailsWithMessages(*pDoc);
}

void CLumigroveView::OnUpdateMakeThumbnails(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(GetDocument() != nullptr);
}

void CLumigroveView::OnViewPublishedGallery()
{
    if (const CLumigroveDoc* pDoc = GetDocument())
        ViewPublishedGallery(*pDoc);
}

void CLumigroveView::OnUpdateViewPublishedGallery(CCmdUI* pCmdUI)
{
    const CLumigroveDoc* pDoc = GetDocument();
    pCmdUI->Enable(pDoc && pDoc->HasPublishedGallery());
}

void CLumigroveView::OnExportSite()
{
    if (const CLumigroveDoc* pDoc = GetDocument())
        ExportSiteWithMessages(*pDoc, window(), [this] { OnEditFileInformation(); });
}

void CLumigroveView::OnUpdateExportSite(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(GetDocument() != nullptr);
}

// --- the form's notifications

void CLumigroveView::OnSelchangeFileList()
{
    if (GetDocument())
        History().EndTyping();
    ReloadPreview();
    ShowSelectedCaption();
    ShowSelectedPath();
}

void CLumigroveView::OnActivateView()
{
    ShowSelectedPath();
}

void CLumigroveView::ShowSelectedPath()
{
    // The whole path of the picture in hand, which the list shortens. The
    // status bar speaks for the active window only: another window's
    // selection, moved by an edit made here, leaves it alone.
    if (!IsActiveView())
        return;
    const int i = GetCurSel();
    CLumigroveDoc* pDoc = GetDocument();
    auto* pMain = qobject_cast<QMainWindow*>(window());
    QStatusBar* pBar = pMain ? pMain->findChild<QStatusBar*>() : nullptr;
    if (!pBar)
        return;
    // The path shown is remembered on the bar, so that with nothing selected
    // a path left by any window goes, and other messages stay.
    static const char* const kShownPath = "lgShownPath";
    if (pDoc && i >= 0 && i < pDoc->GetPictureCount()) {
        const QString path = FromBytes(pDoc->GetPictureFileName(i));
        pBar->showMessage(path);
        pBar->setProperty(kShownPath, path);
    } else if (pBar->currentMessage() == pBar->property(kShownPath).toString()) {
        pBar->clearMessage();
    }
}

void CLumigroveView::ShowSelectedCaption()
{
    // With nothing selected there is nothing to caption: the field is empty
    // and takes no typing.
    const int i = GetCurSel();
    CLumigroveDoc* pDoc = GetDocument();
    const bool bSelected = i >= 0 && pDoc && i < pDoc->GetPictureCount();
    m_strCaptionText = bSelected ? pDoc->GetPictureCaption(i) : std::string();
    const QSignalBlocker blocker(m_wndCaption);
    m_wndCaption->setText(FromBytes(m_strCaptionText));
    m_wndCaption->setEnabled(bSelected);
}

void CLumigroveView::OnCaptionChange()
{
    // Only text the user typed since the field was last filled from the
    // document is an edit: a field that merely shows an older caption
    // writes nothing.
    if (!m_wndCaption->isModified())
        return;
    m_strCaptionText = m_wndCaption->text().toStdString();
    const int i = GetCurSel();
    CLumigroveDoc* pDoc = GetDocument();
    if (i < 0 || !pDoc || i >= pDoc->GetPictureCount())
        return;
    // Leaving the field without a change is no edit.
    if (pDoc->GetPictureCaption(i) == m_strCaptionText)
        return;
    History().SetCaption(i, m_strCaptionText);
}

bool CLumigroveView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_wndCaption && event->type() == QEvent::FocusOut) {
        OnCaptionChange();
        // Typing after the field comes back is a step of its own.
        if (GetDocument())
            History().EndTyping();
    }
    if (watched == m_wndPicture && event->type() == QEvent::Resize && (m_pPicture || m_bDecoding))
        ReloadPreview();
    return CFormView::eventFilter(watched, event);
}

// --- the preview

void CLumigroveView::ReloadPreview()
{
    // A picture of another file goes at once; the same file stays shown
    // until its new decode arrives, so a resize or an edit does not flicker.
    CLumigroveDoc* pDoc = GetDocument();
    const int i = GetCurSel();
    const QString wanted = i >= 0 && pDoc && i < pDoc->GetPictureCount() ? FromBytes(pDoc->GetPictureFileName(i)) : QString();
    if (m_pPicture && (wanted.isEmpty() || !m_pArrived || m_pArrived->path != wanted))
        m_pPicture.reset();
    m_strPreviewError.clear();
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
    const int i = GetCurSel();
    CLumigroveDoc* pDoc = GetDocument();
    if (i >= 0 && pDoc && i < pDoc->GetPictureCount()) {
        StartDecode(FromBytes(pDoc->GetPictureFileName(i)), PreviewPixels());
    } else {
        m_pGeneration->fetch_add(1);
        m_bDecoding = false;
        m_pPicture.reset();
        m_pArrived.reset();
    }
    m_wndPicture->update();
}

void CLumigroveView::StartDecode(const QString& path, QSize pixels)
{
    const int generation = m_pGeneration->fetch_add(1) + 1;
    m_bDecoding = true;
    ++m_nDecodes;
    QPointer<CLumigroveView> self(this);
    std::shared_ptr<std::atomic<int>> latest = m_pGeneration;
    m_decoder.start([self, latest, generation, path, pixels] {
        // A newer request makes this one pointless.
        if (latest->load() != generation)
            return;
        auto result = std::make_shared<Decoded>();
        result->generation = generation;
        result->path = path;
        result->picture = CPreviewPicture::Load(path, pixels, &result->error);
        QMetaObject::invokeMethod(
            qApp, [self, result] {
                if (self)
                    self->OnDecoded(result->generation, result);
            },
            Qt::QueuedConnection);
    });
}

void CLumigroveView::OnDecoded(int generation, std::shared_ptr<Decoded> result)
{
    if (generation != m_pGeneration->load())
        return;
    m_bDecoding = false;
    m_pPicture = std::move(result->picture);
    m_strPreviewError = m_pPicture ? QString() : result->error;
    m_pArrived = std::move(result);
    m_wndPicture->update();
}

void CLumigroveView::WaitForDecode()
{
    LoadPendingPreview();
    while (m_bDecoding) {
        m_decoder.waitForDone(50);
        QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    }
}

const CPreviewPicture* CLumigroveView::Picture()
{
    WaitForDecode();
    return m_pPicture.get();
}

QString CLumigroveView::PreviewError()
{
    WaitForDecode();
    return m_strPreviewError;
}

QString CLumigroveView::PreviewNotice() const
{
    // With a picture selected that cannot be shown, the notice says which and why.
    if (!m_strPreviewError.isEmpty() && m_pArrived)
        return QStringLiteral("Cannot show %1: %2").arg(QFileInfo(m_pArrived->path).fileName(), m_strPreviewError);
    return QStringLiteral("No Picture Selected");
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
    // While a decode is on its way the frame stays blank rather than
    // flashing the notice.
    if (m_bDecoding || m_bReloadPending)
        return;
    // No picture: the red notice on its black band, in the system font, 10
    // pixels in from the frame's inner corner.
    const QString text = QStringLiteral(" %1 ").arg(PreviewNotice());
    const QRect inner = m_wndPicture->contentsRect();
    painter.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    const QFontMetrics metrics(painter.font());
    const int width = std::min(metrics.horizontalAdvance(text), inner.width() - 20);
    const QRect band(inner.left() + 10, inner.top() + 10, std::max(width, 0), metrics.height());
    painter.fillRect(band, Qt::black);
    painter.setPen(QColor(255, 0, 0));
    painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(text, Qt::ElideMiddle, band.width()));
}
