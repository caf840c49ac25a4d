/*
 * Hands a link's DNS servers to systemd-resolved over the system bus and takes them back.
 * resolvedSetLinkDns builds the server list piece by piece, sends it, and then has all names
 * routed to that link; resolvedRevertLink drops the link's settings in one call. Each opens its
 * own bus connection and closes it on return, so the two have only the link index in common.
 */
#include "resolved.h"

#include <arpa/inet.h>
#include <systemd/sd-bus.h>

#include <cstring>
#include <memory>

namespace corvel {

namespace {
constexpr const char *kService = "org.freedesktop.resolve1";
constexpr const char *kPath = "/org/freedesktop/resolve1";
constexpr const char *kManager = "org.freedesktop.resolve1.Manager";

struct BusDeleter {
    void operator()(sd_bus *bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;

Bus openBus(std::string &error)
{
    sd_bus *bus = nullptr;
    const int r = sd_bus_open_system(&bus);
    if (r < 0) {
        error = std::string("no system bus: ") + std::strerror(-r);
        return nullptr;
    }
    return Bus(bus);
}

std::string failure(const char *what, int r, const sd_bus_error &err)
{
    // `err` may be empty, as when the message could not even be built; the text then comes from
    // the code, a negative errno value.
    return std::string(what) + ": " + (err.message ? err.message : std::strerror(-r));
}
}  // namespace

std::string resolvedSetLinkDns(int ifindex, const std::vector<std::string> &servers)
{
    std::string error;
    Bus bus = openBus(error);
    if (!bus)
        return error;
    sd_bus_message *msg = nullptr;
    int r = sd_bus_message_new_method_call(bus.get(), &msg, kService, kPath, kManager, "SetLinkDNS");
    if (r < 0)
        return failure("SetLinkDNS", r, SD_BUS_ERROR_NULL);
    std::unique_ptr<sd_bus_message, decltype(&sd_bus_message_unref)> owned(msg, sd_bus_message_unref);
    r = sd_bus_message_append(msg, "i", ifindex);
    // The body is ia(iay): the link index, then an array of structs of family and raw address.
    // Once a step fails, `r < 0 ? r :` skips the rest and keeps the first error for the check
    // after the call.
    r = r < 0 ? r : sd_bus_message_open_container(msg, 'a', "(iay)");
    for (const auto &server : servers) {
        unsigned char addr[16];
        int family = AF_INET;
        size_t size = 4;
        if (inet_pton(AF_INET, server.c_str(), addr) != 1) {
            if (inet_pton(AF_INET6, server.c_str(), addr) != 1)
                continue;
            family = AF_INET6;
            size = 16;
        }
        r = r < 0 ? r : sd_bus_message_open_container(msg, 'r', "iay");
        r = r < 0 ? r : sd_bus_message_append(msg, "i", family);
        r = r < 0 ? r : sd_bus_message_append_array(msg, 'y', addr, size);
        r = r < 0 ? r : sd_bus_message_close_container(msg);
    }
    r = r < 0 ? r : sd_bus_message_close_container(msg);
    sd_bus_error err = SD_BUS_ERROR_NULL;
    r = r < 0 ? r : sd_bus_call(bus.get(), msg, 0, &err, nullptr);
    if (r < 0) {
        // The bus answers with these names when nobody owns the service name, so they mean an
        // absent resolver rather than a refused setting.
        const bool absent = sd_bus_error_has_name(&err, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
                            sd_bus_error_has_name(&err, SD_BUS_ERROR_NAME_HAS_NO_OWNER);
        std::string text = absent ? std::string("systemd-resolved is not running") : failure("SetLinkDNS", r, err);
        // Freed only now, as failure reads the message inside `err`.
        sd_bus_error_free(&err);
        return text;
    }
    // Every name is asked through the tunnel's servers while it is up.
    r = sd_bus_call_method(bus.get(), kService, kPath, kManager, "SetLinkDomains", &err, nullptr, "ia(sb)", ifindex, 1,
                           ".", 1);
    // The 1 after "." in the call above marks the root domain as routing-only: it matches every
    // name but is not appended to short ones.
    if (r >= 0)
        r = sd_bus_call_method(bus.get(), kService, kPath, kManager, "SetLinkDefaultRoute", &err, nullptr, "ib",
                               ifindex, 1);
    std::string text = r < 0 ? failure("SetLinkDomains", r, err) : std::string();
    sd_bus_error_free(&err);
    return text;
}

// The outcome is not reported; without a bus, nothing is done.
void resolvedRevertLink(int ifindex)
{
    std::string error;
    Bus bus = openBus(error);
    if (!bus)
        return;
    sd_bus_error err = SD_BUS_ERROR_NULL;
    sd_bus_call_method(bus.get(), kService, kPath, kManager, "RevertLink", &err, nullptr, "i", ifindex);
    sd_bus_error_free(&err);
}

}  // namespace corvel
