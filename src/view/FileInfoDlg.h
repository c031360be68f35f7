#pragma once

#include "framework/qt/Dialog.h"
#include "model/PageInfo.h"

#include <QString>

#include <array>
#include <string>

class CLumigroveDoc;
class QPlainTextEdit;

// The document's eight page fields in one dialog: the output files, the
// style sheet, the three navigation icons, the title and the introduction,
// each path with a "..." button that picks it with a file dialog, and a
// button that writes the starter style into a folder and fills the empty
// path fields with it.
class CFileInfoDlg : public CDialog, public PageFieldValues
{
    Q_OBJECT

public:
    explicit CFileInfoDlg(QWidget* pParent = nullptr);
    ~CFileInfoDlg() override;

    // Shows the members in the controls, then runs the dialog: IDOK after
    // OK (the members hold the controls' texts), IDCANCEL otherwise.
    int DoModal() override;

    // true moves the texts of all eight controls into the members, false
    // the members into the controls. A text the user left as it was shown
    // gives back the member's bytes unchanged.
    void UpdateData(bool bSaveAndValidate);

    // The fields it edits are the members of PageFieldValues; the
    // introduction's line breaks are CR LF.

protected:
    bool OnOK() override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

    void OnBrowseHtmlFile();
    void OnBrowseBigHtmlFile();
    void OnBrowseStyleSheet();
    void OnBrowseLeftIcon();
    void OnBrowseRightIcon();
    void OnBrowseHomeIcon();
    void OnStarterStyle();

private:
    // One edit control and the member it edits, with the member's bytes as
    // they were last shown and the text the control gave back for them.
    struct Exchange
    {
        QWidget* pControl;
        std::string CFileInfoDlg::*pMember;
        std::string shownBytes;
        QString shownText;
    };

    QLineEdit* AddPathEdit(int id, int x, int y, int cx, int cy);
    void AddBrowseButton(int id, int x, int y, void (CFileInfoDlg::*handler)());
    void Browse(std::string& member, bool bOpenFileDialog, const char* filter, unsigned flags, const char* defaultExtension);

    QPlainTextEdit* m_pIntroduction;
    std::array<Exchange, 8> m_exchange;
};

// Runs the dialog on the document's page fields; on OK hands them back
// through the document's setters, which mark it modified only on a change.
void EditFileInformation(CLumigroveDoc& doc, QWidget* pParent);
