// USB/IP server: the host side of the board's USB device port. Listens on
// 127.0.0.1 only; each connection may list the device and import it (one importer
// at a time), after which the connection carries the device's USB traffic.
#pragma once

// Starts listening on `port` (0: any free port). Returns the port, or -errno.
int vx_usbip_server_start(int port);
void vx_usbip_server_stop(void);
