#pragma once

#include "data/net/base_response.h"

#include <exception>

// What a screen tells the user of a service answer or a failed request.
class NetReponseDataCheck {
public:
    // 200: true. Other codes: false, with the service's message as a toast
    // when asked (4003 never: the account session signs out instead).
    static bool checkCode(const BaseReponseData &data, bool isShowToast = false);
};

// Shows the user message for a failed request.
void handleDioException(const std::exception &error);
