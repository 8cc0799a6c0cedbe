// What the certificates say and whether they hold, by the judgement of openssl(1).

#include "tls/TlsMaterial.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/Process.h"

namespace lumtest {
namespace {

using lumtools::MakeTlsMaterial;
using lumtools::TlsMaterial;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

const char kPassPhrase[] = "a pass phrase";

// The public key of a certificate, and of a private key; "" where the key does not open.
std::string CertifiedKey(const std::string& path) {
  const ProcessResult result = RunCommand({"openssl", "x509", "-in", path, "-noout", "-pubkey"});
  EXPECT_TRUE(result.Succeeded()) << result.Describe();
  return result.out;
}

std::string PublicKey(const std::string& path, const std::string& passPhrase = "") {
  return RunCommand({"openssl", "pkey", "-in", path, "-passin", "pass:" + passPhrase, "-pubout"})
      .out;
}

// X509_V_OK or what is wrong with `path` for a peer of `purpose` called `host`.
int Verify(const std::string& path, const std::string& ca, const char* purpose, const char* host) {
  std::vector<std::string> words = {"openssl", "verify", "-no-CApath", "-no-CAstore",
                                    "-CAfile", ca,       "-purpose",   purpose};
  if (host != nullptr) {
    const bool isAddress = std::isalpha(host[0]) == 0;
    words.insert(words.end(), {isAddress ? "-verify_ip" : "-verify_hostname", host});
  }
  words.push_back(path);
  const ProcessResult result = RunCommand(words);
  const std::string error = "error ";
  const std::size_t at = result.err.find(error);
  EXPECT_EQ(at == std::string::npos, result.Succeeded()) << result.Describe();
  return result.Succeeded() ? X509_V_OK : std::stoi(result.err.substr(at + error.size()));
}

const TlsMaterial& Made() {
  static const TempDir directory;
  static const TlsMaterial made =
      MakeTlsMaterial(directory.Path("made"), kPassPhrase, {"more.example", "127.0.0.9"});
  return made;
}

TEST(TlsMaterial, TheGoodOnesAreGoodAndEachBadOneHasItsOwnFault) {
  const char server[] = "sslserver";
  const char client[] = "sslclient";
  const std::string& ca = Made().caCertificate;
  const std::string& other = Made().untrustedCaCertificate;
  const struct {
    std::string certificate;
    std::string ca;
    const char* purpose;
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
    EXPECT_EQ(PublicKey(path), CertifiedKey(certificate)) << path;
    EXPECT_EQ(FileMode(path), 0600u) << path;
    EXPECT_EQ(FileMode(certificate), 0644u) << certificate;
  }
}

TEST(TlsMaterial, EncryptedKeysOpenWithThePassPhraseOnly) {
  for (const std::string& path : {Made().clientEncryptedKey, Made().clientTraditionalKey}) {
    EXPECT_EQ(PublicKey(path, kPassPhrase), CertifiedKey(Made().clientCertificate)) << path;
    EXPECT_EQ(PublicKey(path, "another"), "") << path;
    EXPECT_EQ(PublicKey(path), "") << path;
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
  EXPECT_NE(PublicKey(second.clientEncryptedKey, std::string(1000, 'p')), "");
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
