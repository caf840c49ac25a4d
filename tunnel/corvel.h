/* The native tunnel library's C interface ("corvel1743638400").
 * Texts are NUL-terminated UTF-8. The caller owns and frees its arguments;
 * results belong to the library and stay readable until the next call of the
 * same export on the same thread. */
#ifndef CORVEL_H
#define CORVEL_H

#ifdef _WIN32
#define CORVEL_API __declspec(dllexport)
#else
#define CORVEL_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif
/* A C header: C's typedefs and (void). */
/* NOLINTBEGIN(modernize-use-using,modernize-redundant-void-arg) */

/* The tunnel configuration (JSON object). Empty text on success, else an error
 * message (one containing "not ready" asks for adapter recovery); may be null. */
CORVEL_API const char *Init(const char *config);
/* Blocks for the life of the tunnel; returns after Close. */
CORVEL_API void Start(void);
/* Stops the tunnel and makes Start return; harmless when idle. */
CORVEL_API void Close(void);
/* {"Routes": [...], "RemoveRoutes": [...], "RemoveDomainAndIPs": [...]}; the result is only logged. */
CORVEL_API const char *SetRoutes(const char *routes);
/* A host configuration document for the seed domain; may be empty or null. */
CORVEL_API const char *GetDomain(const char *domain, const char *unused);
/* {"code": 200, "result": {"private": ..., "public": ...}} */
CORVEL_API const char *GetPrivateAndPubKey(void);
/* Optional: the tunnel's figures, {"connected": bool, "handshake_age_s":
 * seconds since the last handshake (-1 before the first), "rx_bytes",
 * "tx_bytes", "routes_through", "routes_around"}; only "connected" while
 * idle. A library without it still works: the figures are then unknown. */
CORVEL_API const char *GetStats(void);
/* Optional: the status and log events ({"type": "status", "value": 200},
 * {"type": "log", "value": text}) go to `callback`, on a thread of the
 * library's, instead of as datagrams to the configuration's "local_addr";
 * null goes back to datagrams. A library without it sends datagrams. */
typedef void (*CorvelEventFn)(const char *event);
CORVEL_API void SetEventCallback(CorvelEventFn callback);
/* Optional: the kill switch, {"on": false} or {"on": true, "rules": {"through":
 * [ranges], "around": [ranges], "around_names": [host names], "block_ipv6":
 * bool}}; empty text on success, else the error. GetStats then tells
 * "kill_switch": whether its rules are in force. May be called from any
 * thread. */
CORVEL_API const char *SetKillSwitch(const char *request);
/* Optional: the network under a running tunnel changed; the routes around
 * it (the endpoint's among them) move to the way out there is now, and
 * WireGuard carries on over it. Empty text when they are on it, else the
 * error. A library without it: the caller makes the tunnel anew. */
CORVEL_API const char *Repin(void);

typedef const char *(*CorvelInitFn)(const char *);
typedef void (*CorvelStartFn)(void);
typedef void (*CorvelCloseFn)(void);
typedef const char *(*CorvelSetRoutesFn)(const char *);
typedef const char *(*CorvelGetDomainFn)(const char *, const char *);
typedef const char *(*CorvelGetKeysFn)(void);
typedef const char *(*CorvelGetStatsFn)(void);
typedef void (*CorvelSetEventCallbackFn)(CorvelEventFn);
typedef const char *(*CorvelSetKillSwitchFn)(const char *);
typedef const char *(*CorvelRepinFn)(void);

/* NOLINTEND(modernize-use-using,modernize-redundant-void-arg) */
#ifdef __cplusplus
}
#endif

#endif
