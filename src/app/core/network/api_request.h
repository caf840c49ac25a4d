#pragma once

#include "async/cancel_token.h"
#include "data/net/base_response.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class ApiService;

// One request to the service, sent the same way by every caller.
namespace api {

// How a failed request is reported to the user.
enum class OnFailure {
    Log,           // logged only
    Toast,         // the service's message or the request error as a toast (and logged)
    ToastRefusal,  // the service's message as a toast; a request error logged only
};

// How a request ended.
enum class Reply {
    Applied,  // success, and `apply` took the answer
    Refused,  // the code was not success, or `apply` found the answer unusable
    Failed,   // the request failed or reading the answer threw
};

using Call = std::function<QCoro::Task<BaseReponseData>(ApiService &)>;
// Reads a successful answer; false when it is not usable. What it throws
// is a failure like any other.
using Apply = std::function<bool(const BaseReponseData &)>;
// Hears what a failed request threw, after it was reported.
using Failed = std::function<void(const std::exception &)>;

struct Request {
    QString what;  // the request's name in the log
    Call call;
    Apply apply = {};
    OnFailure onFailure = OnFailure::Log;
    CancelToken token = {};
    // Whether the caller still wants the answer, asked once it is in:
    // when not, the request ends quietly (Refused, or Failed for an error)
    // and nothing above runs. A cancelled token counts as not.
    std::function<bool()> live = {};
    Failed failed = {};
    std::optional<QString> base = std::nullopt;  // another endpoint than the hub's
};

// Runs the request, checks the answer's code and hands a successful answer
// to `apply`. Failures are logged as "<what> error: ..." (or toasted).
QCoro::Task<Reply> send(Request request);

}  // namespace api
