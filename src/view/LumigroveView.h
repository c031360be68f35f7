#pragma once

#include "FormView.h"

#include <string>
#include <string_view>

class CLumigroveDoc;
class QFrame;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPainter;

// Control numbers of the form.
enum : int {
    IDD_LUMIGROVE_FORM = 101,
    IDC_FILE_LIST = 1000,
    IDC_CAPTION = 1004,
    IDC_PICTURE = 1006,
};

// The form of a document window: the picture list, the caption of the
// selected picture and its preview.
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

    // Paints the preview frame.
    void OnDraw(QPainter& painter);

    QListWidget* FileList() const { return m_wndFileList; }
    QLineEdit* CaptionField() const { return m_wndCaption; }
    QFrame* PictureFrame() const { return m_wndPicture; }

private:
    void RebuildList();

    QFrame* m_wndPicture;
    QListWidget* m_wndFileList;
    QLineEdit* m_wndCaption;
    std::string m_strCaptionText;
};
