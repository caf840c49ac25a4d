/*
 * Holds the list of what the screens offer, filled once on first use and searched by id or
 * filtered for tabs. The pointers handed out point into that list, so registration has to be over
 * before they are kept.
 */
#include "page_catalogue.h"

#include "log/debug_print.h"

#include <algorithm>

// Generated from the screens' screen.cmake files.
void registerScreens(PageCatalogue &catalogue);

PageCatalogue &PageCatalogue::instance()
{
    static PageCatalogue catalogue;
    return catalogue;
}

PageCatalogue::PageCatalogue() { registerScreens(*this); }

void PageCatalogue::add(PageSpec spec)
{
    // The first registration of an id wins.
    if (find(spec.id)) {
        debugPrint(QStringLiteral("PageCatalogue: %1 is registered twice").arg(spec.id));
        return;
    }
    m_specs.append(std::move(spec));
}

const PageSpec *PageCatalogue::find(const QString &id) const
{
    for (const PageSpec &s : m_specs) {
        if (s.id == id)
            return &s;
    }
    return nullptr;
}

QList<const PageSpec *> PageCatalogue::tabs() const
{
    QList<const PageSpec *> tabs;
    for (const PageSpec &s : m_specs) {
        if (s.kind == PageSpec::Tab)
            tabs << &s;
    }
    // Tabs of equal order stay in the order they were registered.
    std::stable_sort(tabs.begin(), tabs.end(),
                     [](const PageSpec *a, const PageSpec *b) { return a->order < b->order; });
    return tabs;
}
