#pragma once

#include "framework/qt/FormView.h"
#include "doc/UpdateHint.h"

#include <QThreadPool>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CDocumentHistory;
class CLumigroveDoc;
class CPictureInfo;
class CPreviewPicture;
class QFrame;
class QLineEdit;
class CPictureListDelegate;
class CPictureListModel;
class QAbstractItemDelegate;
class QListView;
class QPainter;
class QSplitter;

// The commands the view handles.
enum : unsigned {
    ID_ADD_IMAGE_FILES = 32771,
    ID_REMOVE_IMAGE_FILE = 32772,
    ID_MOVE_IMAGE_FILE_UP = 32773,
    ID_MOVE_IMAGE_FILE_DOWN = 32774,
    ID_EDIT_FILE_INFO = 32775,
    ID_SORT_ASCENDING = 32778,
    ID_SORT_DESCENDING = 32779,
    ID_FILE_EXPORT_SITE = 32783,
    ID_VIEW_COMPACT_LIST = 32784,
    ID_SORT_BY_DATE = 32785,
    ID_SORT_NATURAL = 32786,
    ID_CAPTIONS_FROM_METADATA = 32787,
};

// The form of a document window: the picture list, the caption of the
// selected picture and its preview, and the commands that edit the list.
class CLumigroveView : public CFormView
{
    Q_OBJECT

public:
    CLumigroveView();
    ~CLumigroveView() override;

    CLumigroveDoc* GetDocument() const;

    void OnInitialUpdate() override;
    void OnActivateView() override;
    void OnUpdate(CView* pSender, long lHint, CObject* pHint) override;

    // The list text for an image path: the path itself up to 55 bytes,
    // otherwise "..." and its last 50 bytes (fewer when that would split a
    // character), cut back to the first separator inside them.
    static std::string MakeEntryText(std::string_view path, char separator);
    static std::string MakeEntryText(std::string_view path);

    // Asks for the selected entry's picture to be decoded again. Requests
    // made during one user action are served by one decode, made off the
    // window thread so that keys and painting never wait for a large file.
    void ReloadPreview();
    // Paints the preview frame: the kept picture, or the notice.
    void OnDraw(QPainter& painter);

    // --- commands
    void OnAddImageFiles();
    void OnUpdateAddImageFiles(CCmdUI* pCmdUI);
    void OnRemoveImageFile();
    void OnUpdateRemoveImageFile(CCmdUI* pCmdUI);
    void OnMoveImageFileUp();
    void OnUpdateMoveImageFileUp(CCmdUI* pCmdUI);
    void OnMoveImageFileDown();
    void OnUpdateMoveImageFileDown(CCmdUI* pCmdUI);
    void OnSortAscending();
    void OnSortDescending();
    void OnSortByDate();
    void OnSortNatural();
    void OnCaptionsFromMetadata();
    void OnUpdateCaptionsFromMetadata(CCmdUI* pCmdUI);
    void OnUpdateSort(CCmdUI* pCmdUI);
    void OnEditFileInformation();
    void OnUpdateEditFileInformation(CCmdUI* pCmdUI);
    // Undo and Redo of the document's history; Change Path as a step of it.
    void OnEditUndo();
    void OnUpdateEditUndo(CCmdUI* pCmdUI);
    void OnEditRedo();
    void OnUpdateEditRedo(CCmdUI* pCmdUI);
    void OnChangePath();
    void OnUpdateChangePath(CCmdUI* pCmdUI);
    // Cut, Copy and Paste of the selected pictures with their captions;
    // while the caption field has the focus, of its text.
    void OnEditCut();
    void OnEditCopy();
    void OnUpdateEditCopy(CCmdUI* pCmdUI);
    void OnEditPaste();
    void OnUpdateEditPaste(CCmdUI* pCmdUI);
    // Publishing, once the required page fields are filled in; its
    // thumbnails and the published gallery.
    void OnProduceHtml();
    void OnUpdateProduceHtml(CCmdUI* pCmdUI);
    void OnMakeThumbnails();
    void OnUpdateMakeThumbnails(CCmdUI* pCmdUI);
    void OnViewPublishedGallery();
    void OnUpdateViewPublishedGallery(CCmdUI* pCmdUI);
    // The gallery as one folder for any web server.
    void OnExportSite();
    void OnUpdateExportSite(CCmdUI* pCmdUI);
    // The list as thumbnails with captions (the default) or as written
    // paths; the choice is the program's, for every window, and remembered.
    void OnViewCompactList();
    void OnUpdateViewCompactList(CCmdUI* pCmdUI);
    void SetCompactList(bool bCompact);
    bool IsCompactList() const { return m_bCompactList; }

    // Adds pictures before entry `before` (the count appends), as one drop
    // or one add does, leaving out what Add Pictures leaves out (thumbnails
    // and slide pages beside their pictures); the new entries become the
    // selection. text names the step when it is not an add (a paste).
    void InsertPictures(int before, const std::vector<std::string>& paths, const QString& text = {});
    // Moves the selected entries, in their order, to stand before entry
    // `before` of the list as it is now; they stay selected.
    void MoveSelectedTo(int before);
    // Whether a file is a picture the program can show (read from its header).
    static bool IsPictureFile(const QString& path);

    // --- notifications of the form's controls
    void OnSelchangeFileList();
    void OnCaptionChange();

    // The current entry when it is selected, or -1.
    int GetCurSel() const;
    // Selects one entry (-1: none) without telling the view, as the list
    // does when the program selects.
    void SetCurSel(int index);
    // Every selected entry, in list order.
    std::vector<int> GetSelectedRows() const;
    // Selects these entries (the first becomes current) without telling the view.
    void SetSelectedRows(const std::vector<int>& rows);

    QListView* FileList() const { return m_wndFileList; }
    CPictureListModel* ListModel() const { return m_pListModel; }
    QLineEdit* CaptionField() const { return m_wndCaption; }
    QFrame* PictureFrame() const { return m_wndPicture; }
    QSplitter* Splitter() const { return m_wndSplitter; }
    // The picture the preview holds now (waiting for a decode in flight).
    const CPreviewPicture* Picture();
    // Why the selected picture cannot be shown; empty when it can, or while
    // nothing is selected.
    QString PreviewError();
    // The notice the frame shows when it holds no picture.
    QString PreviewNotice() const;
    // How many times a picture file was decoded, for the coalescing checks.
    int PreviewDecodeCount() const { return m_nDecodes; }

protected:
    std::span<const CommandEntry> GetCommandTable() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Decoded;

    CDocumentHistory& History();
    void InsertRecords(int before, std::vector<std::unique_ptr<CPictureInfo>> records, const QString& text);
    void RemoveSelected(const QString& text);
    bool CopySelected();
    QLineEdit* TypingField() const;
    void ConnectHistory();
    void FollowList(const ViewUpdate& update);
    void OnCaptionHint(const ViewUpdate& update);
    void ShowSelectedCaption();
    void ShowSelectedPath();
    void LoadPendingPreview();
    void StartDecode(const QString& path, QSize pixels);
    void OnDecoded(int generation, std::shared_ptr<Decoded> result);
    void WaitForDecode();
    QSize PreviewPixels() const;
    void RestoreSplitter();
    void SaveSplitter();

    QFrame* m_wndPicture;
    QListView* m_wndFileList;
    CPictureListModel* m_pListModel;
    CPictureListDelegate* m_pThumbnailDelegate;
    QAbstractItemDelegate* m_pPlainDelegate;
    bool m_bCompactList = false;
    QLineEdit* m_wndCaption;
    QSplitter* m_wndSplitter = nullptr;
    std::string m_strCaptionText;
    std::unique_ptr<CPreviewPicture> m_pPicture;
    QString m_strPreviewError;
    bool m_bReloadPending = false;
    bool m_bDecoding = false;
    bool m_bListKeysAdded = false;
    CDocumentHistory* m_pHistory = nullptr;
    // True while this view undoes or redoes: its selection follows the step.
    bool m_bApplyingStep = false;
    int m_nDecodes = 0;
    // The newest decode asked for; older results are dropped when they
    // arrive, and a request still queued when a newer one comes is skipped.
    std::shared_ptr<std::atomic<int>> m_pGeneration;
    std::shared_ptr<Decoded> m_pArrived;
    QThreadPool m_decoder;
};
