#pragma once

#include "http_types.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The envelope of every service answer.
struct BaseReponseData {
    static constexpr qint64 kSuccess = 200;
    static constexpr qint64 kLoginExpired = 4003;

    // What an answer's code means to the caller.
    enum class Kind {
        Success,       // 200
        LoginExpired,  // 4003: the account has to sign in again
        Refused,       // any other code: the service said no (msg says why)
    };

    qint64 code = 0;             // 200 success, 4003 login expired
    std::optional<QString> msg;  // for the user
    Json data;                   // null when absent

    Kind kind() const
    {
        return code == kSuccess ? Kind::Success : code == kLoginExpired ? Kind::LoginExpired : Kind::Refused;
    }

    // Throws std::runtime_error when "code" is not an integer or "msg" not text.
    static BaseReponseData fromJson(const Json &map);
    Json toJson() const;
};

// The JSON of a decrypted answer: an object or null; throws on anything else
// (malformed JSON or UTF-8 included).
Json parseDecryptedAnswer(const QByteArray &plain);
