#pragma once

#include <QString>

class AppUtils {
public:
    // A centred two-second toast; the empty text shows nothing.
    static void showToasts(const QString &text);
};
