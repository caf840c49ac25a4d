/*
 * Checks CryptoUtils and the hex helpers against published vectors where the output is fixed, and
 * by round trips where random keys or nonces change it. The two kinds of failure are tested
 * differently. Key agreement and hex decoding throw, while the ChaCha helpers and
 * decryptFromBase64 return a fallback and log a line, so their tests hold a LogCapture and count
 * lines as well as comparing results.
 */
#include "common/log_capture.h"
#include "common/test_main.h"

#include "utils/crypto_utils.h"
#include "utils/encode_utils.h"

using encode_utils::fromHex;
using encode_utils::toHex;

namespace {
QByteArray unhex(const char *h) { return QByteArray::fromHex(h); }
}  // namespace

class TstCrypto : public QObject {
    Q_OBJECT
private slots:
    // RFC 7748, section 6.1.
    void x25519Rfc7748()
    {
        const QByteArray alicePriv = unhex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
        const QByteArray alicePub = unhex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
        const QByteArray bobPriv = unhex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
        const QByteArray bobPub = unhex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
        const QByteArray shared = unhex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
        QCOMPARE(CryptoUtils::x25519Public(alicePriv), alicePub);
        QCOMPARE(CryptoUtils::x25519Public(bobPriv), bobPub);
        // Each side combines its own private key with the other's public key, and both must reach
        // the same secret.
        QCOMPARE(CryptoUtils::x25519Shared(alicePriv, bobPub), shared);
        QCOMPARE(CryptoUtils::x25519Shared(bobPriv, alicePub), shared);
    }

    void processKeyPairAndSharedKey()
    {
        const QString pub = CryptoUtils::getPubkey();
        // 32 bytes written as lower-case hex, two digits each.
        QCOMPARE(pub.size(), 64);
        QCOMPARE(pub, pub.toLower());
        QCOMPARE(CryptoUtils::getPubkey(), pub);  // one pair per process
        // The server side computes the same key from its private key.
        const QByteArray serverPriv = CryptoUtils::randomBytes(32);
        const QString serverPub = toHex(CryptoUtils::x25519Public(serverPriv));
        const QString mine = CryptoUtils::getSharedKey(serverPub);
        // The raw X25519 result is not the key itself: the shared key is its SHA-256, given as
        // hex. A peer that skipped the hash would end up with another key.
        const QByteArray theirs = CryptoUtils::sha256(CryptoUtils::x25519Shared(serverPriv, fromHex(pub)));
        QCOMPARE(mine, toHex(theirs));
        // "zz" holds no hex digits; an unusable peer key raises an exception instead of yielding a
        // key.
        QVERIFY_THROWS_EXCEPTION(std::exception, CryptoUtils::getSharedKey(QStringLiteral("zz")));
        QVERIFY_THROWS_EXCEPTION(std::exception, CryptoUtils::getSharedKey(QString(64, QLatin1Char('0'))));
    }

    // PBKDF2-HMAC-SHA256, P "password", S "salt", c 4096, dkLen 32.
    void pbkdf2Vector()
    {
        const QByteArray expected = unhex("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
        QCOMPARE(CryptoUtils::pbkdf2Key("password", "salt"), expected);
        // The 1 cannot be an iteration count: one round would give a different key from the 4096
        // of the vector.
        QCOMPARE(CryptoUtils::pbkdf2("password", "salt", 1), expected);
        // A password longer than the HMAC block is hashed first: same key as its digest.
        const QByteArray longPassword(100, 'p');
        // HMAC-SHA256 works on blocks of 64 bytes. The 100-byte password exceeds that, so HMAC
        // replaces it with its 32-byte digest, and passing the digest directly gives the same key.
        QCOMPARE(CryptoUtils::pbkdf2Key(longPassword, "salt"),
                 CryptoUtils::pbkdf2Key(CryptoUtils::sha256(longPassword), "salt"));
    }

    // draft-irtf-cfrg-xchacha-03, appendix A.3.1.
    void xchachaVector()
    {
        const QByteArray plaintext = "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for "
                                     "the future, sunscreen would be it.";
        const QByteArray aad = unhex("50515253c0c1c2c3c4c5c6c7");
        const QByteArray key = unhex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
        const QByteArray nonce = unhex("404142434445464748494a4b4c4d4e4f5051525354555657");
        const QByteArray ciphertext = unhex("bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b"
                                            "4aa6440bf3a82f4eda7e39ae64c6708c54c216"
                                            "cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565"
                                            "d3fff921f9664c97637da9768812f615c68b1"
                                            "3b52e");
        const QByteArray tag = unhex("c0875924c1c7987947deafd8780acf49");
        // The 16-byte tag follows the ciphertext, and opening expects that same layout. The
        // 24-byte nonce is not part of the sealed output, so the caller has to keep it.
        QCOMPARE(CryptoUtils::xchachaSeal(plaintext, key, nonce, aad), ciphertext + tag);
        QCOMPARE(CryptoUtils::xchachaOpen(ciphertext + tag, key, nonce, aad), plaintext);
    }

    // NIST SP 800-38A, F.2.5 (CBC-AES256.Encrypt); our padding adds one block.
    void aesCbcNist()
    {
        const QByteArray key = unhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
        const QByteArray iv = unhex("000102030405060708090a0b0c0d0e0f");
        const QByteArray plain = unhex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                       "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
        const QByteArray cipher = unhex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                                        "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
        const QByteArray ours = CryptoUtils::aesCbcEncrypt(plain, key, iv);
        // The 64 bytes of plaintext fill four blocks exactly, so padding takes a whole fifth one:
        // 64 + 16 = 80. In CBC a block depends only on those before it, so the first 64 bytes
        // still match the vector.
        QCOMPARE(ours.size(), 80);
        QCOMPARE(ours.left(64), cipher);
        QCOMPARE(CryptoUtils::aesCbcDecrypt(ours, key, iv), plain);
    }

    void chachaHelpersRoundTripAndFallBack()
    {
        LogCapture log;
        const QByteArray key = CryptoUtils::randomBytes(32);
        const QByteArray a = CryptoUtils::encryptByChacha20Poly1305Sync("value", key);
        const QByteArray b = CryptoUtils::encryptByChacha20Poly1305Sync("value", key);
        QVERIFY(a != b);  // fresh nonce
        // Nonce, text and tag: 24 + 5 + 16 = 45 bytes. Unlike xchachaSeal, this helper stores its
        // nonce in the output, which is why decryption needs just the key.
        QCOMPARE(a.size(), 24 + 5 + 16);
        QCOMPARE(CryptoUtils::decryptByChacha20Poly1305Sync(a, key), QByteArray("value"));
        QVERIFY(log.lines.isEmpty());
        QByteArray tampered = a;
        // One flipped bit breaks authentication whether it falls in the nonce, the text or the
        // tag. The helper then returns its input unchanged and does not throw.
        tampered[30] = char(tampered[30] ^ 1);
        QCOMPARE(CryptoUtils::decryptByChacha20Poly1305Sync(tampered, key), tampered);
        // Five bytes cannot hold the 40 that nonce and tag take up, so this falls back in the same
        // way.
        QCOMPARE(CryptoUtils::decryptByChacha20Poly1305Sync("short", key), QByteArray("short"));
        QCOMPARE(log.count(QStringLiteral("⚠️ Chacha20Poly1305 decrypt failed: ")), 2);
        // A key of 7 bytes instead of 32 makes encryption hand back its input and log once.
        QCOMPARE(CryptoUtils::encryptByChacha20Poly1305Sync("x", "bad key"), QByteArray("x"));
        QCOMPARE(log.count(QStringLiteral("⚠️ Chacha20Poly1305 encrypt failed: ")), 1);
    }

    void decryptFromBase64_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        const QByteArray key = unhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
        const QByteArray iv = unhex("000102030405060708090a0b0c0d0e0f");
        // The format under test: the 16-byte IV, then the ciphertext, all in one base64 text.
        const QByteArray good = iv + CryptoUtils::aesCbcEncrypt("{\"code\":200}", key, iv);
        QTest::newRow("answer") << QString::fromLatin1(good.toBase64()) << true;
        QTest::newRow("not base64") << QStringLiteral("***") << false;
        // One byte less than the IV needs.
        QTest::newRow("shorter than the iv") << QString::fromLatin1(QByteArray(15, 'a').toBase64()) << false;
        // An IV and one whole block, so the lengths are right and it is the padding check after
        // decryption that refuses it.
        QTest::newRow("bad padding") << QString::fromLatin1((iv + QByteArray(16, 'x')).toBase64()) << false;
        QTest::newRow("empty") << QString() << false;
    }
    void decryptFromBase64()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        LogCapture log;
        // The key is passed as hex text, while the IV is taken from the front of the decoded data.
        const QByteArray out = CryptoUtils::decryptFromBase64(
            text, QStringLiteral("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"));
        QCOMPARE(out.isEmpty(), !ok);
        if (ok)
            QCOMPARE(out, QByteArray("{\"code\":200}"));
        // A failure shows as an empty result together with exactly one log line; a success logs
        // nothing.
        QCOMPARE(log.count(QStringLiteral("decrypt err: ")), ok ? 0 : 1);
    }

    void hex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        // The last digit has no partner and is dropped: "abc" gives the single byte ab.
        QTest::newRow("odd length") << "abc" << QByteArray("\xab");
        // The length is given because the data starts with a zero byte, where a plain C string
        // would end.
        QTest::newRow("upper case") << "00FF10" << QByteArray("\x00\xff\x10", 3);
        QTest::newRow("empty") << "" << QByteArray();
    }
    void hex()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(fromHex(text), bytes);
        // Encoding gives back the text without an odd last digit and in lower case: for "abc", 3 /
        // 2 * 2 = 2 leaves "ab", and "00FF10" returns as "00ff10".
        QCOMPARE(toHex(bytes), text.left(text.size() / 2 * 2).toLower());
        QVERIFY_THROWS_EXCEPTION(encode_utils::FormatError, fromHex(QStringLiteral("0g")));
    }
};

VYR_TEST_MAIN(TstCrypto)
#include "tst_crypto.moc"
