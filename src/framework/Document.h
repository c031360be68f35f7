#pragma once

#include "framework/CmdTarget.h"
#include "framework/File.h"
#include "framework/FileLock.h"
#include "framework/Object.h"

#include <optional>
#include <functional>
#include <memory>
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
    void SetModifiedFlag(bool bModified = true)
    {
        m_bModified = bModified;
        if (m_modifiedListener)
            m_modifiedListener(bModified);
    }
    // Told of every SetModifiedFlag, so a history of edits can learn that
    // the document was saved.
    void SetModifiedListener(std::function<void(bool)> listener) { m_modifiedListener = std::move(listener); }

    // Something a front end keeps with the document for as long as the
    // document lives (the desktop keeps its undo history here).
    class CAttachment
    {
    public:
        virtual ~CAttachment() = default;
    };
    CAttachment* GetAttachment() const { return m_pAttachment.get(); }
    void SetAttachment(std::unique_ptr<CAttachment> pAttachment) { m_pAttachment = std::move(pAttachment); }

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
    // The file name Save As proposes for an untitled document, without its
    // extension: by default the document's title.
    virtual std::string ProposedFileName() const { return m_strTitle; }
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
    // document. A file of zero bytes opens empty. Only a regular file is a
    // document. Remembers which version of the file it read.
    virtual bool OnOpenDocument(const std::string& path);

    // Writes the document to a temporary file beside the file path names
    // (through symbolic links, which stay links), flushes it and renames it
    // over that file, so the old file survives any failure. Holds the
    // document's lock while it saves (see LockForEditing), refuses a file
    // without write permission or one that is not a regular file, and asks
    // before saving over a version another program wrote since this one was
    // read or saved. On failure or No the user is told once, the modified
    // flag stays, and false is returned.
    virtual bool OnSaveDocument(const std::string& path);

    // Takes the lock on the document at path and holds it until released or
    // the document is destroyed, so that no other program of ours changes it
    // between this one reading it and saving it. noFile when there is no
    // file yet; throws CFileException when path cannot be opened.
    CFileLock::Result LockForEditing(const std::string& path,
                                     std::chrono::milliseconds timeout = CFileLock::DefaultTimeout());
    void ReleaseLock() { m_lock.Release(); }
    // "%1 is being changed by another program..."
    static std::string BusyMessage(const std::string& path);

    // The messages a failed open or save shows, for callers that report
    // elsewhere (and for tests).
    static std::string OpenFailureMessage(const std::exception_ptr& error, const std::string& path);
    static std::string SaveFailureMessage(const std::exception_ptr& error, const std::string& path);

private:
    std::string m_strPathName;
    std::string m_strTitle;
    bool m_bModified = false;
    std::function<void(bool)> m_modifiedListener;
    std::unique_ptr<CAttachment> m_pAttachment;
    CFileLock m_lock;
    // The version of the file last read or written, and the path it was read
    // or written by: another version there means another program wrote it.
    std::optional<FileIdentity> m_fileIdentity;
    std::string m_strIdentityPath;
    std::vector<CView*> m_viewList;
    CDocTemplate* m_pDocTemplate = nullptr;
};
