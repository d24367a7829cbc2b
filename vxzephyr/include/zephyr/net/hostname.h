// The network host name (at most NET_HOSTNAME_MAX_LEN characters).
#pragma once

#include <stddef.h>

#define NET_HOSTNAME_MAX_LEN 63

#ifdef __cplusplus
extern "C" {
#endif

const char *net_hostname_get(void);
// 0, or -ENOMEM when the name is too long.
int net_hostname_set(const char *host, size_t len);

#ifdef __cplusplus
}
#endif
