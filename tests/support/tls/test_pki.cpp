/*
 * Builds two self-signed CAs and three server identities in memory when `TestPki::get` first runs.
 * `make_cert` assembles and signs each certificate, and `issue` pairs a leaf with a fresh key and
 * turns both into PEM text. Only the first CA's certificate goes to disk. The CA keys are locals
 * of the constructor, so no further leaf can be issued once it returns. A failed `check` throws
 * out of the constructor, and the next `get` then starts over.
 */
#include "support/tls/test_pki.hpp"

#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include <boost/asio/ssl/context.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace test_support::tls {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;
using Bio = std::unique_ptr<BIO, BioFree>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

Pkey new_key() {
  Pkey key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  return key;
}

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // "hash" is computed from the subject's public key and "keyid" is copied from the issuer's key
  // identifier, so both must be set before the extension is built.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  // X509_add_ext stores a copy, so this one is still ours to free.
  X509_EXTENSION_free(ext);
}

struct Signer {
  X509* cert;  // null: self-signed
  EVP_PKEY* key;
};

// A certificate valid from an hour ago for two days; `sans` null makes a CA.
Cert make_cert(const char* common_name, EVP_PKEY* key, Signer signer, const char* sans) {
  Cert cert(X509_new());
  check(cert != nullptr, "certificate");
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  check(RAND_bytes(serial, sizeof serial) == 1, "serial");
  // Clears the top bit so the serial is a positive DER integer of at most 16 bytes: a first byte
  // of 0xFF becomes 0x7F.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2 * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // A self-signed certificate is its own issuer, so its subject name has to be filled in before it
  // is copied as the issuer name.
  X509* issuer = signer.cert ? signer.cert : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer));
  X509_set_pubkey(cert.get(), key);
  add_ext(cert.get(), issuer, NID_subject_key_identifier, "hash");
  if (signer.cert) add_ext(cert.get(), issuer, NID_authority_key_identifier, "keyid:always");
  if (sans == nullptr) {
    add_ext(cert.get(), issuer, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(cert.get(), issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_ext(cert.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
    add_ext(cert.get(), issuer, NID_key_usage, "critical,digitalSignature");
    add_ext(cert.get(), issuer, NID_ext_key_usage, "serverAuth");
    add_ext(cert.get(), issuer, NID_subject_alt_name, sans);
  }
  // Signing comes last because the signature covers every field above. X509_sign returns the
  // signature's length, hence the test for more than zero.
  check(X509_sign(cert.get(), signer.key, EVP_sha256()) > 0, "signing");
  return cert;
}

std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long len = BIO_get_mem_data(bio, &data);
  // `data` points into the BIO's own buffer, so the text is copied before the caller frees the
  // BIO.
  return std::string(data, static_cast<std::size_t>(len));
}

std::string cert_pem(X509* cert) {
  Bio bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_X509(bio.get(), cert) == 1, "certificate PEM");
  return bio_text(bio.get());
}

std::string key_pem(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "key PEM");
  return bio_text(bio.get());
}

constexpr const char* LOOPBACK_NAMES = "IP:127.0.0.1,IP:::1,DNS:localhost";

Identity issue(const char* sans, X509* ca, EVP_PKEY* ca_key) {
  Pkey key = new_key();
  Cert cert = make_cert("mirn test server", key.get(), Signer{ca, ca_key}, sans);
  return Identity{cert_pem(cert.get()) + cert_pem(ca), key_pem(key.get())};
}

}  // namespace

const TestPki& TestPki::get() {
  static const TestPki pki;
  return pki;
}

TestPki::TestPki() {
  Pkey ca_key = new_key();
  Cert ca = make_cert("mirn test CA", ca_key.get(), Signer{nullptr, ca_key.get()}, nullptr);
  ca_pem_ = cert_pem(ca.get());
  ca_file_ = dir_.path() / "test-ca.pem";
  // The temporary stream closes at the end of this statement, so the file is flushed before any
  // client reads it.
  std::ofstream(ca_file_, std::ios::binary) << ca_pem_;

  leaf_ = issue(LOOPBACK_NAMES, ca.get(), ca_key.get());
  wrong_name_ = issue("DNS:wrong.invalid", ca.get(), ca_key.get());

  Pkey other_key = new_key();
  // This CA's certificate is not in `ca_file_`, so a leaf it signs fails on its issuer although
  // its names match.
  Cert other = make_cert("untrusted CA", other_key.get(), Signer{nullptr, other_key.get()}, nullptr);
  untrusted_ = issue(LOOPBACK_NAMES, other.get(), other_key.get());
}

void use_identity(boost::asio::ssl::context& ctx, const Identity& identity) {
  ctx.use_certificate_chain(boost::asio::buffer(identity.cert_pem));
  ctx.use_private_key(boost::asio::buffer(identity.key_pem), boost::asio::ssl::context::pem);
}

}  // namespace test_support::tls
