#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class GlobalController {
public:
    // True when a user is stored and its uid is greater than 0.
    static bool checkUserLogin();

    // The channel named in channel_config.txt beside the program, if it
    // holds a name of 1 to 32 letters, digits, '_' or '-'.
    static std::optional<QString> readChannelInfo();
    static QString (*channelFolder)();  // tests point it elsewhere

    // Unix time in whole seconds (the program's clock).
    static qint64 getCurrentTime();

    // Signs the user out in the background (see logoutAsync); a request while
    // a sign-out runs joins it.
    static void logout();
    // The service called the login expired (once per account): the message
    // as a toast, then sign-out.
    static void sessionExpired(const QString &message);
    // Disconnect first, clear the user data, remove the app-state
    // controllers, then open the sign-in route.
    static QCoro::Task<> logoutAsync();

    // Empties the preferences store but for the last account, the device
    // UUID and the tunnel key pair.
    static void clearUserData();
    // Carries the route-mode choice of earlier versions over, once.
    static void calibrateSmartRouteFromOldCache();

    // Uploads a copy ("temp_" + name, beside it) of a local file; the path
    // the service assigned, or none.
    static QCoro::Task<std::optional<QString>> uploadFile(QString file);
    // Downloads the configuration's contact picture into the downloads
    // folder (else the support folder) as "qr_<brand>_<ms>.png", with toasts.
    static QCoro::Task<> saveQr();

    // Opens url in the browser when it is not empty (banner and marquee clicks).
    static void handleLinkUrl(const QString &url);

    // Whether the stored user's uid is on the stored configuration's log whitelist.
    static bool isUserWhitelisted();
};
