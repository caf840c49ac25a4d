#pragma once

#include <QString>

struct PageSpec;

// The names of the top-level routes (registered by their screens with the
// page catalogue).
class AppPages {
public:
    static inline const QString kLogin = QStringLiteral("/desk-login");
    static inline const QString kDashboard = QStringLiteral("/desk-dashboard");
    // The route's entry in the page catalogue; null for an unknown name.
    static const PageSpec *find(const QString &name);
};
