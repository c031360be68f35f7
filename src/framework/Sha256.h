#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

typedef struct evp_md_ctx_st EVP_MD_CTX;

// SHA-256 (OpenSSL's libcrypto, which uses the processor's SHA instructions
// where it has them), fed piece by piece, so that a digest of many strings
// needs no copy of them all in one. Strong enough that two different inputs
// with one digest are no practical worry: a digest can stand for its input.
// The one hash of the program: its digests, names and keys all come from it.
class Sha256
{
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* data, std::size_t size);
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    // The digest of everything fed since construction; the object is spent.
    Digest Finish();

    static Digest Of(std::string_view bytes);

private:
    EVP_MD_CTX* m_context;
};
