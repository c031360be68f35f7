// FindImageParts on arbitrary files. Pictures come from anywhere, so the
// walk must never ask for bytes past the file's end (the reader checks that;
// the sanitizers watch the rest), and what it keeps must be a file it keeps
// whole when walked again: runs in order, apart, inside the file, from its
// first byte on.

#include "Escaped.h"
#include "imaging/ImageParts.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void Require(bool condition, const char* what, std::string_view input)
{
    if (condition)
        return;
    std::fprintf(stderr, "image_parts_fuzz: %s\n  input %s\n", what, Escaped(input).c_str());
    std::abort();
}

ImageParts Walk(std::string_view file, std::string_view input)
{
    return FindImageParts(file.size(), [&](std::uint64_t offset, void* buffer, std::size_t count) {
        Require(offset <= file.size() && count <= file.size() - offset, "a read past the end", input);
        std::memcpy(buffer, file.data() + offset, count);
        return count;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const ImageParts parts = Walk(input, input);
    if (!parts.understood)
        return 0;
    Require(!parts.keep.empty() && parts.keep.front().offset == 0, "the file's start left out", input);
    std::string kept;
    std::uint64_t end = 0;
    for (const ByteRange& run : parts.keep) {
        Require(run.length > 0 && (run.offset == 0 || run.offset > end), "runs out of order, empty or touching", input);
        Require(run.offset <= size && run.length <= size - run.offset, "a run past the end", input);
        kept.append(input.substr(run.offset, run.length));
        end = run.offset + run.length;
    }
    const ImageParts again = Walk(kept, input);
    Require(again.understood && again.keep.size() == 1 && again.keep[0] == ByteRange{ 0, kept.size() },
            "what was kept is not kept whole", input);
    return 0;
}
