#pragma once

#include "http_types.h"
#include "models/host.h"
#include "utils/rw_box.h"

#include <QString>

enum class KvoEngine { standard, kvo };

QString kvoEngineName(KvoEngine engine);

class KvoUtils {
public:
    static inline LateBox box;  // the box "kvo"
    // Opens the box "kvo".
    static void initialize();

    // The endpoint a request is meant for: the one in its extras, else the hub's current.
    static Host getHost(const Json &extras);
    // kvo when the endpoint needs the adapter (and the request goes to it), else standard.
    static KvoEngine engine(const RequestOptions &options);

    // One network log entry (secrets left out).
    static void netlog(const RequestOptions &request, const QString &tag, bool isShowHeaders = true);
    static void netlog(const HttpResponse &response, const QString &tag, bool isShowHeaders = true);
    static void netlog(const HttpError &error, const QString &tag, bool isShowHeaders = true);

    // The texts of an entry (for the log and for tests).
    static QString netlogText(const RequestOptions &request, const HttpResponse *response, const HttpError *error,
                              const QString &tag, bool isShowHeaders);
};
