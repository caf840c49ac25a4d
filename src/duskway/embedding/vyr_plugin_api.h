/* The C interface between the program (the embedding) and a plugin library.
 * The registrar is a table of functions, so a plugin links against nothing
 * but this header. Binary messages are byte buffers; a handler answers a
 * message through the reply handle it was given (exactly once). */
#ifndef VYR_PLUGIN_API_H
#define VYR_PLUGIN_API_H

/* A C header: C typedefs and headers. */
/* NOLINTBEGIN(modernize-use-using, modernize-deprecated-headers) */
#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#define VYR_PLUGIN_EXPORT __declspec(dllexport)
#else
#define VYR_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VyrReply VyrReply;
typedef void (*VyrMessageHandler)(const uint8_t *message, size_t size, VyrReply *reply, void *userData);

typedef struct VyrPluginRegistrar {
    void *context;
    /* Sets (or with a null handler clears) the handler of a channel. */
    void (*setMessageHandler)(void *context, const char *channel, VyrMessageHandler handler, void *userData);
    /* Answers one message; the reply handle is invalid afterwards. */
    void (*sendReply)(void *context, VyrReply *reply, const uint8_t *data, size_t size);
    /* Hands an object to the registrar, which calls destroy on it when it is torn down. */
    void (*addPlugin)(void *context, void *plugin, void (*destroy)(void *plugin));
} VyrPluginRegistrar;

typedef VyrPluginRegistrar *VyrPluginRegistrarRef;
typedef void (*VyrRegisterWithRegistrarFn)(VyrPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

/* NOLINTEND(modernize-use-using, modernize-deprecated-headers) */
#endif
