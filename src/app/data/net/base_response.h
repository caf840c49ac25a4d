#pragma once

#include "http_types.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The envelope of every service answer.
struct BaseReponseData {
    static constexpr qint64 kSuccess = 200;
    static constexpr qint64 kLoginExpired = 4003;

    qint64 code = 0;             // 200 success, 4003 login expired
    std::optional<QString> msg;  // for the user
    Json data;                   // null when absent

    // Throws std::runtime_error when "code" is not an integer or "msg" not text.
    static BaseReponseData fromJson(const Json &map);
    Json toJson() const;
};

// The JSON of a decrypted answer: an object or null; throws on anything else
// (malformed JSON or UTF-8 included).
Json parseDecryptedAnswer(const QByteArray &plain);
