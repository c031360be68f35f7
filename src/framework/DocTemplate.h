#pragma once

#include <memory>
#include <string>
#include <vector>

class CDocument;
struct CRuntimeClass;

// Binds one kind of document to its file type: the names and filters from
// the template string, and the documents of that kind that are open. The
// window side creates frames and views; this part holds no windows.
class CDocTemplate
{
public:
    // Fields of the template string, separated by line feeds.
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName,
    };

    CDocTemplate(std::string docString, const CRuntimeClass* pDocClass);
    virtual ~CDocTemplate();

    CDocTemplate(const CDocTemplate&) = delete;
    CDocTemplate& operator=(const CDocTemplate&) = delete;

    // False (and out empty) when the field is missing or empty.
    bool GetDocString(std::string& out, DocStringIndex index) const;
    // "Name (*.ext)|*.ext|All Files (*.*)|*.*||" for the open and save dialogs.
    std::string GetFileDialogFilter() const;
    // The extension without its dot, for Save As ("lgf").
    std::string GetDefaultExtension() const;

    // The next untitled name: the document name and a number that counts
    // every new document of this run ("Lgrove1", "Lgrove2", ...).
    std::string NextUntitledTitle() const;
    void BumpUntitledCount() { ++m_nUntitledCount; }

    // Makes a fresh, empty document of this kind, registered with this template.
    CDocument* CreateNewDocument();
    // Forgets and destroys a document (its windows are gone).
    void RemoveDocument(CDocument* pDocument);
    std::vector<CDocument*> GetDocuments() const;
    // The open document whose file is path (compared as full, normalised
    // paths), or null.
    CDocument* FindOpenDocument(const std::string& path) const;

    // Opens path in a new window, or makes a new untitled document when
    // path is empty. Null on failure (the user has been told).
    virtual CDocument* OpenDocumentFile(const std::string& path) = 0;
    // Closes every window of the document and destroys it.
    virtual void CloseDocument(CDocument& document) = 0;
    // Called after a document took a new file name.
    virtual void AddToRecentFileList(const std::string& /*path*/) {}

    // The path as one file is known by however it was reached (links
    // resolved), for telling whether two paths name the same document.
    static std::string NormalisedPath(const std::string& path);
    // The full path as the user named it: absolute, with "." and ".."
    // folded, links kept.
    static std::string FullPath(const std::string& path);

private:
    std::vector<std::string> m_fields;
    const CRuntimeClass* m_pDocClass;
    std::vector<std::unique_ptr<CDocument>> m_docList;
    int m_nUntitledCount = 0;
};
