#include "plugin_host.h"

#include "async/deferred.h"
#include "log/debug_print.h"

#include <QLibrary>

struct VyrReply {
    Deferred<std::vector<uint8_t>> done;
};

PluginHost &PluginHost::instance()
{
    // Lives for the process: plugin libraries may already have run their
    // static destructors when the program's run.
    static auto *host = new PluginHost;
    return *host;
}

PluginHost::PluginHost()
    : m_registrar{this, &PluginHost::setMessageHandler, &PluginHost::sendReply, &PluginHost::addPlugin}
{}

PluginHost::~PluginHost() { teardown(); }

void PluginHost::teardown()
{
    // The list is moved out first, so a second teardown finds nothing to destroy. Handlers are
    // cleared last; their userData may point into plugins just destroyed, so no message may be
    // sent in between.
    auto plugins = std::exchange(m_plugins, {});
    for (auto &[plugin, destroy] : plugins)
        destroy(plugin);
    m_handlers.clear();
}

bool PluginHost::loadPlugin(const QString &path, const char *registerExport)
{
    auto *library = new QLibrary(path);  // stays loaded for the process
    if (!library->load()) {
        debugPrint(QStringLiteral("plugin %1 not loaded: %2").arg(path, library->errorString()));
        delete library;
        return false;
    }
    auto fn = reinterpret_cast<VyrRegisterWithRegistrarFn>(library->resolve(registerExport));
    if (!fn) {
        debugPrint(QStringLiteral("plugin %1 has no export %2").arg(path, QLatin1String(registerExport)));
        return false;
    }
    // True means that the export was called, not that it registered a handler.
    fn(&m_registrar);
    return true;
}

void PluginHost::setMessageHandler(void *context, const char *channel, VyrMessageHandler handler, void *userData)
{
    auto *self = static_cast<PluginHost *>(context);
    if (!channel)
        return;
    if (handler)
        self->m_handlers[channel] = Handler{handler, userData};
    else
        self->m_handlers.erase(channel);
}

void PluginHost::sendReply(void *, VyrReply *reply, const uint8_t *data, size_t size)
{
    if (!reply)
        return;
    // The waiting send() resumes inside resolve, before the handle is deleted.
    reply->done.resolve(std::vector<uint8_t>(data, data + size));
    delete reply;
}

void PluginHost::addPlugin(void *context, void *plugin, void (*destroy)(void *))
{
    static_cast<PluginHost *>(context)->m_plugins.emplace_back(plugin, destroy);
}

QCoro::Task<std::vector<uint8_t>> PluginHost::send(std::string channel, std::vector<uint8_t> message)
{
    auto it = m_handlers.find(channel);
    if (it == m_handlers.end())
        co_return std::vector<uint8_t>();
    auto *reply = new VyrReply;
    // Copied before the handler runs, because sendReply deletes the handle, possibly during the
    // call. An answer given that early is kept in the shared State, and the co_await then does not
    // suspend.
    Deferred<std::vector<uint8_t>> done = reply->done;
    it->second.fn(message.data(), message.size(), reply, it->second.userData);
    co_return co_await done;
}

QCoro::Task<vyrcodec::MethodResult> MethodChannel::invokeMethod(std::string method, vyrcodec::Value arguments)
{
    const std::vector<uint8_t> message = vyrcodec::encodeMethodCall(vyrcodec::MethodCall{method, arguments});
    QCoro::Task<std::vector<uint8_t>> pending = PluginHost::instance().send(m_name, message);
    const std::vector<uint8_t> answer = co_await pending;
    co_return vyrcodec::decodeEnvelope(answer);
}
