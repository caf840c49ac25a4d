/*
 * Holds the account record as one list of fields, VYR_USER_FIELDS, which is expanded wherever code
 * is needed per field. The struct expands it to declare its members, and user.cpp expands it again
 * to read them from JSON and to write them back. A row added to the list therefore reaches the
 * declaration, both conversions and the comparison without further edits.
 */
#pragma once

#include "record_fields.h"

// The signed-in account. Fields take the names of their JSON keys.
// X(kind, key), kinds as in record_fields.h.
#define VYR_USER_FIELDS(X)                                                                                             \
    X(INT0, uid)                                                                                                       \
    X(TEXT0, token)                                                                                                    \
    X(TEXT, username)                                                                                                  \
    X(TEXT, phone)                                                                                                     \
    X(TEXT, email)                                                                                                     \
    X(TEXT, password)                                                                                                  \
    X(INT, type)                                                                                                       \
    X(INT, state)                                                                                                      \
    X(INT, user_level)                                                                                                 \
    X(INT, white_level)                                                                                                \
    X(INT, whitelist)                                                                                                  \
    X(INT, company_id)                                                                                                 \
    X(INT0, expire_time)                                                                                               \
    X(INT0, vip_expire_time)                                                                                           \
    X(INT, use_device_num)                                                                                             \
    X(INT, coupon_count)                                                                                               \
    X(INT, spread_count)                                                                                               \
    X(TEXT, spread_num)                                                                                                \
    X(TEXT, channel)                                                                                                   \
    X(INT, wallet_count)                                                                                               \
    X(INT, jewel_count)                                                                                                \
    X(INT, point_count)                                                                                                \
    X(INT, qr_state)                                                                                                   \
    X(INT, check_in_time)                                                                                              \
    X(INT, created)

// X(TEXT, phone) shows the path of one row: it declares the member phone, fromJson sets it with
// VYR_FIELD_READ_TEXT(obj, "phone"), and toJson stores jsonread::toJson(phone) under "phone". The
// name becomes the key as it stands, so renaming a member also changes the key that is read and
// written.
struct User {
    // The kind in a row must be one that VYR_DECLARE_FIELD accepts and that has a matching
    // VYR_FIELD_READ_ macro, or the expansion does not compile.
    VYR_USER_FIELDS(VYR_DECLARE_FIELD)

    static User fromJson(const Json &obj);
    // Writes a key for each row, token and password included, so treat the result like the
    // credentials themselves.
    Json toJson() const;
    bool operator==(const User &) const = default;
};
