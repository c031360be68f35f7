#pragma once

#include "FormView.h"

#include <memory>
#include <string>
#include <string_view>

class CLumigroveDoc;
class CPreviewPicture;
class QFrame;
class QLineEdit;
class QListWidget;
class QPainter;

// The commands the view handles.
enum : unsigned {
    ID_ADD_IMAGE_FILES = 32771,
    ID_REMOVE_IMAGE_FILE = 32772,
    ID_MOVE_IMAGE_FILE_UP = 32773,
    ID_MOVE_IMAGE_FILE_DOWN = 32774,
    ID_EDIT_FILE_INFO = 32775,
    ID_SORT_ASCENDING = 32778,
    ID_SORT_DESCENDING = 32779,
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
    void OnUpdate(CView* pSender, long lHint, CObject* pHint) override;

    // The list text for an image path: the path itself up to 55 bytes,
    // otherwise "..." and its last 50 bytes, cut back to the first
    // separator inside them.
    static std::string MakeEntryText(std::string_view path, char separator);
    static std::string MakeEntryText(std::string_view path);

    // Asks for the selected entry's picture to be decoded again. Requests
    // made during one user action are served by one decode, before the
    // frame is next painted.
    void ReloadPreview();
    // Paints the preview frame: the kept picture, or the no-picture notice.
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
    void OnUpdateSort(CCmdUI* pCmdUI);
    void OnEditFileInformation();
    void OnUpdateEditFileInformation(CCmdUI* pCmdUI);

    // --- notifications of the form's controls
    void OnSelchangeFileList();
    void OnCaptionChange();

    // The selected entry, or -1.
    int GetCurSel() const;
    // Selects an entry (-1: none) without telling the view, as the list
    // does when the program selects.
    void SetCurSel(int index);

    QListWidget* FileList() const { return m_wndFileList; }
    QLineEdit* CaptionField() const { return m_wndCaption; }
    QFrame* PictureFrame() const { return m_wndPicture; }
    // The picture the preview holds now (decoding a pending request first).
    const CPreviewPicture* Picture();
    // How many times a picture file was decoded, for the coalescing checks.
    int PreviewDecodeCount() const { return m_nDecodes; }

protected:
    std::span<const CommandEntry> GetCommandTable() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RebuildList();
    void ApplyListEdit(const CObject* pHint);
    void LoadPendingPreview();
    QSize PreviewPixels() const;

    QFrame* m_wndPicture;
    QListWidget* m_wndFileList;
    QLineEdit* m_wndCaption;
    std::string m_strCaptionText;
    std::unique_ptr<CPreviewPicture> m_pPicture;
    bool m_bReloadPending = false;
    // True while this view makes a list edit it has already applied itself.
    bool m_bEditingList = false;
    int m_nDecodes = 0;
};
