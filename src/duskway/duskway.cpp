/*
 * Forwards the application's calls to one process-wide implementation held in slot(). The
 * method-channel implementation is created on the first instance() call that finds the slot empty,
 * so an earlier setInstance() means it is not built at all.
 */
#include "duskway.h"

namespace {
std::unique_ptr<DuskwayPlatform> &slot()
{
    static std::unique_ptr<DuskwayPlatform> instance;
    return instance;
}
}  // namespace

const DuskwayPlatform::Token *DuskwayPlatform::token()
{
    static const Token t;
    return &t;
}

DuskwayPlatform &DuskwayPlatform::instance()
{
    if (!slot())
        slot() = std::make_unique<MethodChannelDuskway>();
    return *slot();
}

bool DuskwayPlatform::setInstance(std::unique_ptr<DuskwayPlatform> platform)
{
    if (!platform || platform->m_token != token())
        return false;
    // The assignment destroys the implementation held before, so references obtained earlier from
    // instance() end here. A refused one is destroyed with the parameter.
    slot() = std::move(platform);
    return true;
}

QCoro::Task<bool> MethodChannelDuskway::initialize() { co_return true; }

QCoro::Task<> MethodChannelDuskway::listen() { co_return; }

QCoro::Task<bool> Duskway::initialize()
{
    QCoro::Task<bool> pending = DuskwayPlatform::instance().initialize();
    const bool ok = co_await pending;
    co_return ok;
}

QCoro::Task<> Duskway::listen()
{
    QCoro::Task<> pending = DuskwayPlatform::instance().listen();
    co_await pending;
}
