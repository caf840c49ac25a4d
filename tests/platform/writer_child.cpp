// Writes versions of one JSON document through the background writer in
// short bursts, as fast as it can. tst_preferences kills it at random
// moments and checks what is left on disk.
#include "platform/background_writer.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>

// Version n is {"n":n,"pad":"xxx..."} with a length that depends on n, so a
// torn or mixed file cannot pass for a whole one.
static QByteArray version(int n)
{
    return QByteArray(R"({"n":)") + QByteArray::number(n) + R"(,"pad":")" + QByteArray(1000 + (n * 37) % 5000, 'x') +
           "\"}";
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int count = QByteArray(argv[2]).toInt();
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    // Bursts of four writes, each followed by a wait for the disk.
    for (int n = 1; n <= count; ++n) {
        BackgroundWriter::instance().write(path, version(n), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (n % 4 == 0)
            BackgroundWriter::instance().flush();
    }
    BackgroundWriter::instance().flush();
    return 0;
}
