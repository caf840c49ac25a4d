/*
 * Describes the answer to a version query as a field list that declares the members here and
 * drives both JSON conversions in version_check.cpp, and tells from it whether the update is
 * forced.
 */
#pragma once

#include "record_fields.h"

// The data object of the version endpoint.
#define VYR_VERSION_CHECK_FIELDS(X)                                                                                    \
    X(TEXT, bundle_id)                                                                                                 \
    X(INT0, vercode)                                                                                                   \
    X(TEXT, vername)                                                                                                   \
    X(TEXT, app_url)                                                                                                   \
    X(TEXT, log)                                                                                                       \
    X(TEXT, md5)                                                                                                       \
    X(INT, state)                                                                                                      \
    X(INT, use_browser)

struct VersionCheck {
    // state needs a kind that yields an optional, because isForced calls value_or(1) on it: 0
    // gives false, 2 gives true, and an absent state becomes 1 and gives true.
    VYR_VERSION_CHECK_FIELDS(VYR_DECLARE_FIELD)

    static VersionCheck fromJson(const Json &obj);
    Json toJson() const;
    // "state" 0 is an optional update; any other value, and none, is forced.
    bool isForced() const { return state.value_or(1) != 0; }
};
