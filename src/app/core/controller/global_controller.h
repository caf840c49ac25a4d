#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class GlobalController {
public:
    // True when a user is stored and its uid is greater than 0.
    static bool checkUserLogin();

    // The trimmed text of "channel_config.txt" in the working directory;
    // none when it is missing, unreadable or blank.
    static std::optional<QString> readChannelInfo();

    // Unix time in whole seconds (the program's clock).
    static qint64 getCurrentTime();

    // Signs the user out. The app-state controller installs the handler.
    static void logout();
    static inline std::function<void()> logoutHandler;
};
