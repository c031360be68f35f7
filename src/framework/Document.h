#pragma once

#include "CmdTarget.h"
#include "Object.h"

#include <string>
#include <vector>

class CArchive;
class CDocTemplate;
class CDocument;

// A view of a document: told synchronously of every change through OnUpdate.
class CView
{
public:
    virtual ~CView() = default;
    virtual void OnUpdate(CView* pSender, long lHint, CObject* pHint) = 0;
};

// The document base: path, title, modified flag, the views, and open and
// save with the user told of any failure once.
class CDocument : public CObject, public CCmdTarget
{
public:
    CDocument() = default;
    ~CDocument() override = default;

    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    const std::string& GetPathName() const { return m_strPathName; }
    // Sets the path and takes the title from its file name.
    void SetPathName(const std::string& path);
    const std::string& GetTitle() const { return m_strTitle; }
    void SetTitle(const std::string& title) { m_strTitle = title; }

    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool bModified = true) { m_bModified = bModified; }

    void AddView(CView* pView);
    void RemoveView(CView* pView);
    const std::vector<CView*>& GetViews() const { return m_viewList; }
    // Every view but the sender runs OnUpdate before this returns.
    void UpdateAllViews(CView* pSender, long lHint = 0, CObject* pHint = nullptr);

    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    void SetDocTemplate(CDocTemplate* pTemplate) { m_pDocTemplate = pTemplate; }

    bool OnCmdMsg(unsigned nID, CCmdUI* pCmdUI) override;

    // File > Save, Save As and Close.
    void OnFileSave();
    void OnFileSaveAs();
    void OnFileClose();

    // Asks "Save changes to ...?" when modified. False when the user
    // cancelled or the save failed: whatever was closing must stop.
    virtual bool SaveModified();
    // Saves to the document's path, or asks for one when it has none.
    bool DoFileSave();
    // Saves to path; an empty path asks for a name first. With bReplace the
    // document takes the new name.
    bool DoSave(const std::string& path, bool bReplace = true);
    // Closes every window of the document and destroys it.
    virtual void OnCloseDocument();

    virtual bool OnNewDocument();
    virtual void DeleteContents() {}

    // Reads the file into this (freshly created) document. On failure the
    // user is told once and false is returned; the caller discards the
    // document. A file of zero bytes opens empty.
    virtual bool OnOpenDocument(const std::string& path);

    // Writes the document to a temporary file beside path, flushes it and
    // renames it over path, so the old file survives any failure. On failure
    // the user is told once, the modified flag stays, and false is returned.
    virtual bool OnSaveDocument(const std::string& path);

    // The messages a failed open or save shows, for callers that report
    // elsewhere (and for tests).
    static std::string OpenFailureMessage(const std::exception_ptr& error, const std::string& path);
    static std::string SaveFailureMessage(const std::exception_ptr& error, const std::string& path);

private:
    std::string m_strPathName;
    std::string m_strTitle;
    bool m_bModified = false;
    std::vector<CView*> m_viewList;
    CDocTemplate* m_pDocTemplate = nullptr;
};
