#include "framework/Exceptions.h"

#include "framework/File.h"

#include <cerrno>
#include <new>
#include <string_view>
#include <sys/stat.h>

namespace {

void Replace(std::string& text, std::string_view placeholder, const std::string& value)
{
    const auto pos = text.find(placeholder);
    if (pos != std::string::npos)
        text.replace(pos, placeholder.size(), value);
}

// %1 is the path, %2 the folder that holds it.
std::string Substitute(const char* pattern, const std::string& path)
{
    std::string out(pattern);
    Replace(out, "%1", path);
    Replace(out, "%2", CFile::FolderOf(path));
    return out;
}

} // namespace

// The message is built from m_strFileName because fileName has already been moved from. This
// relies on m_strFileName being declared before m_strWhat in the class, since members are
// initialised in declaration order.
CFileException::CFileException(Cause cause, std::string fileName, int osError)
    : m_cause(cause), m_strFileName(std::move(fileName)), m_lOsError(osError),
      m_strWhat(MessageFor(cause, m_strFileName))
{
}

CFileException::Cause CFileException::CauseFromErrno(int err)
{
    switch (err) {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
    case EILSEQ:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
        return accessDenied;
    case EISDIR:
        return isAFolder;
    case EBADF:
        return invalidFile;
    case EBUSY:
        return removeCurrentDir;
    case EMLINK:
        return directoryFull;
    case ESPIPE:
        return badSeek;
    case EIO:
    case ENXIO:
    case ENODEV:
        return hardIO;
    case ETXTBSY:
        return sharingViolation;
    case EAGAIN:
    case EDEADLK:
    case ENOLCK:
        return lockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return diskFull;
    default:
        return genericException;
    }
}

CFileException CFileException::FromErrno(int err, const std::string& fileName)
{
    return CFileException(CauseFromErrno(err), fileName, err);
}

CFileException CFileException::NotAFile(const std::string& fileName, unsigned mode, int osError)
{
    return CFileException(S_ISDIR(mode) ? isAFolder : notAFile, fileName, osError);
}

std::string DescribeFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CFileException& e) {
        return e.GetErrorMessage();
    } catch (const std::bad_alloc&) {
        return "Out of memory.";
    } catch (const std::exception& e) {
        const std::string_view what = e.what();
        return what.empty() ? "An unexpected error occurred." : std::string(what);
    } catch (...) {
        return "An unexpected error occurred.";
    }
}

std::string CFileException::GetErrorMessage() const
{
    return MessageFor(m_cause, m_strFileName);
}

std::string CFileException::MessageFor(Cause cause, const std::string& fileName)
{
    const char* pattern = "An unknown error occurred while accessing %1.";
    switch (cause) {
    case none:
    case genericException:
        break;
    case fileNotFound:
        pattern = "%1 was not found.";
        break;
    case badPath:
        pattern = "%1 contains an invalid path.";
        break;
    case tooManyOpenFiles:
        pattern = "%1 could not be opened because there are too many open files.";
        break;
    case accessDenied:
        pattern = "Access to %1 was denied.";
        break;
    case invalidFile:
        pattern = "An invalid file handle was associated with %1.";
        break;
    case removeCurrentDir:
        pattern = "%1 could not be removed because it is the current directory.";
        break;
    case directoryFull:
        pattern = "%1 could not be created because the directory is full.";
        break;
    case badSeek:
        pattern = "Seek failed on %1";
        break;
    case hardIO:
        pattern = "A hardware I/O error was reported while accessing %1.";
        break;
    case sharingViolation:
        pattern = "A sharing violation occurred while accessing %1.";
        break;
    case lockViolation:
        pattern = "A locking violation occurred while accessing %1.";
        break;
    case diskFull:
        pattern = "Disk full while accessing %1.";
        break;
    case endOfFile:
        pattern = "An attempt was made to access %1 past its end.";
        break;
    case notAFile:
        pattern = "%1 is not a file but a FIFO, device or socket.";
        break;
    case isAFolder:
        pattern = "%1 is a folder, not a file.";
        break;
    case folderNotFound:
        pattern = "%1 could not be written: the folder %2 does not exist.";
        break;
    }
    return Substitute(pattern, fileName);
}

CArchiveException::CArchiveException(Cause cause, std::string fileName)
    : m_cause(cause), m_strFileName(std::move(fileName))
{
}

// Returns string literals, so nothing is allocated and the pointer outlives the exception. The
// causes without a case, such as readOnly and writeOnly, share the generic text.
const char* CArchiveException::what() const noexcept
{
    switch (m_cause) {
    case endOfFile:
        return "archive: unexpected end of file";
    case badIndex:
        return "archive: bad object index";
    case badClass:
        return "archive: bad class";
    case badSchema:
        return "archive: bad schema";
    default:
        return "archive: generic error";
    }
}
