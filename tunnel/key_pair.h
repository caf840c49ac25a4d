// A WireGuard key pair as the tunnel library answers GetPrivateAndPubKey:
// {"code": 200, "result": {"private": ..., "public": ...}}, keys in Base64.
#pragma once

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <string>

namespace corvel {

inline std::string keyBase64(const unsigned char *data, size_t n)
{
    std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, n, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// Empty when libsodium cannot start.
inline std::string newKeyPairAnswer()
{
    if (sodium_init() < 0)
        return {};
    unsigned char priv[crypto_scalarmult_SCALARBYTES];
    unsigned char pub[crypto_scalarmult_BYTES];
    randombytes_buf(priv, sizeof priv);
    priv[0] &= 248;  // clamped, as WireGuard keys are
    priv[31] = static_cast<unsigned char>((priv[31] & 127) | 64);
    crypto_scalarmult_base(pub, priv);
    return nlohmann::json{
        {"code", 200}, {"result", {{"private", keyBase64(priv, sizeof priv)}, {"public", keyBase64(pub, sizeof pub)}}}}
        .dump();
}

}  // namespace corvel
