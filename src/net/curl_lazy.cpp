// The libcurl calls of this library, answered by libvyr_curl.so: libcurl
// with GnuTLS, ngtcp2, nghttp2 and nghttp3 behind it, opened at the first
// call rather than loaded and relocated with the program at start-up (the
// first window needs none of it). The module is looked for beside the
// executable (the installed layout), then, for a program of the build tree,
// in the build tree. Without it
// every call fails the way libcurl reports a failed set-up, so a request
// ends with an error rather than a crash.

// These are the functions themselves, not calls: no type-checking macros.
#define CURL_DISABLE_TYPECHECK
#include "curl_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

// libcurl's own signatures end their named parameters with an enum (int
// sized, passed as an int), which clang's check of va_start reports.
#ifdef __clang__
#pragma clang diagnostic ignored "-Wvarargs"
#endif

namespace {
void *openModule()
{
    constexpr const char *name = "libvyr_curl.so";
    std::string self(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n > 0) {
        self.resize(size_t(n));
        const std::string beside = self.substr(0, self.rfind('/') + 1) + name;
        if (access(beside.c_str(), R_OK) == 0)
            return dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
        // Programs of the build tree (tests, benchmarks) take the built
        // module; an installed program only the one beside it.
        if (self.rfind(VYR_CURL_BUILD_DIR, 0) == 0)
            return dlopen(VYR_CURL_MODULE_BUILT, RTLD_NOW | RTLD_LOCAL);
    }
    return nullptr;
}

const VyrCurlApi *load()
{
    void *module = openModule();
    auto *table = module ? reinterpret_cast<decltype(&vyr_curl_api)>(dlsym(module, "vyr_curl_api")) : nullptr;
    if (!table) {
        const char *why = dlerror();
        std::fprintf(stderr, "libcurl module not loaded: %s\n", why ? why : "not found beside the program");
        return nullptr;
    }
    const VyrCurlApi *api = table();
    if (!api || api->size != sizeof(VyrCurlApi)) {
        std::fprintf(stderr, "libcurl module not loaded: it comes from another build\n");
        return nullptr;
    }
    return api;
}

// libcurl's table, or null when the module could not be opened.
const VyrCurlApi *api()
{
    static const VyrCurlApi *const table = load();  // thread-safe, once
    return table;
}

// What an option's value is, from the range its number lies in (curl.h's
// CURLOPTTYPE_*): the same for easy and multi options.
enum class Arg { number, object, function, offset };
Arg argOf(int option)
{
    if (option < CURLOPTTYPE_OBJECTPOINT)
        return Arg::number;
    if (option < CURLOPTTYPE_FUNCTIONPOINT)
        return Arg::object;
    if (option < CURLOPTTYPE_OFF_T)
        return Arg::function;
    if (option < CURLOPTTYPE_BLOB)
        return Arg::offset;
    return Arg::object;
}

using AnyFunction = void (*)();

// Reads the option's value as the type its number names and hands it on.
template<typename Handle, typename Option, typename Code>
Code passOption(Code (*set)(Handle, Option, ...), Handle handle, Option option, va_list &args)
{
    // The branches differ in the type va_arg reads.
    // NOLINTBEGIN(bugprone-branch-clone)
    switch (argOf(option)) {
    case Arg::number: return set(handle, option, va_arg(args, long));
    case Arg::object: return set(handle, option, va_arg(args, void *));
    case Arg::function: return set(handle, option, va_arg(args, AnyFunction));
    case Arg::offset: return set(handle, option, va_arg(args, curl_off_t));
    }
    // NOLINTEND(bugprone-branch-clone)
    return set(handle, option, va_arg(args, void *));
}
}  // namespace

CURLcode curl_global_init(long flags) { return api() ? api()->global_init(flags) : CURLE_FAILED_INIT; }

curl_version_info_data *curl_version_info(CURLversion stamp) { return api() ? api()->version_info(stamp) : nullptr; }

CURL *curl_easy_init() { return api() ? api()->easy_init() : nullptr; }

void curl_easy_cleanup(CURL *handle)
{
    if (api())
        api()->easy_cleanup(handle);
}

const char *curl_easy_strerror(CURLcode code)
{
    return api() ? api()->easy_strerror(code) : "libcurl is not available";
}

CURLcode curl_easy_setopt(CURL *handle, CURLoption option, ...)
{
    if (!api())
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    const CURLcode result = passOption(api()->easy_setopt, handle, option, args);
    va_end(args);
    return result;
}

CURLcode curl_easy_getinfo(CURL *handle, CURLINFO info, ...)
{
    if (!api())
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    void *out = va_arg(args, void *);  // every kind of info is written through a pointer
    va_end(args);
    return api()->easy_getinfo(handle, info, out);
}

CURLM *curl_multi_init() { return api() ? api()->multi_init() : nullptr; }

CURLMcode curl_multi_cleanup(CURLM *multi) { return api() ? api()->multi_cleanup(multi) : CURLM_BAD_HANDLE; }

CURLMcode curl_multi_setopt(CURLM *multi, CURLMoption option, ...)
{
    if (!api())
        return CURLM_BAD_HANDLE;
    va_list args;
    va_start(args, option);
    const CURLMcode result = passOption(api()->multi_setopt, multi, option, args);
    va_end(args);
    return result;
}

CURLMcode curl_multi_add_handle(CURLM *multi, CURL *handle)
{
    return api() ? api()->multi_add_handle(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM *multi, CURL *handle)
{
    return api() ? api()->multi_remove_handle(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_socket_action(CURLM *multi, curl_socket_t socket, int events, int *running)
{
    return api() ? api()->multi_socket_action(multi, socket, events, running) : CURLM_BAD_HANDLE;
}

CURLMsg *curl_multi_info_read(CURLM *multi, int *left) { return api() ? api()->multi_info_read(multi, left) : nullptr; }

curl_slist *curl_slist_append(curl_slist *list, const char *text)
{
    return api() ? api()->slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist *list)
{
    if (api())
        api()->slist_free_all(list);
}

curl_mime *curl_mime_init(CURL *handle) { return api() ? api()->mime_init(handle) : nullptr; }

void curl_mime_free(curl_mime *mime)
{
    if (api())
        api()->mime_free(mime);
}

curl_mimepart *curl_mime_addpart(curl_mime *mime) { return api() ? api()->mime_addpart(mime) : nullptr; }

CURLcode curl_mime_name(curl_mimepart *part, const char *name)
{
    return api() ? api()->mime_name(part, name) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_filename(curl_mimepart *part, const char *name)
{
    return api() ? api()->mime_filename(part, name) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_type(curl_mimepart *part, const char *type)
{
    return api() ? api()->mime_type(part, type) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_data(curl_mimepart *part, const char *data, size_t size)
{
    return api() ? api()->mime_data(part, data, size) : CURLE_FAILED_INIT;
}
