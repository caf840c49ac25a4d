#pragma once

#include <QString>

// The package's log: the application's debug-print function.
void kvoLog(const QString &line);
