/*
 * Hands out references to function-local statics filled by the generated factories, so concurrent
 * first calls still build each object once.
 */
#include "brand_manager.h"

const BrandConfig &BrandManager::config()
{
    static const BrandConfig c = generated::makeBrandConfig();
    return c;
}

const BrandTheme &BrandManager::theme()
{
    static const BrandTheme t = generated::makeBrandTheme();
    return t;
}

const BrandSettings &BrandManager::settings()
{
    static const BrandSettings s = generated::makeBrandSettings();
    return s;
}
