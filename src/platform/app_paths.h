#pragma once

#include <QString>

// Where the program keeps its files.
namespace AppPaths {
// The application-support directory, created when missing.
QString supportDir();
QString preferencesFile();
}  // namespace AppPaths
