# TLS, X.509, digests and AES come from Debian's Mbed TLS (i386 build).
target_link_libraries(ombrix_core PUBLIC mbedtls mbedx509 mbedcrypto)
