// What the certificates say and whether they hold.

#include "tls/TlsMaterial.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "support/Files.h"

namespace lumtest {
namespace {

using lumtools::MakeTlsMaterial;
using lumtools::TlsMaterial;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

const char kPassPhrase[] = "a pass phrase";

using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Certificate LoadCertificate(const std::string& path) {
  const std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(path.c_str(), "r"), &BIO_free);
  return {file != nullptr ? PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr) : nullptr,
          &X509_free};
}

int GivePassPhrase(char* buffer, int size, int, void* passPhrase) {
  const std::string text = passPhrase != nullptr ? static_cast<const char*>(passPhrase) : "";
  if (static_cast<int>(text.size()) > size) {
    return -1;
  }
  text.copy(buffer, text.size());
  return static_cast<int>(text.size());
}

Key LoadKey(const std::string& path, const char* passPhrase = nullptr) {
  const std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(path.c_str(), "r"), &BIO_free);
  Key key(file != nullptr ? PEM_read_bio_PrivateKey(file.get(), nullptr, &GivePassPhrase,
                                                    const_cast<char*>(passPhrase))
                          : nullptr,
          &EVP_PKEY_free);
  ERR_clear_error();
  return key;
}

// X509_V_OK or what OpenSSL finds wrong with `path` for a peer of `purpose` called `host`.
int Verify(const std::string& path, const std::string& ca, int purpose, const char* host) {
  const Certificate certificate = LoadCertificate(path);
  X509_STORE* const store = X509_STORE_new();
  X509_STORE_load_file(store, ca.c_str());
  X509_STORE_CTX* const context = X509_STORE_CTX_new();
  X509_STORE_CTX_init(context, store, certificate.get(), nullptr);
  X509_STORE_CTX_set_purpose(context, purpose);
  X509_VERIFY_PARAM* const parameters = X509_STORE_CTX_get0_param(context);
  if (host != nullptr && X509_VERIFY_PARAM_set1_ip_asc(parameters, host) != 1) {
    X509_VERIFY_PARAM_set1_host(parameters, host, 0);
  }
  X509_verify_cert(context);
  const int error = X509_STORE_CTX_get_error(context);
  X509_STORE_CTX_free(context);
  X509_STORE_free(store);
  ERR_clear_error();
  return error;
}

const TlsMaterial& Made() {
  static const TempDir directory;
  static const TlsMaterial made =
      MakeTlsMaterial(directory.Path("made"), kPassPhrase, {"more.example", "127.0.0.9"});
  return made;
}

TEST(TlsMaterial, TheGoodOnesAreGoodAndEachBadOneHasItsOwnFault) {
  const int server = X509_PURPOSE_SSL_SERVER;
  const int client = X509_PURPOSE_SSL_CLIENT;
  const std::string& ca = Made().caCertificate;
  const std::string& other = Made().untrustedCaCertificate;
  const struct {
    std::string certificate;
    std::string ca;
    int purpose;
    const char* host;
    int fault;
  } kCases[] = {
      {Made().serverCertificate, ca, server, "127.0.0.1", X509_V_OK},
      {Made().serverCertificate, ca, server, "::1", X509_V_OK},
      {Made().serverCertificate, ca, server, "localhost", X509_V_OK},
      {Made().serverCertificate, ca, server, "more.example", X509_V_OK},
      {Made().serverCertificate, ca, server, "127.0.0.9", X509_V_OK},
      {Made().serverCertificate, ca, server, "other.example", X509_V_ERR_HOSTNAME_MISMATCH},
      {Made().serverCertificate, ca, client, nullptr, X509_V_ERR_INVALID_PURPOSE},
      {Made().clientCertificate, ca, client, nullptr, X509_V_OK},
      {Made().clientCertificate, ca, server, nullptr, X509_V_ERR_INVALID_PURPOSE},
      {Made().expiredServerCertificate, ca, server, "localhost", X509_V_ERR_CERT_HAS_EXPIRED},
      {Made().wrongHostServerCertificate, ca, server, "127.0.0.1", X509_V_ERR_IP_ADDRESS_MISMATCH},
      {Made().wrongHostServerCertificate, ca, server, "localhost", X509_V_ERR_HOSTNAME_MISMATCH},
      {Made().wrongHostServerCertificate, ca, server, "wrong.example", X509_V_OK},
      {Made().untrustedServerCertificate, ca, server, "localhost",
       X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
      {Made().untrustedServerCertificate, other, server, "localhost", X509_V_OK},
      {Made().expiredClientCertificate, ca, client, nullptr, X509_V_ERR_CERT_HAS_EXPIRED},
      {Made().untrustedClientCertificate, ca, client, nullptr,
       X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
      {Made().untrustedClientCertificate, other, client, nullptr, X509_V_OK},
  };
  for (const auto& one : kCases) {
    EXPECT_EQ(Verify(one.certificate, one.ca, one.purpose, one.host), one.fault)
        << one.certificate << " " << (one.host == nullptr ? "client" : one.host);
  }
}

TEST(TlsMaterial, EveryKeyFitsItsCertificateAndIsPrivate) {
  const std::pair<std::string, std::string> pairs[] = {
      {Made().serverCertificate, Made().serverKey},
      {Made().expiredServerCertificate, Made().expiredServerKey},
      {Made().wrongHostServerCertificate, Made().wrongHostServerKey},
      {Made().untrustedServerCertificate, Made().untrustedServerKey},
      {Made().clientCertificate, Made().clientKey},
      {Made().expiredClientCertificate, Made().expiredClientKey},
      {Made().untrustedClientCertificate, Made().untrustedClientKey},
  };
  for (const auto& [certificate, path] : pairs) {
    const Key key = LoadKey(path);
    ASSERT_NE(key, nullptr) << path;
    EXPECT_EQ(X509_check_private_key(LoadCertificate(certificate).get(), key.get()), 1) << path;
    EXPECT_EQ(FileMode(path), 0600u) << path;
    EXPECT_EQ(FileMode(certificate), 0644u) << certificate;
  }
}

TEST(TlsMaterial, EncryptedKeysOpenWithThePassPhraseOnly) {
  for (const std::string& path : {Made().clientEncryptedKey, Made().clientTraditionalKey}) {
    const Key key = LoadKey(path, kPassPhrase);
    ASSERT_NE(key, nullptr) << path;
    EXPECT_EQ(X509_check_private_key(LoadCertificate(Made().clientCertificate).get(), key.get()),
              1);
    EXPECT_EQ(LoadKey(path, "another"), nullptr);
    EXPECT_EQ(LoadKey(path, ""), nullptr);
    EXPECT_EQ(FileMode(path), 0600u);
  }
  EXPECT_THAT(ReadFile(Made().clientEncryptedKey),
              StartsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
  EXPECT_THAT(ReadFile(Made().clientTraditionalKey), HasSubstr("DEK-Info: AES-256-CBC"));
}

TEST(MakeTlsMaterial, ReplacesFilesAndNeverFollowsLinks) {
  const TempDir directory;
  const std::string elsewhere = directory.Write("elsewhere", "untouched");
  ASSERT_EQ(symlink(elsewhere.c_str(), directory.Path("server.key").c_str()), 0);
  const TlsMaterial first = MakeTlsMaterial(directory.Path(), kPassPhrase);
  const std::string before = ReadFile(first.caCertificate);
  const TlsMaterial second = MakeTlsMaterial(directory.Path(), std::string(1000, 'p'));
  EXPECT_EQ(second.caCertificate, first.caCertificate);
  EXPECT_NE(ReadFile(second.caCertificate), before);
  EXPECT_EQ(ReadFile(elsewhere), "untouched");
  EXPECT_NE(LoadKey(second.clientEncryptedKey, std::string(1000, 'p').c_str()), nullptr);
}

TEST(MakeTlsMaterial, NamesTheFileThatFails) {
  const TempDir directory;
  const auto fails = [](const std::string& path, const std::string& phrase,
                        const std::vector<std::string>& names, const std::string& text) {
    EXPECT_THAT([&] { MakeTlsMaterial(path, phrase, names); },
                ThrowsMessage<std::runtime_error>(HasSubstr(text)));
  };
  fails(directory.Path("a/b"), kPassPhrase, {}, directory.Path("a/b"));
  fails(directory.Path("c"), "", {}, directory.Path("c"));
  fails(directory.Path("d"), kPassPhrase, {"a,DNS:b"}, "a,DNS:b");
  fails(directory.Write("file", ""), kPassPhrase, {}, "file");
  directory.MakeDir("e");
  directory.MakeDir("e/server.key");
  fails(directory.Path("e"), kPassPhrase, {}, "e/server.key");
}

}  // namespace
}  // namespace lumtest
