// The plugin library: registers the method channel "duskway" and answers
// "getPlatformVersion"; every other method is not implemented.
#include "../embedding/standard_codec.h"
#include "../embedding/vyr_plugin_api.h"

#include <map>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <versionhelpers.h>
#else
#include <sys/utsname.h>
#endif

namespace duskway {

// The plugin object; it holds no state.
class DuskwayPlugin {
public:
    virtual ~DuskwayPlugin() = default;

    std::vector<uint8_t> OnMethodCall(const vyrcodec::MethodCall &call) const
    {
        if (call.method == "getPlatformVersion")
            return vyrcodec::encodeSuccess(vyrcodec::Value(platformVersion()));
        // The empty vector travels as a reply of size 0, which decodeEnvelope reads as
        // notImplemented.
        return {};  // not implemented
    }

private:
    static std::string platformVersion()
    {
#ifdef _WIN32
        std::string version = "Windows ";
        // Each test means "this version or later", so the newest must come first: 6.3 fails the
        // first test, passes the second and yields "Windows 8".
        if (IsWindowsVersionOrGreater(10, 0, 0))
            version += "10+";
        else if (IsWindowsVersionOrGreater(6, 2, 0))
            version += "8";
        else if (IsWindowsVersionOrGreater(6, 1, 0))
            version += "7";
        return version;
#else
        utsname u{};
        if (uname(&u) != 0)
            return "unknown";
        // A sysname of "Linux" and a release of "6.1.0" give "Linux 6.1.0".
        return std::string(u.sysname) + " " + u.release;
#endif
    }
};

namespace {
struct Binding {
    VyrPluginRegistrarRef registrar;
    DuskwayPlugin *plugin;
};

void onMessage(const uint8_t *message, size_t size, VyrReply *reply, void *userData)
{
    auto *binding = static_cast<Binding *>(userData);
    std::vector<uint8_t> answer;
    // Decoding throws on malformed bytes. The exception is turned into an error answer here, since
    // it must not cross the C interface, and the one sendReply below serves both outcomes.
    try {
        answer = binding->plugin->OnMethodCall(vyrcodec::decodeMethodCall(message, size));
    } catch (const std::exception &e) {
        answer = vyrcodec::encodeError("bad-call", e.what());
    }
    binding->registrar->sendReply(binding->registrar->context, reply, answer.data(), answer.size());
}

// One wrapper per registrar handle.
std::map<VyrPluginRegistrarRef, Binding *> &bindings()
{
    static auto *b = new std::map<VyrPluginRegistrarRef, Binding *>;  // outlives static destruction
    return *b;
}

// Runs when the registrar is torn down. The map entry is erased while the binding can still be
// read for its key; after that the same registrar may register anew.
void destroyBinding(void *p)
{
    auto *binding = static_cast<Binding *>(p);
    bindings().erase(binding->registrar);
    delete binding->plugin;
    delete binding;
}
}  // namespace

}  // namespace duskway

extern "C" VYR_PLUGIN_EXPORT void DuskwayPluginCApiRegisterWithRegistrar(VyrPluginRegistrarRef registrar)
{
    using namespace duskway;
    // A second registration with the same registrar does nothing, so the handler and its binding
    // stay in place.
    if (!registrar || bindings().count(registrar))
        return;
    auto *binding = new Binding{registrar, new DuskwayPlugin};
    bindings()[registrar] = binding;
    registrar->setMessageHandler(registrar->context, "duskway", &onMessage, binding);
    // From here the registrar decides when the binding ends. The handler's userData is the same
    // pointer, so the two must go out of use together.
    registrar->addPlugin(registrar->context, binding, &destroyBinding);
}
