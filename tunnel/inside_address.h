// The client's address inside a WireGuard line (see tunnel/README.md): the
// line's network is 10.244.0.0/16, the line itself is 10.244.0.1, and a
// client with public key K is 10.244.0.0 + 2 + (first two bytes of
// SHA-256(K), big-endian) mod 65533, K being the 32 raw key bytes.
#pragma once

#include <cstdint>

namespace corvel {

constexpr uint32_t kLineNetwork = 0x0af40000;  // 10.244.0.0
constexpr int kLinePrefixLength = 16;
constexpr uint32_t kLineAddress = kLineNetwork | 1;

// The address in host byte order, from the SHA-256 digest of the raw public key.
constexpr uint32_t insideAddress(const unsigned char *publicKeyDigest)
{
    const uint32_t word = (uint32_t(publicKeyDigest[0]) << 8) | publicKeyDigest[1];
    return kLineNetwork | (2 + word % 65533);
}

}  // namespace corvel
