/*
 * Makes the hub's P-256 keys and certificates on first use and keeps them as PEM files for later
 * starts. The constructor settles the file names, returns early when the set it needs is there,
 * and otherwise builds everything in memory before writing any of it. A hub certificate is signed
 * either by an authority created in the same run or by its own key. Failures caught by check leave
 * as std::runtime_error, while the fingerprint is computed from the file on disk, so it fits new
 * and reused certificates alike.
 */
#include "tools/devhub/certificates.h"

#include "core/hub/certificate_pin.h"

#include <cstdio>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <sys/stat.h>

namespace morrowlamp::devhub {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

// A function object rather than &std::fclose: newer glibc marks fclose with attributes
// that a function pointer's type cannot carry.
struct CloseFile {
    // unique_ptr calls this only for a non-null pointer, so a failed fopen needs no guard here.
    // The result of fclose is dropped, which is why writePem flushes and checks before closing.
    void operator()(FILE* file) const noexcept { std::fclose(file); }
};

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("cannot make the development certificates: ") + what);
    }
}

Key newKey() {
    Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    check(key != nullptr, "key generation failed");
    return key;
}

// The issuer goes into the context because "keyid" is copied from the issuer's subject key
// identifier, and "hash" is worked out from the subject's public key. Both must therefore be set
// before the extension that needs them.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "bad extension");
    // X509_add_ext stores a copy, so the local extension still has to be freed; -1 appends it.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// A null issuer and issuerKey mean the certificate signs itself with key. Only the non-authority
// branch reads names, so an authority can leave it empty.
Cert newCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                    bool authority, const std::string& names = {}) {
    Cert cert(X509_new(), &X509_free);
    check(cert != nullptr, "out of memory");
    // The version field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear, the serial fits in 16 octets as a positive DER integer; a set bit
    // would need a leading zero octet.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    // Starting an hour in the past lets a client whose clock runs slightly behind accept a new
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 825);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Morrowlamp development hub"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // A self-signed certificate takes its issuer name from its own subject, so the subject entries
    // above must be complete by now.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (authority) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, names.c_str());
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
    }
    // Signing comes last because the signature covers every field and extension set above.
    // X509_sign returns the signature's size, hence the test for more than zero.
    check(X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0,
          "signing failed");
    return cert;
}

// Writes cert when it is non-null and key otherwise, so callers pass exactly one. The bytes go to
// a ".new" file beside the target and are renamed over it once complete, so a failed write leaves
// the previous file in place.
void writePem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
    const auto temporary = path.string() + ".new";
    std::unique_ptr<FILE, CloseFile> file(std::fopen(temporary.c_str(), "wb"));
    check(file != nullptr, "cannot write the state folder");
    ::chmod(temporary.c_str(), 0600);
    const bool written = cert != nullptr ? PEM_write_X509(file.get(), cert) == 1
                                         : PEM_write_PrivateKey(file.get(), key, nullptr, nullptr,
                                                                0, nullptr, nullptr) == 1;
    // Buffered output may fail only when flushed, so the flush is checked before the rename puts
    // the file in place.
    check(written && std::fflush(file.get()) == 0, "cannot write the state folder");
    file.reset();
    std::filesystem::rename(temporary, path);
}

} // namespace

Certificates::Certificates(const std::filesystem::path& folder, const std::string& hostName,
                           bool selfSigned) {
    // The suffix keeps each variant's files apart in one folder: host "example.test" with
    // selfSigned gives "hub-example.test-self.pem", and the defaults give "hub.pem".
    const std::string suffix =
        (hostName.empty() ? "" : "-" + hostName) + (selfSigned ? "-self" : "");
    if (!selfSigned) {
        authority_ = folder / ("ca" + suffix + ".pem");
    }
    certificate_ = folder / ("hub" + suffix + ".pem");
    key_ = folder / ("hub-key" + suffix + ".pem");
    // Existence alone decides reuse. If one needed file is missing, the whole set is made anew, so
    // the key, certificate and authority belong together.
    if ((selfSigned || std::filesystem::exists(authority_)) &&
        std::filesystem::exists(certificate_) && std::filesystem::exists(key_)) {
        return;
    }
    std::filesystem::create_directories(folder);
    const std::string names =
        hostName.empty() ? "DNS:localhost,IP:127.0.0.1,IP:::1" : "DNS:" + hostName;
    const char* commonName = hostName.empty() ? "localhost" : hostName.c_str();
    if (selfSigned) {
        const Key hubKey = newKey();
        const Cert hub = newCertificate(hubKey.get(), commonName, nullptr, nullptr, false, names);
        writePem(key_, nullptr, hubKey.get());
        writePem(certificate_, hub.get(), nullptr);
        return;
    }
    // The authority's key is never written and is gone when the constructor returns. No later run
    // can sign with it, so a remade set brings a new authority that clients must be given again.
    const Key authorityKey = newKey();
    const Cert authority = newCertificate(authorityKey.get(), "Morrowlamp development authority",
                                          nullptr, nullptr, true);
    const Key hubKey = newKey();
    const Cert hub =
        newCertificate(hubKey.get(), commonName, authority.get(), authorityKey.get(), false, names);
    writePem(key_, nullptr, hubKey.get());
    writePem(certificate_, hub.get(), nullptr);
    // The authority is written last, so a first run interrupted earlier leaves it missing and the
    // next start begins again.
    writePem(authority_, authority.get(), nullptr);
}

std::string Certificates::fingerprint() const {
    const std::unique_ptr<FILE, CloseFile> file(std::fopen(certificate_.c_str(), "rb"));
    check(file != nullptr, "cannot read the certificate");
    const Cert cert(PEM_read_X509(file.get(), nullptr, nullptr, nullptr), &X509_free);
    check(cert != nullptr, "cannot read the certificate");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    check(X509_digest(cert.get(), EVP_sha256(), digest, &length) == 1, "cannot digest");
    // The digest is raw bytes that may include zeros, so its length is passed explicitly.
    return CertificatePin::fingerprintText(
        std::string_view(reinterpret_cast<const char*>(digest), length));
}

} // namespace morrowlamp::devhub
