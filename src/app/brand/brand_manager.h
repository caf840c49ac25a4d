#pragma once

#include "brand_config.h"
#include "brand_theme.h"

// The brand's build constants, each created on first use and kept for the process.
class BrandManager {
public:
    static const BrandConfig &config();
    static const BrandTheme &theme();
    static const BrandSettings &settings();
};
