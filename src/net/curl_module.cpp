// libvyr_curl.so: libcurl's archive linked whole with its TLS and HTTP/3
// libraries, and the one function that hands out its entry points.
#include "curl_module.h"

extern "C" __attribute__((visibility("default"))) const VyrCurlApi *vyr_curl_api()
{
    static const VyrCurlApi api{
        sizeof(VyrCurlApi),        &curl_global_init,         &curl_version_info,    &curl_easy_init,
        &curl_easy_cleanup,        &curl_easy_strerror,       &curl_easy_setopt,     &curl_easy_getinfo,
        &curl_multi_init,          &curl_multi_cleanup,       &curl_multi_setopt,    &curl_multi_add_handle,
        &curl_multi_remove_handle, &curl_multi_socket_action, &curl_multi_info_read, &curl_slist_append,
        &curl_slist_free_all,      &curl_mime_init,           &curl_mime_free,       &curl_mime_addpart,
        &curl_mime_name,           &curl_mime_filename,       &curl_mime_type,       &curl_mime_data,
    };
    return &api;
}
