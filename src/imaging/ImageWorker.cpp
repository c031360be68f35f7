// lumigrove-image-worker: reads the metadata of the pictures whose paths
// come in on its input and answers on its output (see ImageWorker.h). The
// programs start one for each core they may use, where Exiv2 alone could
// read on one thread at a time; a picture that crashes the reader ends
// this process, not the program.

#include "imaging/ExivReader.h"
#include "imaging/ImageWorker.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using image_worker::Answer;

bool WriteAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(descriptor, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

Answer Read(const std::string& picture)
{
    Answer answer;
    struct stat st {};
    if (::stat(picture.c_str(), &st) != 0) {
        answer.cause = std::strerror(errno);
        return answer;
    }
    if (!S_ISREG(st.st_mode)) {
        answer.cause = kPictureNotAFile;
        return answer;
    }
    answer.kind = Answer::Kind::unread;
    answer.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    // Never waits, not even on a FIFO put there since the look before.
    const int descriptor = ::open(picture.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        answer.cause = std::strerror(errno);
        return answer;
    }
    const ExivRead outcome = st.st_size > 0 ? ReadExivMetadata(descriptor, answer.fields) : ExivRead::unknownType;
    ::close(descriptor);
    switch (outcome) {
    case ExivRead::read: answer.kind = Answer::Kind::read; break;
    case ExivRead::unknownType: answer.kind = Answer::Kind::unknownFormat; break;
    case ExivRead::damaged:
    case ExivRead::outOfMemory: answer.cause = ExivReadCause(outcome); break;
    }
    return answer;
}

bool EndsOn(const std::string& picture, const char* name)
{
    const std::size_t slash = picture.rfind('/');
    return name && *name && picture.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, name) == 0;
}

} // namespace

int main()
{
    ExivReadsOnOneThread();
    const char* endOn = std::getenv(image_worker::kEndOnVariable);
    if (!WriteAll(STDOUT_FILENO, std::string_view(&image_worker::kHello, 1)))
        return 1;
    std::string in;
    std::string out;
    char piece[1 << 16];
    for (;;) {
        // Every whole batch that came in, answered at once.
        std::size_t at = 0;
        for (;;) {
            image_worker::Reader read(std::string_view(in).substr(at));
            std::uint32_t count = 0;
            read(count);
            std::vector<std::string> paths(read.ok() ? count : 0);
            for (std::string& path : paths)
                read(path);
            if (!read.ok())
                break;
            at += read.used();
            for (const std::string& path : paths) {
                if (EndsOn(path, endOn))
                    ::kill(::getpid(), SIGKILL);
                image_worker::PutAnswer(out, Read(path));
            }
            if (!WriteAll(STDOUT_FILENO, out))
                return 1;
            out.clear();
        }
        in.erase(0, at);
        const ssize_t n = ::read(STDIN_FILENO, piece, sizeof piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        in.append(piece, static_cast<std::size_t>(n));
    }
}
