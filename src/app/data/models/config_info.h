/*
 * Holds the remote configuration as plain value types that convert from and to JSON. Each type has
 * a field list, a macro that names a kind and a field per entry. The list is expanded in the
 * struct to declare the members, and in config_info.cpp once to read and once to write them, so
 * the three stay in step. ConfigInfo contains the other two types, one as a single optional object
 * and one as an optional list, and converts them along with itself.
 */
#pragma once

#include "user.h"

#include <QList>

// Nested in ConfigInfo: the promotional picture dialog.
#define VYR_ACTIVITY_FIELDS(X)                                                                                         \
    X(INT, id)                                                                                                         \
    X(TEXT, title)                                                                                                     \
    X(TEXT, desc)                                                                                                      \
    X(TEXT, image_url)                                                                                                 \
    X(TEXT, link_url)                                                                                                  \
    X(INT, skip_type)                                                                                                  \
    X(INT, expire_time)                                                                                                \
    X(TEXT, btn_title)

// ShowUtils::showActivityImageDialog works from three of these fields: no image_url means no
// dialog, expire_time is the gap in hours between two shows, and link_url is what a click on the
// picture opens.
struct ActivityInfo {
    // One member per entry of the list above. A new entry there is declared, read, written and
    // compared with no other change; renaming one also renames its JSON key.
    VYR_ACTIVITY_FIELDS(VYR_DECLARE_FIELD)

    static ActivityInfo fromJson(const Json &obj);
    // Writes a key for each field, also for one that holds no value.
    Json toJson() const;
    // Compares field by field. A field with no value differs from one with an empty text, although
    // the activity dialog treats a missing and an empty link_url alike.
    bool operator==(const ActivityInfo &) const = default;
};

// All entries are of kind TEXT, so qrcode_base64 is carried as the text that came and is not
// decoded here.
#define VYR_SHARE_FIELDS(X)                                                                                            \
    X(TEXT, title)                                                                                                     \
    X(TEXT, content)                                                                                                   \
    X(TEXT, link_url)                                                                                                  \
    X(TEXT, qrcode_base64)

// One entry of ConfigInfo's share_info list. An entry that is not a JSON object makes the read of
// the whole configuration throw.
struct ShareInfo {
    VYR_SHARE_FIELDS(VYR_DECLARE_FIELD)

    static ShareInfo fromJson(const Json &obj);
    // Called for each entry in turn when ConfigInfo is written, so the list keeps its order.
    Json toJson() const;
    // Also used when two ConfigInfo are compared: their share_info lists match only with equal
    // entries in the same order.
    bool operator==(const ShareInfo &) const = default;
};

// The remote configuration. Every field may hold no value. Kinds beyond
// those of User: INTLIST (lenient integer list), ACTIVITY, SHARES.
#define VYR_CONFIG_FIELDS(X)                                                                                           \
    X(INT, vpn_interval_time)                                                                                          \
    X(INT, give_check_in_time)                                                                                         \
    X(INT, give_invite_time)                                                                                           \
    X(INT, give_register_time)                                                                                         \
    X(INT, give_bind_time)                                                                                             \
    X(INT, give_free_vip_time)                                                                                         \
    X(INT, show_share_view)                                                                                            \
    X(INT, login_device_limit)                                                                                         \
    X(INT, route_control)                                                                                              \
    X(INT, is_Check)                                                                                                   \
    X(INT, is_show_pc_scan)                                                                                            \
    X(INT, is_use_admob_banner)                                                                                        \
    X(INT, is_show_webclip_entry)                                                                                      \
    X(INT, show_connect_protect)                                                                                       \
    X(INT, is_speed_disallow_self_app)                                                                                 \
    X(TEXT, official_website)                                                                                          \
    X(INT, coupon_show_interval_time)                                                                                  \
    X(TEXT, dns)                                                                                                       \
    X(TEXT, host_res)                                                                                                  \
    X(TEXT, network_image_path)                                                                                        \
    X(TEXT, applist_url)                                                                                               \
    X(TEXT, website_nav_url)                                                                                           \
    X(TEXT, faq_url)                                                                                                   \
    X(TEXT, contact_us_image_url)                                                                                      \
    X(TEXT, contact_email)                                                                                             \
    X(INT, find_us_interval_time)                                                                                      \
    X(TEXT, route_model_desc)                                                                                          \
    X(TEXT, route_model_app_hint)                                                                                      \
    X(INT, route_exclude_system_app)                                                                                   \
    X(INTLIST, tun_status_white_list)                                                                                  \
    X(INTLIST, log_white_list)                                                                                         \
    X(ACTIVITY, activity_info)                                                                                         \
    X(SHARES, share_info)

// Reading drops items that are not integers, so ["x"] gives an empty list, while a missing key or
// a value that is not a list gives no value.
#define VYR_FIELD_TYPE_INTLIST std::optional<QList<qint64>>
// Held by value, so copying a ConfigInfo copies the activity too. No value is written as null.
#define VYR_FIELD_TYPE_ACTIVITY std::optional<ActivityInfo>
// No value and an empty list are different states: they are written as null and [] and compare as
// unequal.
#define VYR_FIELD_TYPE_SHARES std::optional<QList<ShareInfo>>
#define VYR_FIELD_INIT_INTLIST
#define VYR_FIELD_INIT_ACTIVITY
#define VYR_FIELD_INIT_SHARES

// Must stand after ActivityInfo and ShareInfo, because it holds them by value and needs their full
// definitions.
struct ConfigInfo {
    // The list uses the three kinds defined just above, so their macros have to come before this
    // line. A further kind also needs its read and write macros in config_info.cpp.
    VYR_CONFIG_FIELDS(VYR_DECLARE_FIELD)

    static ConfigInfo fromJson(const Json &obj);
    // Nested objects are written through their own toJson, and the result has the keys that
    // fromJson looks for.
    Json toJson() const;
    // Reaches down into activity_info and share_info through their own comparisons, so a change in
    // one nested text makes two configurations differ.
    bool operator==(const ConfigInfo &) const = default;

    // Takes the list itself, not an object with a key, and follows the same lenient rules as the
    // INTLIST fields: null or another non-list gives no value, and unusable items are left out.
    static std::optional<QList<qint64>> readIntList(const Json &value);
};
