#pragma once

#include "embedding/plugin_host.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>

// The plugin's platform interface: one shared instance, replaceable only by
// an implementation that extends this class (it must pass the token).
class DuskwayPlatform {
public:
    virtual ~DuskwayPlatform() = default;
    static DuskwayPlatform &instance();
    // False (and nothing replaced) when the implementation was not verified.
    static bool setInstance(std::unique_ptr<DuskwayPlatform> platform);

    virtual QCoro::Task<bool> initialize() = 0;
    virtual QCoro::Task<> listen() = 0;

protected:
    struct Token {};
    explicit DuskwayPlatform(const Token *token) : m_token(token) {}
    static const Token *token();

private:
    const Token *m_token;
};

// Two event sources, created with the object and never fed.
class DuskwayEvents : public QObject {
    Q_OBJECT
signals:
    void intEvent(int value);
    void textEvent(const QString &value);
};

// The default implementation over the method channel "duskway".
class MethodChannelDuskway : public DuskwayPlatform {
public:
    MethodChannelDuskway() : DuskwayPlatform(token()) {}
    QCoro::Task<bool> initialize() override;
    QCoro::Task<> listen() override;

    MethodChannel channel{"duskway"};
    DuskwayEvents events;
};

// What the application uses.
class Duskway {
public:
    virtual ~Duskway() = default;
    QCoro::Task<bool> initialize();
    QCoro::Task<> listen();
};
