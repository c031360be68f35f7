#include "doc/StarterSite.h"

#include "framework/Exceptions.h"
#include "framework/File.h"
#include "framework/Paths.h"
#include "doc/LumigroveDoc.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder must not be empty, as back() needs a character. "/site" and "/site/" both give
// "/site/style.css".
std::string Join(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (path.back() != '/')
        path += '/';
    path += name;
    return path;
}

// Makes folder and every missing folder above it, like mkdir -p.
void MakeFolders(const std::string& folder)
{
    // Starting at 1 skips the leading slash of an absolute path, whose prefix would be empty.
    // "/a/b" tries "/a", then "/a/b", where end is npos and substr takes the whole string.
    for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string prefix = folder.substr(0, end);
        struct stat st {};
        if (::stat(prefix.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                throw CFileException::FromErrno(ENOTDIR, prefix);
        } else if (errno != ENOENT) {
            throw CFileException::FromErrno(errno, prefix);
        } else if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            // EEXIST: someone made it meanwhile; creating the file in it says
            // whether it is a folder.
            throw CFileException::FromErrno(errno, prefix);
        }
        if (end == std::string::npos || end + 1 == folder.size())
            return;
    }
}

void FillIfEmpty(std::string& field, const std::string& value)
{
    if (field.empty())
        field = value;
}

// Whether something stands at a starter file's name. Only a file there can
// be kept in its place: a folder, a FIFO and the like would end up in a
// field where a file must go, so they are refused, named.
bool FileIsThere(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode))
        throw CFileException::NotAFile(path, st.st_mode);
    return true;
}

} // namespace

StarterSiteResult WriteStarterFiles(const std::string& folder)
{
    if (folder.empty())
        throw CFileException(CFileException::badPath, folder, ENOENT);
    // Whatever is in the way is found before the first file is written.
    for (const StarterFile& file : StarterFiles())
        FileIsThere(Join(folder, file.name));
    StarterSiteResult result;
    for (const StarterFile& file : StarterFiles()) {
        const std::string path = Join(folder, file.name);
        MakeFolders(std::string(FolderPart(path, '/')));
        if (CFile::WriteNewFile(path, file.bytes.data(), file.bytes.size())) {
            result.written.push_back(path);
        } else {
            FileIsThere(path); // what came there meanwhile is looked at too
            result.kept.push_back(path);
        }
    }
    return result;
}

void FillEmptyStarterFields(PageFieldValues& fields, const std::string& folder)
{
    for (const PageField& field : kPageFields)
        if (field.starterName)
            FillIfEmpty(fields.*field.member, Join(folder, field.starterName));
}

StarterSiteResult ApplyStarterSite(CLumigroveDoc& doc, const std::string& folder)
{
    StarterSiteResult result = WriteStarterFiles(folder);
    PageFieldValues fields = doc.GetPageFields();
    FillEmptyStarterFields(fields, folder);
    // The setters mark the document modified only where a field changed.
    doc.SetPageFields(fields);
    return result;
}

std::string StarterSiteFailureMessage(const CFileException& e)
{
    // Without a system error code there is nothing for strerror to explain, so the exception's own
    // text is used.
    return "Could not write the starter style: " +
           (e.m_lOsError ? e.m_strFileName + ": " + std::strerror(e.m_lOsError) : e.GetErrorMessage());
}
