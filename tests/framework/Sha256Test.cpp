/*
 * Compares Sha256 digests, turned to hex text, with known values and with each other. Whole
 * messages go through Of in one call, while split ones go through Update piece by piece and end
 * with Finish. Both paths must agree, so the known digests checked for Of also vouch for the
 * incremental path.
 */
#include "framework/Sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Hex(const Sha256::Digest& digest)
{
    std::string hex;
    // Room for two hex digits and the NUL that snprintf adds. "%02x" keeps a leading zero, so byte
    // 0x0a gives "0a".
    char pair[3];
    for (const std::uint8_t byte : digest) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

} // namespace

// Published digests, and messages whose padding falls on each side of a
// block's end.
TEST(Sha256Test, KnownDigests)
{
    // Padding adds one byte and an 8-byte length: 55 + 1 + 8 = 64 just fills a block, while 56
    // spills into a second. 119 and 120 are the same edge one block later.
    const struct
    {
        std::string message;
        const char* digest;
    } cases[] = {
        { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
          "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstn"
          "opqrstu",
          "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1" },
        { std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318" },
        { std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a" },
        { std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34" },
        { std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb" },
        { std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb" },
        { std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c" },
        { std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.message.size() << " bytes");
        EXPECT_EQ(Hex(Sha256::Of(c.message)), c.digest);
    }
}

// Fed in pieces of any size, the digest is that of the whole.
TEST(Sha256Test, PiecesGiveTheDigestOfTheWhole)
{
    // The bytes repeat after 251, out of step with 64-byte blocks, so neighbouring blocks differ.
    std::string message;
    for (int i = 0; i < 1000; ++i)
        message += static_cast<char>((i * 131 + 7) % 251);
    const Sha256::Digest whole = Sha256::Of(message);
    // Sizes run from under one block to past two (128). substr shortens the last piece: at 130,
    // seven pieces cover 910 bytes and 90 remain.
    for (std::size_t piece = 1; piece <= 130; ++piece) {
        Sha256 sha;
        for (std::size_t at = 0; at < message.size(); at += piece)
            sha.Update(std::string_view(message).substr(at, piece));
        EXPECT_EQ(Hex(sha.Finish()), Hex(whole)) << "pieces of " << piece;
    }
}
