#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// SHA-256, fed piece by piece, so that a digest of many strings needs no
// copy of them all in one. Strong enough that two different inputs with
// one digest are no practical worry: a digest can stand for its input.
class Sha256
{
public:
    using Digest = std::array<std::uint8_t, 32>;

    // The processor's own SHA instructions when it has them; portable code
    // otherwise, or when asked for (tests check both against each other).
    enum class Engine { fastest, portable };

    explicit Sha256(Engine engine = Engine::fastest);

    void Update(const void* data, std::size_t size);
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    // The digest of everything fed since construction; the object is spent.
    Digest Finish();

    static Digest Of(std::string_view bytes, Engine engine = Engine::fastest);

private:
    using Compress = void (*)(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count);

    Compress m_compress;
    std::uint32_t m_state[8];
    std::uint8_t m_buffer[64];
    std::size_t m_buffered = 0;
    std::uint64_t m_length = 0; // bytes fed
};
