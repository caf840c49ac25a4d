#pragma once

// The program's one JSON type: members keep their order, as the service's
// signatures and the stored documents need.
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;
