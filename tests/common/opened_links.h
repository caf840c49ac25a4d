#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

namespace testutil {
// Takes the web addresses the program hands to the system while it lives,
// through Qt's own URL handlers, instead of a browser. Without one (the
// offscreen platform has none) no browser takes an address.
class OpenedLinks : public QObject {
    Q_OBJECT
public:
    // Each address goes to `sink` when one is given, else to `urls`.
    explicit OpenedLinks(std::function<void(const QUrl &)> sink = {}) : m_sink(std::move(sink))
    {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    ~OpenedLinks() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url)
    {
        if (m_sink)
            m_sink(url);
        else
            urls << url;
    }

private:
    std::function<void(const QUrl &)> m_sink;
};
}  // namespace testutil
