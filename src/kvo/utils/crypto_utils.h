#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

struct CryptoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct X25519KeyPair {
    QByteArray privateKey;  // 32 bytes
    QByteArray publicKey;   // 32 bytes
};

// The package's crypto toolkit, over libsodium and OpenSSL.
class CryptoUtils {
public:
    // The process key pair: made on first use, kept in memory only, shared
    // by every caller.
    static const X25519KeyPair &getKeypair();
    // Replaces the process pair (tests with fixed key material only).
    static void setKeypairForTests(const QByteArray &privateKey);
    // Its public key as 64 lower-case hexadecimal characters.
    static QString getPubkey();
    // SHA-256 of the X25519 secret shared with the server key, as 64
    // lower-case hexadecimal characters. Throws on a malformed key.
    static QString getSharedKey(const QString &serverPublicKeyHex);

    // AES-CBC of Base64 text whose first 16 bytes are the IV, under the key
    // given in hexadecimal; empty (and logged) on any failure.
    static QByteArray decryptFromBase64(const QString &text, const QString &keyHex);

    // nonce(24) ‖ ciphertext ‖ tag(16); falls back to the input on failure.
    static QByteArray encryptByChacha20Poly1305Sync(const QByteArray &plaintext, const QByteArray &key);
    static QByteArray decryptByChacha20Poly1305Sync(const QByteArray &sealed, const QByteArray &key);

    // PBKDF2-HMAC-SHA-256, 4096 iterations, 32 bytes.
    static QByteArray pbkdf2Key(const QByteArray &password, const QByteArray &salt);
    // One PBKDF2 block (4096 HMAC rounds) for block index i.
    static QByteArray pbkdf2(const QByteArray &password, const QByteArray &salt, quint32 blockIndex);

    // Primitives shared by the package and the service emulator.
    static QByteArray x25519Public(const QByteArray &privateKey);
    static QByteArray x25519Shared(const QByteArray &privateKey, const QByteArray &peerPublicKey);
    static QByteArray xchachaSeal(const QByteArray &plaintext, const QByteArray &key, const QByteArray &nonce,
                                  const QByteArray &ad = QByteArray());
    static QByteArray xchachaOpen(const QByteArray &sealed, const QByteArray &key, const QByteArray &nonce,
                                  const QByteArray &ad = QByteArray());
    // AES-128/192/256 by key length, CBC with PKCS#7 padding. Throw CryptoError.
    static QByteArray aesCbcEncrypt(const QByteArray &plaintext, const QByteArray &key, const QByteArray &iv);
    static QByteArray aesCbcDecrypt(const QByteArray &ciphertext, const QByteArray &key, const QByteArray &iv);
    static QByteArray sha256(const QByteArray &data);
    static QByteArray md5(const QByteArray &data);
    static QByteArray hmacSha256(const QByteArray &key, const QByteArray &data);
    static QByteArray randomBytes(int n);
};
