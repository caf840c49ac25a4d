#pragma once

#include "standard_codec.h"
#include "vyr_plugin_api.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

// Our embedding for plugin libraries: the registrar a plugin registers with,
// and the binary messenger that carries channel messages to its handlers.
class PluginHost {
public:
    static PluginHost &instance();
    ~PluginHost();

    // Loads a plugin library and calls its registration export. A missing
    // library or export is logged; false then.
    bool loadPlugin(const QString &path, const char *registerExport);

    bool hasHandler(const std::string &channel) const { return m_handlers.count(channel) > 0; }
    // Sends one binary message to the channel's handler; an empty answer when none.
    QCoro::Task<std::vector<uint8_t>> send(std::string channel, std::vector<uint8_t> message);

    VyrPluginRegistrarRef registrar() { return &m_registrar; }
    // Destroys the registered plugins (as the embedding does when it is torn down).
    void teardown();

private:
    PluginHost();
    struct Handler {
        VyrMessageHandler fn;
        void *userData;
    };
    static void setMessageHandler(void *context, const char *channel, VyrMessageHandler handler, void *userData);
    static void sendReply(void *context, VyrReply *reply, const uint8_t *data, size_t size);
    static void addPlugin(void *context, void *plugin, void (*destroy)(void *));

    VyrPluginRegistrar m_registrar;
    std::map<std::string, Handler> m_handlers;
    std::vector<std::pair<void *, void (*)(void *)>> m_plugins;
};

// A named method channel over the host's messenger, standard method codec.
class MethodChannel {
public:
    explicit MethodChannel(std::string name) : m_name(std::move(name)) {}
    QCoro::Task<vyrcodec::MethodResult> invokeMethod(std::string method, vyrcodec::Value arguments = vyrcodec::Value());
    const std::string &name() const { return m_name; }

private:
    std::string m_name;
};
