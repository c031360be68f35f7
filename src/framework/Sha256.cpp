/*
 * Wraps one OpenSSL digest context per object: the constructor sets it up, Update feeds it, Finish
 * reads the result and the destructor frees it.
 */
#include "framework/Sha256.h"

#include <openssl/evp.h>

#include <new>

Sha256::Sha256() : m_context(EVP_MD_CTX_new())
{
    if (!m_context || EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) != 1) {
        // The destructor does not run when a constructor throws, so the context is freed here;
        // EVP_MD_CTX_free accepts null.
        EVP_MD_CTX_free(m_context);
        throw std::bad_alloc();
    }
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(m_context);
}

void Sha256::Update(const void* data, std::size_t size)
{
    // Fails only for a context that was never set up, which construction rules out.
    EVP_DigestUpdate(m_context, data, size);
}

Sha256::Digest Sha256::Finish()
{
    Digest digest {};
    unsigned int size = 0;
    EVP_DigestFinal_ex(m_context, digest.data(), &size);
    return digest;
}

Sha256::Digest Sha256::Of(std::string_view bytes)
{
    Digest digest {};
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr);
    return digest;
}
