#pragma once

#include "framework/qt/Dialog.h"
#include "site/SiteExport.h"

#include <string>

class CLumigroveDoc;
class QCheckBox;
class QLabel;
class QSpinBox;

// Where File > Export Site puts the site and how it makes the pictures: the
// folder, the web copies' and thumbnails' sizes, whether the web copies keep
// the photos' metadata, and whether the originals go in instead.
struct ExportChoice
{
    std::string folder;
    ExportOptions options;
};

// The Export Site dialog. OK is offered only while a folder is named; with
// the originals chosen, the controls that only shape web copies are closed.
class CExportSiteDlg : public CDialog
{
    Q_OBJECT

public:
    explicit CExportSiteDlg(QWidget* pParent = nullptr);
    ~CExportSiteDlg() override;

    // Shows the members in the controls, then runs the dialog: IDOK after
    // OK (the members hold what the controls say), IDCANCEL otherwise.
    int DoModal() override;

    // true moves the controls into the members, false the members into the
    // controls.
    void UpdateData(bool bSaveAndValidate);

    // The folder typed as a full path: a leading "~" is the home folder, and
    // a relative path starts in m_strRelativeTo. Spaces at either end go.
    // Empty when only spaces were typed.
    std::string FolderFromText(const QString& text) const;

    // What the dialog edits. Of the options only the sizes, keepMetadata
    // and originals are shown; the others come back as they went in.
    ExportChoice m_choice;
    // Where a relative folder starts: the document's folder.
    std::string m_strRelativeTo;

    QLineEdit* FolderField() const { return m_pFolder; }
    QPushButton* BrowseButton() const { return m_pBrowse; }
    QSpinBox* WebSizeField() const { return m_pWebSize; }
    QSpinBox* ThumbnailSizeField() const { return m_pThumbSize; }
    QCheckBox* KeepMetadataBox() const { return m_pKeepMetadata; }
    QCheckBox* OriginalsBox() const { return m_pOriginals; }
    QPushButton* OkButton() const { return m_pOk; }

    // The largest size the spin boxes take, in pixels.
    static constexpr int kMaxSize = 10000;

protected:
    bool OnOK() override;

private:
    void OnBrowse();
    void UpdateControls();

    QLineEdit* m_pFolder;
    QPushButton* m_pBrowse;
    QLabel* m_pWebSizeLabel;
    QSpinBox* m_pWebSize;
    QLabel* m_pWebSizeNote;
    QSpinBox* m_pThumbSize;
    QCheckBox* m_pKeepMetadata;
    QCheckBox* m_pOriginals;
    QPushButton* m_pOk;
};

// What the document's last export was asked for, kept in the program's
// settings under the document's full path. A document never exported, and
// an untitled one, get the default options and a folder named after the
// document with "-site", beside it (in the home folder when untitled).
ExportChoice RememberedExport(const CLumigroveDoc& doc);
// Keeps choice for the document (nothing for an untitled one); only the
// most recently exported documents are kept.
void RememberExport(const CLumigroveDoc& doc, const ExportChoice& choice);

// Runs the dialog on the document's remembered choice; on OK remembers
// what it says and hands it back in choice. false when cancelled, having
// stored nothing.
bool AskExportSite(const CLumigroveDoc& doc, QWidget* pParent, ExportChoice& choice);
