#pragma once

// The modal loading layer of the dialog overlay.
class LoadingDialog {
public:
    static void show();
    static void dismiss();
};

// Shows the loading layer for its lifetime (when `on`), so every way out of
// a request, an early return or an exception included, takes it down.
class LoadingScope {
public:
    explicit LoadingScope(bool on = true) : m_on(on)
    {
        if (m_on)
            LoadingDialog::show();
    }
    ~LoadingScope() { dismiss(); }
    // Takes the layer down before the scope ends.
    void dismiss()
    {
        if (m_on)
            LoadingDialog::dismiss();
        m_on = false;
    }
    LoadingScope(const LoadingScope &) = delete;
    LoadingScope &operator=(const LoadingScope &) = delete;

private:
    bool m_on;
};
