/*
 * Looks up a top-level route; tabs and pages give null too.
 */
#include "app_pages.h"

#include "page_catalogue.h"

const PageSpec *AppPages::find(const QString &name)
{
    const PageSpec *spec = PageCatalogue::instance().find(name);
    return spec && spec->kind == PageSpec::Route ? spec : nullptr;
}
