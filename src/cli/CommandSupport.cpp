/*
 * Takes a command from a path as typed to a loaded document and back to disk. OpenDocument
 * resolves the path, locks it if the command edits, loads the file and records the path that Save
 * writes to. Bad arguments leave as UsageError for RunCli to report; a failed lock or load comes
 * back as nullptr.
 */
#include "cli/CommandSupport.h"

#include "cli/CliApp.h"
#include "cli/CliArgs.h"
#include "doc/LumigroveDoc.h"
#include "framework/Exceptions.h"
#include "framework/FileLock.h"
#include "framework/Paths.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string CurrentFolder()
{
    // ERANGE means the buffer is too short, so it doubles, 4096 to 8192 and on; another error,
    // such as a deleted folder, would not clear with more room and ends the loop.
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            throw UsageError { std::string("cannot read the current folder: ") + std::strerror(errno) };
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

} // namespace

std::string MakeAbsolute(const std::string& path)
{
    return path.empty() || path.front() == '/' ? AbsolutePath(path, "/") : AbsolutePath(path, CurrentFolder());
}

const std::string& RequirePath(const std::string& arg, const char* what)
{
    if (arg.empty())
        throw UsageError { std::string("the ") + what + " is empty" };
    return arg;
}

bool PathExists(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a link to a missing file counts as absent.
    return ::stat(path.c_str(), &st) == 0;
}

bool LockForEditing(CLumigroveDoc& doc, const std::string& path)
{
    try {
        if (doc.LockForEditing(path) == CFileLock::Result::timedOut) {
            std::cerr << CDocument::BusyMessage(path) << "\n";
            return false;
        }
    } catch (const CFileException&) {
        std::cerr << CDocument::OpenFailureMessage(std::current_exception(), path) << "\n";
        return false;
    }
    return true;
}

std::unique_ptr<CLumigroveDoc> OpenDocument(const std::string& file, Access access)
{
    auto doc = std::make_unique<CLumigroveDoc>();
    const std::string path = MakeAbsolute(RequirePath(file, "document path"));
    // Locked before loading: an edit saved by another command between the two would otherwise be
    // overwritten by Save.
    if (access == Access::edit && !LockForEditing(*doc, path))
        return nullptr;
    if (!doc->OnOpenDocument(path))
        return nullptr;
    doc->SetPathName(path);
    return doc;
}

int Save(CLumigroveDoc& doc)
{
    return doc.OnSaveDocument(doc.GetPathName()) ? kExitOk : kExitWriteFailed;
}
