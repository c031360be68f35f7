#pragma once

#include <exception>
#include <string>
#include <utility>

// The framework's failures. Memory exhaustion is std::bad_alloc; everything
// else that can go wrong while reading or writing files is one of these.
class CException : public std::exception
{
public:
    const char* what() const noexcept override { return "framework exception"; }
};

class CFileException : public CException
{
public:
    enum Cause {
        none = 0,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
        // Ours: the path names a FIFO, device or socket, which no document
        // or page can be.
        notAFile,
        // Ours: the path names a folder where a file must be.
        isAFolder,
        // Ours: a file cannot be made because its folder does not exist
        // (the message names the folder).
        folderNotFound
    };

    CFileException(Cause cause, std::string fileName, int osError = 0);

    // Maps an errno value to the cause the user is told about.
    static Cause CauseFromErrno(int err);
    static CFileException FromErrno(int err, const std::string& fileName);
    // For a path found to be something other than a regular file (mode as
    // stat gives it): a folder is told as one.
    static CFileException NotAFile(const std::string& fileName, unsigned mode, int osError = 0);

    // The user-facing message with %1 replaced by the full path (and %2,
    // where a sentence has it, by the folder that holds it).
    std::string GetErrorMessage() const;
    static std::string MessageFor(Cause cause, const std::string& fileName);

    const char* what() const noexcept override { return m_strWhat.c_str(); }

    Cause m_cause;
    std::string m_strFileName;
    int m_lOsError;

private:
    std::string m_strWhat;
};

// The sentence that tells the user what error holds, whatever it is: the
// framework's own message for a file, "Out of memory." for memory
// exhaustion, the exception's text for anything else. For the front ends'
// last line of defence, where a failure nobody caught is reported once.
std::string DescribeFailure(const std::exception_ptr& error);

// A setting from the environment that cannot be used; the message names
// the variable and what it takes. The framework never tells the user
// itself: the front end that met it reports it.
class CSettingException : public CException
{
public:
    explicit CSettingException(std::string message) : m_strMessage(std::move(message)) {}
    const char* what() const noexcept override { return m_strMessage.c_str(); }

private:
    std::string m_strMessage;
};

class CArchiveException : public CException
{
public:
    enum Cause {
        none = 0,
        genericException,
        readOnly,
        endOfFile,
        writeOnly,
        badIndex,
        badClass,
        badSchema
    };

    explicit CArchiveException(Cause cause, std::string fileName = {});
    const char* what() const noexcept override;

    Cause m_cause;
    std::string m_strFileName;
};
