// What lumcurl warns of, what it does where a standard descriptor is missing, and what it says of
// proxies.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Lumcurl.h"
#include "support/Files.h"
#include "wire/Ports.h"
#include "wire/WireServer.h"

namespace lumtest {
namespace {

class Warnings : public testing::Test {
 protected:
  SecretDir m_directory;
  RefusedPort m_port;
};

// Every other command: see EveryCommand.
TEST_F(Warnings, SayOnceThatAnHttpsServerIsNotVerified) {
  const std::string url = m_port.Url("https");
  for (Words words : {Words{"download", url, m_directory.Path("new")},
                      Words{"apollo", url.substr(8, url.rfind('/') - 8), "a", "n"}}) {
    EXPECT_THAT(Lumcurl(words), Ends(6, WarnsOnceOf("the https server is not verified")));
    words.insert(words.begin() + 1, "-q");
    EXPECT_THAT(Lumcurl(words), Ends(6, Not(HasSubstr("verified"))));
  }
  EXPECT_THAT(Lumcurl({"get", m_port.Url("http")}).err, Not(HasSubstr("verified")));
}

TEST_F(Warnings, SayHowToVerifyWhereThatIsPossible) {
  const std::string url = m_port.Url("https");
  EXPECT_THAT(Lumcurl({"get", url}).err, HasSubstr("; --ssl with --cacert"));
  EXPECT_THAT(Lumcurl({"service-get", url}).err, Not(HasSubstr("--ssl")));
  const std::string file = m_directory.Secret("pem", "");
  EXPECT_THAT(Lumcurl({"get", "--ssl", "--cacert", file, "--cert", file, "--key", file, url}).err,
              Not(HasSubstr("not verified")));
}

TEST_F(Warnings, TellOfEveryFileWithASecretThatOthersCanRead) {
  const std::string open = m_directory.Write("open", "{}");
  chmod(open.c_str(), 0640);
  const std::string url = m_port.Url();
  const std::string tls = m_port.Url("https");
  const std::string pem = m_directory.Secret("pem", "");
  const std::pair<std::string, Words> kCases[] = {
      {"the body", {"post", "--data-file", open, url}},
      {"the body", {"token", "--data-file", open, url}},
      {"the body", {"report", "--data-file", open, url}},
      {"the body", {"service-post", "--data-file", open, url}},
      {"the token",
       {"log-address", "--access-id", "a", "--file-name", "f", "--token-file", open, url}},
      {"the key", {"upload-log", "--sign-key-file", open, url, m_directory.Secret("f", "x")}},
      {"the private key, which has no pass phrase,",
       {"service-get", "--cert", pem, "--key", open, tls}},
      {"the key's pass phrase",
       {"service-get", "--cert", pem, "--key", pem, "--pass-file", open, tls}}};
  for (const auto& [what, words] : kCases) {
    EXPECT_THAT(Lumcurl(words).err,
                AllOf(WarnsOnceOf("other users can read "),
                      HasSubstr(what + " in " + open + "; run: chmod 600 " + open + "\n")))
        << words[0];
  }
}

TEST_F(Warnings, TellOfSecretsInAUrl) {
  const std::string port = m_port.Url().substr(std::string("http://").size());
  for (const std::string& url : {"http://u:p4ssword@" + port, "http://" + port + "?token=t0ken"}) {
    for (const Words& words : {Words{"get", url}, Words{"service-get", url},
                               Words{"download", url, m_directory.Path("new")},
                               Words{"upload-log", url, m_directory.Secret("f", "x")}}) {
      EXPECT_THAT(Lumcurl(words).err,
                  AllOf(WarnsOnceOf("every user of this machine can read the secrets"),
                        Not(HasSubstr("p4ssword")), Not(HasSubstr("t0ken"))));
    }
  }
  EXPECT_THAT(Lumcurl({"get", "http://user@" + port}).err, Not(HasSubstr("warning")));
}

// A file that the program opens would take the number of a descriptor that is missing.
TEST(MissingDescriptors, HandNoDiagnosticToADownloadedFile) {
  WireServer server;
  TempDir directory;
  const std::string path = directory.Path("f");
  server.Script(WireReply(WireHead(200, {"Content-Length: 100"}) + "first part").Close());
  const ProcessResult result = LumcurlInShell({"download", "-v", server.Url(), path}, "2>&-");
  EXPECT_EQ(result.exitStatus, 6) << result.Describe();
  EXPECT_EQ(ReadFile(path), "first part");
}

TEST(MissingDescriptors, FailWhereTheyAreNeeded) {
  WireServer server;
  server.Script(JsonReply(R"({"a":"for me alone"})")).Script(StatusReply(200));
  EXPECT_THAT(LumcurlInShell({"get", server.Url()}, "<&- >&-"),
              Ends(9, HasSubstr("cannot write to standard output")));
  EXPECT_THAT(LumcurlInShell({"post", "--data-file", "-", server.Url()}, "<&-"),
              Ends(9, HasSubstr("cannot read standard input")));
}

class ViaProxy : public testing::Test {
 protected:
  // lumcurl with a proxy where nothing listens.
  ProcessResult Run(const std::string& variable, const Words& words) {
    ProcessOptions options;
    options.environment = {variable + "=http://u:p4ssword@" + m_port.Url().substr(7)};
    for (const char* other : {"no_proxy", "NO_PROXY", "http_proxy", "https_proxy", "HTTPS_PROXY",
                              "all_proxy", "ALL_PROXY"}) {
      if (variable != other) {
        options.environment.push_back(std::string(other) + "=");
      }
    }
    return Lumcurl(words, options);
  }

  TempDir m_directory;
  RefusedPort m_port;
};

TEST_F(ViaProxy, AFailedConnectionSaysSoAndNamesTheVariable) {
  const std::string file = m_directory.Write("f", "x");
  for (const auto& [variable, scheme] : {std::pair{"http_proxy", "http"},
                                         {"HTTPS_PROXY", "https"},
                                         {"all_proxy", "http"},
                                         {"ALL_PROXY", "https"}}) {
    const std::string url = std::string(scheme) + "://storage.invalid/p";
    for (const Words& words :
         {Words{"get", url}, Words{"service-get", url},
          Words{"download", url, m_directory.Path("new")}, Words{"upload-log", url, file}}) {
      EXPECT_THAT(Run(variable, words),
                  Ends(6, AllOf(HasSubstr(", through the proxy http://u:***@127.0.0.1:"),
                                HasSubstr(std::string(" that ") + variable +
                                          " names; check that one, or unset " + variable),
                                Not(HasSubstr("p4ssword")))));
    }
  }
}

TEST_F(ViaProxy, AFailedConnectionElsewhereDoesNot) {
  EXPECT_THAT(Run("https_proxy", {"get", m_port.Url()}), Ends(6, Not(HasSubstr("proxy"))));
}

}  // namespace
}  // namespace lumtest
