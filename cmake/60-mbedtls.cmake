# TLS, X.509, digests and AES come from Debian's Mbed TLS (i386 build).
target_link_libraries(ombrix_core PUBLIC mbedtls mbedx509 mbedcrypto)

# The built-in certificate bundle of public root authorities.
set(CRT_BUNDLE_PEM /etc/ssl/certs/ca-certificates.crt)
set(CRT_BUNDLE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/gen_crt_bundle.py)
if(EXISTS ${CRT_BUNDLE_PEM})
  list(APPEND CRT_BUNDLE_DEPENDS ${CRT_BUNDLE_PEM})
endif()
add_custom_command(
  OUTPUT ${GENHDR_DIR}/genhdr/x509_crt_bundle.h
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/gen_crt_bundle.py --pem ${CRT_BUNDLE_PEM}
          --out ${GENHDR_DIR}/genhdr/x509_crt_bundle.h
  DEPENDS ${CRT_BUNDLE_DEPENDS}
  COMMENT "Building the certificate bundle")
add_custom_target(genhdr_crt_bundle DEPENDS ${GENHDR_DIR}/genhdr/x509_crt_bundle.h)
add_dependencies(ombrix_core genhdr_crt_bundle)
