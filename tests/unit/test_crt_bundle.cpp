// The certificate bundle: index checks of malformed bundles, and the verify
// callback on certificates made here with the openssl tool: one signed by the
// bundle's authority (trusted), one by another authority, one with SHA-1 (the
// chain check's weak-hash flag must survive), one with another fault as well.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <mbedtls/x509_crt.h>

#include "shared-module/ssl/crt_bundle.h"

namespace {

// Set once by SetUpTestSuite; sh, slurp and the final clean-up build their paths from it, so none
// of them may run earlier.
std::string dir;

// Each command gets its own shell that starts with cd, so relative file names land in dir. A
// failed ASSERT returns from sh alone; the caller goes on with its next command.
void sh(const std::string &cmd) {
    ASSERT_EQ(system(("cd " + dir + " && " + cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;
}

// A file that cannot be opened gives an empty string, which then shows up as a parse failure in
// Crt.
std::string slurp(const std::string &name) {
    std::ifstream f(dir + "/" + name);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct Crt {
    mbedtls_x509_crt crt;
    explicit Crt(const std::string &name) {
        mbedtls_x509_crt_init(&crt);
        std::string pem = slurp(name);
        // mbedtls recognises PEM input only if the length counts the terminating null byte, hence
        // the + 1.
        EXPECT_EQ(mbedtls_x509_crt_parse(&crt, (const unsigned char *)pem.c_str(), pem.size() + 1), 0) << name;
    }
    ~Crt() { mbedtls_x509_crt_free(&crt); }
};

// Builds a bundle of one entry: a big-endian count, the subject and key lengths in two bytes each,
// then the raw bytes. A 15-byte subject with a 294-byte key starts 0, 1, 0, 15, 1, 38.
std::vector<uint8_t> bundle_of(const mbedtls_x509_crt &ca) {
    std::vector<uint8_t> b = {0, 1, uint8_t(ca.subject_raw.len >> 8), uint8_t(ca.subject_raw.len),
                              uint8_t(ca.pk_raw.len >> 8), uint8_t(ca.pk_raw.len)};
    b.insert(b.end(), ca.subject_raw.p, ca.subject_raw.p + ca.subject_raw.len);
    b.insert(b.end(), ca.pk_raw.p, ca.pk_raw.p + ca.pk_raw.len);
    return b;
}

// Keys and certificates are made once for the suite, while the index is rebuilt before each test,
// so a test may install another bundle without affecting the next.
struct CrtBundle : ::testing::Test {
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/ombrix-bundle-XXXXXX";
        dir = mkdtemp(tmpl);
        for (const char *ca : {"ca", "other"}) {
            sh(std::string("openssl req -x509 -newkey rsa:2048 -nodes -keyout ") + ca + ".key -out " + ca +
               ".pem -days 3 -subj /CN=" + ca);
        }
        // The three leaf certificates share this request, so subject and key are equal and only
        // the issuer and the signature differ.
        sh("openssl req -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr -subj /CN=leaf");
        sh("openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3 -sha256 -out good.pem");
        sh("openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3 -sha1 -out sha1.pem");
        sh("openssl x509 -req -in leaf.csr -CA other.pem -CAkey other.key -CAcreateserial -days 3 -out stranger.pem");
    }
    static void TearDownTestSuite() { system(("rm -rf " + dir).c_str()); }
    void SetUp() override {
        Crt ca("ca.pem");
        std::vector<uint8_t> b = bundle_of(ca.crt);
        // Held in the member, not the local vector, so the bytes given to crt_bundle_init outlive
        // SetUp.
        bundle.assign(b.begin(), b.end());
        ASSERT_EQ(crt_bundle_init(bundle.data(), bundle.size()), 0);
    }
    std::vector<uint8_t> bundle;
};

TEST_F(CrtBundle, TrustsACertificateItsAuthoritySigned) {
    Crt good("good.pem");
    // The starting flag stands for a chain check that found no trusted issuer; the callback has to
    // clear it.
    uint32_t flags = MBEDTLS_X509_BADCERT_NOT_TRUSTED;
    EXPECT_EQ(crt_bundle_verify(nullptr, &good.crt, 0, &flags), 0);
    EXPECT_EQ(flags, 0u);
}

TEST_F(CrtBundle, RefusesACertificateOfAnotherAuthority) {
    Crt stranger("stranger.pem");
    uint32_t flags = MBEDTLS_X509_BADCERT_NOT_TRUSTED;
    EXPECT_EQ(crt_bundle_verify(nullptr, &stranger.crt, 0, &flags), MBEDTLS_ERR_X509_FATAL_ERROR);
}

TEST_F(CrtBundle, LeavesOtherFaultsAndWeakHashesToTheChainCheck) {
    Crt sha1("sha1.pem");
    Crt good("good.pem");
    const uint32_t cases[] = {
        MBEDTLS_X509_BADCERT_NOT_TRUSTED | MBEDTLS_X509_BADCERT_BAD_MD,
        MBEDTLS_X509_BADCERT_NOT_TRUSTED | MBEDTLS_X509_BADCERT_EXPIRED,
        MBEDTLS_X509_BADCERT_NOT_TRUSTED | MBEDTLS_X509_BADCERT_CN_MISMATCH,
    };
    // Any flag beside NOT_TRUSTED makes the callback return 0 and change nothing, so even
    // good.pem, whose authority is in the bundle, stays untrusted.
    for (uint32_t f : cases) {
        uint32_t flags = f;
        EXPECT_EQ(crt_bundle_verify(nullptr, &sha1.crt, 0, &flags), 0);
        EXPECT_EQ(flags, f);
        flags = f;
        EXPECT_EQ(crt_bundle_verify(nullptr, &good.crt, 0, &flags), 0);
        EXPECT_EQ(flags, f);
    }
    uint32_t none = 0;
    EXPECT_EQ(crt_bundle_verify(nullptr, &good.crt, 1, &none), 0);
    EXPECT_EQ(none, 0u);
}

TEST_F(CrtBundle, RefusesMalformedBundles) {
    // Ends in the middle of the first entry's key length.
    const uint8_t short_one[] = {0, 1, 0, 2, 0};
    EXPECT_EQ(crt_bundle_init(short_one, sizeof short_one), -22);
    // The count has its own error code, which wins here although the data is also far too short
    // for 201 entries.
    const uint8_t too_many[] = {0, 201, 0, 0, 0, 0};
    EXPECT_EQ(crt_bundle_init(too_many, sizeof too_many), -7);
    std::vector<uint8_t> truncated(bundle.begin(), bundle.end() - 1);
    EXPECT_EQ(crt_bundle_init(truncated.data(), truncated.size()), -22);
    // The count promises two entries, but one header with its two data bytes already uses up all
    // eight bytes.
    const uint8_t headers_past_end[] = {0, 2, 0, 1, 0, 1, 'a', 'b'};
    EXPECT_EQ(crt_bundle_init(headers_past_end, sizeof headers_past_end), -22);
    // The index built before stays in use.
    Crt good("good.pem");
    uint32_t flags = MBEDTLS_X509_BADCERT_NOT_TRUSTED;
    EXPECT_EQ(crt_bundle_verify(nullptr, &good.crt, 0, &flags), 0);
}

TEST_F(CrtBundle, EmptyBundleTrustsNothing) {
    // A count of 0 is valid and replaces the index from SetUp, so the certificate accepted there
    // is now refused.
    const uint8_t empty[] = {0, 0, 0, 0, 0, 0};
    ASSERT_EQ(crt_bundle_init(empty, sizeof empty), 0);
    Crt good("good.pem");
    uint32_t flags = MBEDTLS_X509_BADCERT_NOT_TRUSTED;
    EXPECT_EQ(crt_bundle_verify(nullptr, &good.crt, 0, &flags), MBEDTLS_ERR_X509_FATAL_ERROR);
}

}  // namespace
