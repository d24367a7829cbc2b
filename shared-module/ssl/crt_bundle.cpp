// Bundle index and verification. The index (a pointer per entry) is built once
// on the supervisor heap; the bundle itself stays in read-only memory. The verify
// callback acts only on a certificate whose sole fault is that its issuer is not
// among the configured authorities: it looks the issuer up in the bundle and
// checks the certificate's signature with that authority's key. A certificate
// that also carries another fault (expired, wrong name, or signed with a hash
// the configuration refuses) keeps its flags and is rejected.
#include <string.h>

#include <mbedtls/md.h>
#include <mbedtls/pk.h>
#include <mbedtls/x509_crt.h>

#include "genhdr/x509_crt_bundle.h"
#include "py/mpprint.h"
#include "shared-module/ssl/crt_bundle.h"
#include "supervisor/shared/port_heap.h"

#define BUNDLE_HEADER_OFFSET (2)
#define CRT_HEADER_OFFSET (4)

typedef struct {
    const uint8_t **crts;
    uint16_t num_certs;
    size_t x509_crt_bundle_len;
} crt_bundle_t;

static crt_bundle_t s_crt_bundle;
static mbedtls_x509_crt s_dummy_crt;

static void console_line(const char *text) {
    ks_printf(&ks_plat_print, "x509-crt-bundle:%s\n", text);
}

int crt_bundle_init(const uint8_t *bundle, size_t len) {
    if (len < 6) {
        console_line("Invalid certificate bundle");
        return -22;
    }
    uint16_t num = (uint16_t)((bundle[0] << 8) | bundle[1]);
    if (num > CRT_BUNDLE_MAX_CERTS) {
        return -7;
    }
    const uint8_t **crts = (const uint8_t **)port_malloc(sizeof(const uint8_t *) * (num ? num : 1), false);
    if (crts == nullptr) {
        console_line("Unable to allocate memory for bundle");
        return -12;
    }
    const uint8_t *p = bundle + BUNDLE_HEADER_OFFSET;
    const uint8_t *end = bundle + len;
    for (uint16_t i = 0; i < num; i++) {
        if (p + CRT_HEADER_OFFSET > end) {
            port_free(crts);
            console_line("Invalid certificate bundle");
            return -22;
        }
        size_t name_len = (size_t)((p[0] << 8) | p[1]);
        size_t key_len = (size_t)((p[2] << 8) | p[3]);
        crts[i] = p;
        p += CRT_HEADER_OFFSET + name_len + key_len;
    }
    if (p > end) {
        port_free(crts);
        console_line("Invalid certificate bundle");
        return -22;
    }
    if (s_crt_bundle.crts != nullptr) {
        port_free((void *)s_crt_bundle.crts);
    }
    s_crt_bundle.crts = crts;
    s_crt_bundle.num_certs = num;
    s_crt_bundle.x509_crt_bundle_len = len;
    return 0;
}

static int check_signature(const mbedtls_x509_crt *child, const uint8_t *pub_key_buf, size_t pub_key_len) {
    mbedtls_pk_context parent;
    mbedtls_pk_init(&parent);
    int ret = mbedtls_pk_parse_public_key(&parent, pub_key_buf, pub_key_len);
    if (ret != 0) {
        ks_printf(&ks_plat_print, "x509-crt-bundle:PK parse failed with error %X\n", ret);
        mbedtls_pk_free(&parent);
        return ret;
    }
    const mbedtls_md_info_t *md_info = mbedtls_md_info_from_type(child->sig_md);
    unsigned char hash[MBEDTLS_MD_MAX_SIZE];
    if (md_info == nullptr || (ret = mbedtls_md(md_info, child->tbs.p, child->tbs.len, hash)) != 0) {
        ks_printf(&ks_plat_print, "x509-crt-bundle:Internal mbedTLS error %X\n", ret);
        mbedtls_pk_free(&parent);
        return ret != 0 ? ret : MBEDTLS_ERR_X509_FATAL_ERROR;
    }
    ret = mbedtls_pk_verify_ext(child->sig_pk, child->sig_opts, &parent, child->sig_md, hash,
                                mbedtls_md_get_size(md_info), child->sig.p, child->sig.len);
    if (ret != 0) {
        ks_printf(&ks_plat_print, "x509-crt-bundle:PK verify failed with error %X\n", ret);
    }
    mbedtls_pk_free(&parent);
    return ret;
}

int crt_bundle_verify(void *ctx, mbedtls_x509_crt *crt, int depth, uint32_t *flags) {
    // Only an untrusted issuer, and nothing else, is looked up in the bundle.
    if (*flags != MBEDTLS_X509_BADCERT_NOT_TRUSTED) {
        return 0;
    }
    if (s_crt_bundle.crts == nullptr || s_crt_bundle.num_certs == 0) {
        console_line("No certificates in bundle");
        return MBEDTLS_ERR_X509_FATAL_ERROR;
    }
    size_t name_len = 0;
    const uint8_t *found = nullptr;
    int start = 0, end = s_crt_bundle.num_certs - 1;
    while (start <= end) {
        int middle = (start + end) / 2;
        const uint8_t *entry = s_crt_bundle.crts[middle];
        name_len = (size_t)((entry[0] << 8) | entry[1]);
        size_t cmp_len = name_len < crt->issuer_raw.len ? name_len : crt->issuer_raw.len;
        int cmp = memcmp(crt->issuer_raw.p, entry + CRT_HEADER_OFFSET, cmp_len);
        if (cmp == 0 && name_len != crt->issuer_raw.len) {
            cmp = crt->issuer_raw.len < name_len ? -1 : 1;
        }
        if (cmp == 0) {
            found = entry;
            break;
        } else if (cmp < 0) {
            end = middle - 1;
        } else {
            start = middle + 1;
        }
    }
    if (found != nullptr) {
        size_t key_len = (size_t)((found[2] << 8) | found[3]);
        if (check_signature(crt, found + CRT_HEADER_OFFSET + name_len, key_len) == 0) {
            *flags = 0;
            return 0;
        }
    }
    console_line("Failed to verify certificate");
    return MBEDTLS_ERR_X509_FATAL_ERROR;
}

int crt_bundle_attach(mbedtls_ssl_config *conf) {
    if (s_crt_bundle.crts == nullptr) {
        int ret = crt_bundle_init(x509_crt_bundle, sizeof x509_crt_bundle);
        if (ret != 0) {
            return ret;
        }
        mbedtls_x509_crt_init(&s_dummy_crt);
    }
    mbedtls_ssl_conf_ca_chain(conf, &s_dummy_crt, nullptr);
    mbedtls_ssl_conf_verify(conf, crt_bundle_verify, nullptr);
    return 0;
}
