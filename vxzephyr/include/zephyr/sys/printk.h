// printk: the kernel log. It is not the console: the host board sends it to a file
// beside the flash image (or stderr).
#pragma once

#include <stdarg.h>

void printk(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void vprintk(const char *fmt, va_list ap);
