/*
 * Converts the service's answer envelope between JSON and BaseReponseData and parses the decrypted
 * text that holds it. Shape errors surface as exceptions, so a caller that gets a value back can
 * rely on an integer code.
 */
#include "base_response.h"

#include <stdexcept>

BaseReponseData BaseReponseData::fromJson(const Json &map)
{
    if (!map.is_object())
        throw std::runtime_error("the envelope is not an object");
    BaseReponseData d;
    const auto code = map.find("code");
    // A code of 200.0 or "200" is refused, as only a JSON integer passes.
    if (code == map.end() || !code->is_number_integer())
        throw std::runtime_error("the envelope's code is not an integer");
    d.code = code->get<qint64>();
    const auto msg = map.find("msg");
    if (msg != map.end() && !msg->is_null()) {
        if (!msg->is_string())
            throw std::runtime_error("the envelope's msg is not text");
        d.msg = QString::fromStdString(msg->get<std::string>());
    }
    const auto data = map.find("data");
    if (data != map.end())
        d.data = *data;
    return d;
}

Json BaseReponseData::toJson() const
{
    Json j = Json::object();
    j["code"] = code;
    j["msg"] = msg ? Json(msg->toStdString()) : Json();
    j["data"] = data;
    return j;
}

Json parseDecryptedAnswer(const QByteArray &plain)
{
    // The parser rejects malformed UTF-8 (outside strings nothing but ASCII is JSON).
    Json decoded = Json::parse(plain.constBegin(), plain.constEnd());
    // Null passes here, and ApiService::send() then rejects it as an answer without a body.
    if (!decoded.is_object() && !decoded.is_null())
        throw std::runtime_error("the decrypted answer is not a JSON object");
    return decoded;
}
