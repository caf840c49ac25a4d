#pragma once

#include "core/overlays/overlay_services.h"

// Shows the modal loading layer for its lifetime (when `on`), so every way
// out of a request, an early return or an exception included, takes it
// down. Scopes nest: the layer stays while any of them is open.
class LoadingScope {
public:
    explicit LoadingScope(bool on = true) : m_on(on)
    {
        if (m_on)
            DialogService::instance().beginLoading();
    }
    ~LoadingScope() { dismiss(); }
    // Ends this scope before its end.
    void dismiss()
    {
        if (m_on)
            DialogService::instance().endLoading();
        m_on = false;
    }
    LoadingScope(const LoadingScope &) = delete;
    LoadingScope &operator=(const LoadingScope &) = delete;

private:
    bool m_on;
};
