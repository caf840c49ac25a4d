/*
 * Wraps libsodium and OpenSSL for X25519 key agreement, two ciphers, digests and password-based
 * key derivation. One key pair per process supplies both the public key for the peer and the
 * private half used in getSharedKey. The X25519, sealing and AES functions throw CryptoError on a
 * wrong key size or a failed operation, while the Sync helpers and decryptFromBase64 catch
 * exceptions and log them. The combined formats put the nonce or IV in front of the ciphertext, so
 * the reader can split it off by length.
 */
#include "crypto_utils.h"

#include "encode_utils.h"
#include "kvo_log.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <memory>

namespace {
void ensureSodium()
{
    // Already initialised counts as success, since sodium_init then returns 1. A failure is
    // remembered too, so each later call throws again.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw CryptoError("libsodium failed to initialise");
}

const unsigned char *u(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }
// The non-const data() detaches a shared QByteArray, so writing through this overload does not
// alter other copies.
unsigned char *u(QByteArray &b) { return reinterpret_cast<unsigned char *>(b.data()); }

constexpr int kIterations = 4096;
constexpr int kKeyLength = 32;
}  // namespace

QByteArray CryptoUtils::randomBytes(int n)
{
    ensureSodium();
    // The buffer may start uninitialised because the next call fills all n bytes.
    QByteArray out(n, Qt::Uninitialized);
    randombytes_buf(out.data(), size_t(n));
    return out;
}

QByteArray CryptoUtils::x25519Public(const QByteArray &privateKey)
{
    ensureSodium();
    // libsodium takes bare pointers and reads 32 bytes, so a shorter key would be read past its
    // end.
    if (privateKey.size() != crypto_scalarmult_SCALARBYTES)
        throw CryptoError("X25519 private key must be 32 bytes");
    QByteArray pk(crypto_scalarmult_BYTES, Qt::Uninitialized);
    if (crypto_scalarmult_base(u(pk), u(privateKey)) != 0)
        throw CryptoError("X25519 public key derivation failed");
    return pk;
}

QByteArray CryptoUtils::x25519Shared(const QByteArray &privateKey, const QByteArray &peerPublicKey)
{
    ensureSodium();
    if (privateKey.size() != crypto_scalarmult_SCALARBYTES || peerPublicKey.size() != crypto_scalarmult_BYTES)
        throw CryptoError("X25519 keys must be 32 bytes");
    QByteArray shared(crypto_scalarmult_BYTES, Qt::Uninitialized);
    // libsodium reports failure when the result is all zeros, which happens for peer keys of low
    // order.
    if (crypto_scalarmult(u(shared), u(privateKey), u(peerPublicKey)) != 0)
        throw CryptoError("X25519 peer key is not usable");
    return shared;
}

namespace {
X25519KeyPair &processPair()
{
    // The pair is created on first use and then kept, so the public key sent to a peer matches the
    // private key used later for the shared secret.
    static X25519KeyPair pair = [] {
        X25519KeyPair p;
        p.privateKey = CryptoUtils::randomBytes(crypto_scalarmult_SCALARBYTES);
        p.publicKey = CryptoUtils::x25519Public(p.privateKey);
        return p;
    }();
    return pair;
}
}  // namespace

const X25519KeyPair &CryptoUtils::getKeypair() { return processPair(); }

void CryptoUtils::setKeypairForTests(const QByteArray &privateKey)
{
    // The new pair is complete before it is assigned, so a private key of the wrong size throws
    // and leaves the old pair in place. References from getKeypair() see the new values.
    processPair() = X25519KeyPair{privateKey, x25519Public(privateKey)};
}

QString CryptoUtils::getPubkey() { return encode_utils::toHex(getKeypair().publicKey); }

QString CryptoUtils::getSharedKey(const QString &serverPublicKeyHex)
{
    const QByteArray server = encode_utils::fromHex(serverPublicKeyHex);
    // The raw X25519 result is hashed before use as a key, and the peer must do the same to reach
    // an equal key. The 32-byte digest becomes 64 hex digits.
    return encode_utils::toHex(sha256(x25519Shared(getKeypair().privateKey, server)));
}

QByteArray CryptoUtils::xchachaSeal(const QByteArray &plaintext, const QByteArray &key, const QByteArray &nonce,
                                    const QByteArray &ad)
{
    ensureSodium();
    if (key.size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES)
        throw CryptoError("XChaCha20-Poly1305 key must be 32 bytes");
    if (nonce.size() != crypto_aead_xchacha20poly1305_ietf_NPUBBYTES)
        throw CryptoError("XChaCha20-Poly1305 nonce must be 24 bytes");
    // The 16-byte tag follows the ciphertext, so 10 bytes of plaintext give 26.
    QByteArray out(plaintext.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES, Qt::Uninitialized);
    unsigned long long len = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(u(out), &len, u(plaintext), quint64(plaintext.size()),
                                               ad.isEmpty() ? nullptr : u(ad), quint64(ad.size()), nullptr, u(nonce),
                                               u(key));
    out.resize(qsizetype(len));
    return out;
}

QByteArray CryptoUtils::xchachaOpen(const QByteArray &sealed, const QByteArray &key, const QByteArray &nonce,
                                    const QByteArray &ad)
{
    ensureSodium();
    if (key.size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES)
        throw CryptoError("XChaCha20-Poly1305 key must be 32 bytes");
    // Without this check the subtraction below would give a negative size.
    if (sealed.size() < qsizetype(crypto_aead_xchacha20poly1305_ietf_ABYTES))
        throw CryptoError("sealed data is shorter than its tag");
    QByteArray out(sealed.size() - crypto_aead_xchacha20poly1305_ietf_ABYTES, Qt::Uninitialized);
    unsigned long long len = 0;
    // The tag covers the ciphertext and ad, so a change in either, or another key or nonce, fails
    // here and no plaintext is returned.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(u(out), &len, nullptr, u(sealed), quint64(sealed.size()),
                                                   ad.isEmpty() ? nullptr : u(ad), quint64(ad.size()), u(nonce),
                                                   u(key)) != 0)
        throw CryptoError("authentication failed");
    out.resize(qsizetype(len));
    return out;
}

QByteArray CryptoUtils::encryptByChacha20Poly1305Sync(const QByteArray &plaintext, const QByteArray &key)
{
    try {
        // Each message gets a fresh nonce, since reusing one under the same key breaks this
        // cipher. At 24 bytes, random choice makes a repeat negligible.
        const QByteArray nonce = randomBytes(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
        return nonce + xchachaSeal(plaintext, key, nonce);
    } catch (const std::exception &e) {
        kvoLog(QStringLiteral("⚠️ Chacha20Poly1305 encrypt failed: %1").arg(QString::fromUtf8(e.what())));
        return plaintext;
    }
}

QByteArray CryptoUtils::decryptByChacha20Poly1305Sync(const QByteArray &sealed, const QByteArray &key)
{
    try {
        constexpr int n = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
        // The smallest valid input is 40 bytes: a 24-byte nonce and the 16-byte tag of an empty
        // plaintext.
        if (sealed.size() < n + int(crypto_aead_xchacha20poly1305_ietf_ABYTES))
            throw CryptoError("sealed data is too short");
        return xchachaOpen(sealed.mid(n), key, sealed.left(n));
    } catch (const std::exception &e) {
        kvoLog(QStringLiteral("⚠️ Chacha20Poly1305 decrypt failed: %1").arg(QString::fromUtf8(e.what())));
        return sealed;
    }
}

namespace {
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The key length alone selects the AES variant, so 64 hex digits, decoded to 32 bytes, mean
// AES-256.
const EVP_CIPHER *cbcFor(const QByteArray &key)
{
    switch (key.size()) {
    case 16: return EVP_aes_128_cbc();
    case 24: return EVP_aes_192_cbc();
    case 32: return EVP_aes_256_cbc();
    default: throw CryptoError("AES key must be 16, 24 or 32 bytes");
    }
}

// Serves both directions, with OpenSSL's default PKCS#7 padding: added when encrypting, checked
// and removed when decrypting.
QByteArray aesCbc(const QByteArray &input, const QByteArray &key, const QByteArray &iv, bool encrypt)
{
    if (iv.size() != 16)
        throw CryptoError("AES-CBC IV must be 16 bytes");
    // The smart pointer frees the context on each exit, including when cbcFor throws.
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cbcFor(key), nullptr, u(key), u(iv), encrypt ? 1 : 0) != 1)
        throw CryptoError("AES-CBC initialisation failed");
    // Padding adds 1 to 16 bytes, so one spare block is enough: 16 bytes of input become 32, and
    // 20 also become 32.
    QByteArray out(input.size() + 16, Qt::Uninitialized);
    int len1 = 0, len2 = 0;
    if (EVP_CipherUpdate(ctx.get(), u(out), &len1, u(input), int(input.size())) != 1)
        throw CryptoError("AES-CBC failed");
    // The final step writes behind the len1 bytes already produced. When decrypting, it is where a
    // wrong key usually shows, as bad padding.
    if (EVP_CipherFinal_ex(ctx.get(), u(out) + len1, &len2) != 1)
        throw CryptoError(encrypt ? "AES-CBC failed" : "bad padding or length");
    out.resize(len1 + len2);
    return out;
}
}  // namespace

QByteArray CryptoUtils::aesCbcEncrypt(const QByteArray &plaintext, const QByteArray &key, const QByteArray &iv)
{
    return aesCbc(plaintext, key, iv, true);
}

QByteArray CryptoUtils::aesCbcDecrypt(const QByteArray &ciphertext, const QByteArray &key, const QByteArray &iv)
{
    return aesCbc(ciphertext, key, iv, false);
}

// Expects Base64 of a 16-byte IV followed by the ciphertext. Any failure along the way is logged
// and gives an empty array.
QByteArray CryptoUtils::decryptFromBase64(const QString &text, const QString &keyHex)
{
    try {
        auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // An empty text decodes without error, so it needs its own test.
        if (!decoded || text.isEmpty())
            throw CryptoError("not Base64");
        const QByteArray data = *decoded;
        if (data.size() < 16)
            throw CryptoError("shorter than its IV");
        return aesCbcDecrypt(data.mid(16), encode_utils::fromHex(keyHex), data.left(16));
    } catch (const std::exception &e) {
        kvoLog(QStringLiteral("decrypt err: %1").arg(QString::fromUtf8(e.what())));
        return {};
    }
}

QByteArray CryptoUtils::sha256(const QByteArray &data)
{
    QByteArray out(32, Qt::Uninitialized);
    unsigned int len = 0;
    EVP_Digest(data.constData(), size_t(data.size()), u(out), &len, EVP_sha256(), nullptr);
    return out;
}

QByteArray CryptoUtils::md5(const QByteArray &data)
{
    QByteArray out(16, Qt::Uninitialized);
    unsigned int len = 0;
    EVP_Digest(data.constData(), size_t(data.size()), u(out), &len, EVP_md5(), nullptr);
    return out;
}

QByteArray CryptoUtils::hmacSha256(const QByteArray &key, const QByteArray &data)
{
    QByteArray out(32, Qt::Uninitialized);
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.constData(), int(key.size()), u(data), size_t(data.size()), u(out), &len);
    return out;
}

// Computes one 32-byte block of PBKDF2 with HMAC-SHA256; pbkdf2Key joins the blocks.
QByteArray CryptoUtils::pbkdf2(const QByteArray &password, const QByteArray &salt, quint32 blockIndex)
{
    // HMAC keys longer than the block are hashed first, as HMAC prescribes.
    const QByteArray key = password.size() > 64 ? sha256(password) : password;
    QByteArray index(4, Qt::Uninitialized);
    // The block number is appended to the salt as four big-endian bytes, so block 1 is 00 00 00
    // 01.
    index[0] = char(blockIndex >> 24);
    index[1] = char(blockIndex >> 16);
    index[2] = char(blockIndex >> 8);
    index[3] = char(blockIndex);
    QByteArray uk = hmacSha256(key, salt + index);
    QByteArray result = uk;
    // The count starts at 1 because the HMAC above was the first iteration; 4095 more follow. Each
    // takes the previous output as input and is XORed into the result.
    for (int round = 1; round < kIterations; ++round) {
        uk = hmacSha256(key, uk);
        for (int i = 0; i < result.size(); ++i)
            result[i] = char(result[i] ^ uk[i]);
    }
    return result;
}

QByteArray CryptoUtils::pbkdf2Key(const QByteArray &password, const QByteArray &salt)
{
    QByteArray out;
    // PBKDF2 numbers its blocks from 1. With a key length of 32, one block suffices; a longer
    // length would add blocks, and left() trims the excess.
    for (quint32 block = 1; out.size() < kKeyLength; ++block)
        out += pbkdf2(password, salt, block);
    return out.left(kKeyLength);
}
