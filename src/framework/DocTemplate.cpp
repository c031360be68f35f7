#include "framework/DocTemplate.h"

#include "framework/Paths.h"

#include "framework/Document.h"
#include "framework/Object.h"

#include <algorithm>
#include <filesystem>
#include <memory>

CDocTemplate::CDocTemplate(std::string docString, const CRuntimeClass* pDocClass)
    : m_pDocClass(pDocClass)
{
    // Empty fields are kept because DocStringIndex counts positions: "A\n\nB" gives "A", "" and
    // "B".
    std::string::size_type start = 0;
    for (;;) {
        const auto end = docString.find('\n', start);
        m_fields.push_back(docString.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

bool CDocTemplate::GetDocString(std::string& out, DocStringIndex index) const
{
    const auto i = static_cast<std::size_t>(index);
    out = i < m_fields.size() ? m_fields[i] : std::string();
    return !out.empty();
}

std::string CDocTemplate::GetFileDialogFilter() const
{
    std::string filter;
    std::string name;
    std::string ext;
    if (GetDocString(name, filterName) && GetDocString(ext, filterExt))
        filter = name + "|*" + ext + "|";
    return filter + "All Files (*.*)|*.*||";
}

std::string CDocTemplate::GetDefaultExtension() const
{
    std::string ext;
    GetDocString(ext, filterExt);
    if (!ext.empty() && ext.front() == '.')
        ext.erase(0, 1);
    return ext;
}

std::string CDocTemplate::NextUntitledTitle() const
{
    std::string name;
    GetDocString(name, docName);
    // The count is only read here, so the same title comes back until BumpUntitledCount is called.
    return name + std::to_string(m_nUntitledCount + 1);
}

// Defined here because destroying the list needs the complete CDocument, which the header only
// declares.
CDocTemplate::~CDocTemplate() = default;

CDocument* CDocTemplate::CreateNewDocument()
{
    std::unique_ptr<CObject> object = m_pDocClass->CreateObject();
    auto* pDocument = dynamic_cast<CDocument*>(object.get());
    // An object of another type is still owned by the smart pointer and is destroyed on return.
    if (!pDocument)
        return nullptr;
    object.release();
    pDocument->SetDocTemplate(this);
    m_docList.emplace_back(pDocument);
    return pDocument;
}

// Matches by address alone; a pointer not in the list changes nothing.
void CDocTemplate::RemoveDocument(CDocument* pDocument)
{
    const auto it = std::find_if(m_docList.begin(), m_docList.end(),
        [pDocument](const std::unique_ptr<CDocument>& p) { return p.get() == pDocument; });
    if (it != m_docList.end())
        m_docList.erase(it);
}

std::vector<CDocument*> CDocTemplate::GetDocuments() const
{
    // The caller gets its own list, so closing documents while walking it does not disturb the
    // walk.
    std::vector<CDocument*> documents;
    for (const auto& p : m_docList)
        documents.push_back(p.get());
    return documents;
}

std::string CDocTemplate::NormalisedPath(const std::string& path)
{
    std::error_code ec;
    std::filesystem::path full = std::filesystem::weakly_canonical(path, ec);
    // Falls back to folding the path as text, with links unresolved; if that fails too, the path
    // comes back as given.
    if (ec)
        full = std::filesystem::absolute(path, ec).lexically_normal();
    return ec ? path : full.string();
}

std::string CDocTemplate::FullPath(const std::string& path)
{
    return ::FullPath(path);
}

CDocument* CDocTemplate::FindOpenDocument(const std::string& path) const
{
    const std::string wanted = NormalisedPath(path);
    for (const auto& pDocument : m_docList) {
        // Untitled documents have no path and can't match.
        if (!pDocument->GetPathName().empty() && NormalisedPath(pDocument->GetPathName()) == wanted)
            return pDocument.get();
    }
    return nullptr;
}
