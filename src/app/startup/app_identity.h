#pragma once

// Names that place the program's files (application-support directory).
namespace AppIdentity {
void apply();
}
