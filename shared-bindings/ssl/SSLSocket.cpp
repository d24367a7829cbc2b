// Placeholder until the TLS session lands.
#include "shared-bindings/ssl/SSLSocket.h"
void common_hal_ssl_sslsocket_close(ssl_sslsocket_obj_t *self) {}
