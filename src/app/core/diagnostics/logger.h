#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// The local log file "app_logs.txt" in the application-support directory:
// one Base64 line per message, each encrypted on its own with AES-256-CBC
// (the brand's log key and IV), written only for users the configuration's
// "log_white_list" names, emptied at most every 20 minutes.
class Logger {
public:
    // Opens the file for appending; never fails.
    static QCoro::Task<> init();
    // Writes one line; never fails. Any thread: other threads hand the line
    // to the UI thread, stamped with the time of the call.
    static void log(const QString &message);
    // Empties the file and reopens it; never fails.
    static QCoro::Task<> clearLogs();

    static QString logFilePath();
    // "time - message", the time as local ISO-8601 with milliseconds (and
    // microseconds when they are not zero).
    static QString plainLine(qint64 epochUs, const QString &message);
    // Base64 of the AES-256-CBC cipher text of the line's UTF-8 bytes.
    static QByteArray encryptLine(const QString &plain);
    // The plain text of one line of the file; none when it does not decrypt.
    static std::optional<QString> decryptLine(const QByteArray &line);
    // Whether a sink is open.
    static bool isOpen();
    // Tests only: closes the sink and forgets the cached key and checks.
    static void closeForTests();
};
