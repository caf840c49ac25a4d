// Decrypts a log file the program wrote ("app_logs.txt", sent with a
// feedback report) with the log key and IV of a brand file.
//
// usage: logread BRAND_FILE LOG_FILE
// Prints one plain line per line of the file. A line that does not decrypt
// is reported on stderr with its number; the exit status is then 1.

#include "utils/crypto_utils.h"

#include <QByteArray>
#include <QFile>

#include <nlohmann/json.hpp>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: logread BRAND_FILE LOG_FILE\n");
        return 2;
    }
    QFile brandFile(QString::fromLocal8Bit(argv[1]));
    if (!brandFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "logread: cannot read %s\n", argv[1]);
        return 2;
    }
    const QByteArray brandText = brandFile.readAll();
    const auto brand = nlohmann::json::parse(brandText.constBegin(), brandText.constEnd(), nullptr, false);
    if (!brand.is_object() || !brand.contains("logKey") || !brand.contains("logIv") || !brand["logKey"].is_string() ||
        !brand["logIv"].is_string()) {
        std::fprintf(stderr, "logread: %s has no \"logKey\" and \"logIv\" texts\n", argv[1]);
        return 2;
    }
    const QByteArray key = QByteArray::fromStdString(brand["logKey"].get<std::string>());
    const QByteArray iv = QByteArray::fromStdString(brand["logIv"].get<std::string>());
    if (key.size() != 32 || iv.size() != 16) {
        std::fprintf(stderr, "logread: the log key must be 32 bytes and the IV 16\n");
        return 2;
    }
    QFile log(QString::fromLocal8Bit(argv[2]));
    if (!log.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "logread: cannot read %s\n", argv[2]);
        return 2;
    }
    int status = 0;
    int number = 0;
    while (!log.atEnd()) {
        const QByteArray line = log.readLine().trimmed();
        ++number;
        if (line.isEmpty())
            continue;
        const auto cipher = QByteArray::fromBase64Encoding(line, QByteArray::AbortOnBase64DecodingErrors);
        try {
            if (!cipher)
                throw std::runtime_error("not Base64");
            const QByteArray plain = CryptoUtils::aesCbcDecrypt(*cipher, key, iv);
            std::fwrite(plain.constData(), 1, size_t(plain.size()), stdout);
            std::fputc('\n', stdout);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "logread: line %d: %s\n", number, e.what());
            status = 1;
        }
    }
    return status;
}
