// No secret shows: not with -v, not when the server sends it back, not in a refusal.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Lumcurl.h"
#include "wire/WireServer.h"

namespace lumtest {
namespace {

class Secrets : public testing::Test {
 protected:
  Secrets() : m_file(m_directory.Write("file", "content\n")) {
    // Answers by what came: everything that was sent, as an error.
    m_server.SetHandler([](const WireRequest& request) { return StatusReply(403, request.Raw()); });
  }

  // What -v shows on standard error, after checking that the secret was sent.
  std::string Shown(const Words& arguments, const std::string& secret) {
    Words all = arguments;
    all.insert(all.begin() + 1, "-v");
    const ProcessResult result = Lumcurl(all);
    EXPECT_GT(m_server.RequestCount(), 0u) << result.Describe();
    EXPECT_THAT(m_server.Requests().back().Raw(), HasSubstr(secret));
    EXPECT_THAT(result.err, Not(HasSubstr(secret)));
    return result.err;
  }

  SecretDir m_directory;
  std::string m_file;
  WireServer m_server;
};

TEST_F(Secrets, TokenIsHidden) {
  const std::string token = m_directory.Secret("token", "t0ken-value\n");
  for (const Words& command :
       {Words{"report", "-d", "{\"a\":1}"},
        Words{"report", "-d", "{\"a\":\"0123456789\"}", "--gzip"},
        Words{"refresh-token", "--data-file", m_directory.Secret("json", "{}")},
        Words{"log-address", "--access-id", "a", "--file-name", "f"}}) {
    EXPECT_THAT(Shown(Joined(command, {"--token-file", token, m_server.Url()}), "t0ken-value"),
                HasSubstr("> X-Auth-Token: ***\n"));
  }
}

TEST_F(Secrets, RequestDocumentIsHidden) {
  const std::string request =
      m_directory.Secret("json", R"({"user":"alice","password":"hunter22"})");
  const Words words = {"token", "--data-file", request, m_server.Url()};
  EXPECT_THAT(Shown(words, "hunter22"), HasSubstr("request=(the request document)"));
  m_server.SetHandler([](const WireRequest&) { return StatusReply(403, "alice used hunter22"); });
  EXPECT_THAT(Shown(words, "hunter22"), HasSubstr("the reply: alice used ***\n"));
}

TEST_F(Secrets, HeaderValuesAreHidden) {
  const std::string lines = m_directory.Secret("lines", "Authorization: Bearer b3arer-value\n");
  for (const char* command : {"get", "service-get"}) {
    EXPECT_THAT(Shown({command, "-H", "@" + lines, m_server.Url()}, "b3arer-value"),
                HasSubstr("> Authorization: ***\n"));
  }
  m_server.SetHandler([](const WireRequest&) { return StatusReply(403, "got b3arer-value"); });
  EXPECT_THAT(Shown({"get", "-H", "@" + lines, m_server.Url()}, "b3arer-value"),
              HasSubstr("got ***\n"));
  EXPECT_THAT(Shown({"service-get", "-H", "Cookie: c00kie-value", m_server.Url()}, "c00kie-value"),
              AllOf(HasSubstr("> Cookie: ***\n"),
                    HasSubstr("; put the line into a file and give -H @FILE\n")));
}

TEST_F(Secrets, SignatureIsHidden) {
  EXPECT_THAT(
      Shown({"upload-log", "--sign-key-file", m_directory.Secret("key", "secret-key"), "--date",
             "Sun, 06 Nov 1994 08:49:37 GMT", m_server.Url("/objects/a.zip"), m_file},
            "oRhQvr3t9sm7LOKNNEhnLFYqUi8="),
      AllOf(HasSubstr("> Authorization: ***\n"), HasSubstr("> Date: Sun, 06 Nov 1994"),
            Not(HasSubstr("secret-key"))));
  EXPECT_THAT(
      Shown({"upload-log", "--authorisation-file", m_directory.Secret("auth", "AWS id:s1gnature"),
             "--date", "today", "--security-token-file", m_directory.Secret("sec", "sec-t0ken"),
             m_server.Url(), m_file},
            "s1gnature"),
      AllOf(HasSubstr("> x-zun-security-token: ***\n"), Not(HasSubstr("sec-t0ken"))));
}

TEST_F(Secrets, UrlsAreHiddenWhereTheyCarryOne) {
  const std::string url = "http://alice:p4ssword@127.0.0.1:" + std::to_string(m_server.Port()) +
                          "/p?X-Amz-Signature=s1gnature&a=b";
  const std::string shown = Shown({"get", url}, "s1gnature");
  EXPECT_THAT(shown, AllOf(HasSubstr("http://alice:***@127.0.0.1"), Not(HasSubstr("p4ssword")),
                           HasSubstr("X-Amz-Signature=***&a=b")));
}

TEST_F(Secrets, UsageErrorsDoNotRepeatThem) {
  EXPECT_THAT(Lumcurl({"get", "-H", "Authorization: one\ntw0-value", m_server.Url()}),
              Ends(2, Not(HasSubstr("tw0-value"))));
  EXPECT_THAT(Lumcurl({"get", "-H", "Authorization Bearer s3cret", m_server.Url()}),
              Ends(2, Not(HasSubstr("s3cret"))));
}

TEST_F(Secrets, UsageErrorsHideThoseOfUrls) {
  EXPECT_THAT(Lumcurl({"get", "ftp://alice:p4ssword@h/?token=t0ken"}),
              Ends(2, AllOf(HasSubstr("'ftp://alice:***@h/?token=***'"), Not(HasSubstr("p4ssword")),
                            Not(HasSubstr("t0ken")))));
}

TEST_F(Secrets, NoOptionTakesOne) {
  // Every option that carries a secret names a file.
  for (const char* command : {"get", "report", "upload-log", "token"}) {
    const std::string help = Lumcurl({command, "--help"}).out;
    for (const char* name : {"--token ", "--pass ", "--password", "--sign-key ", "--authorisation ",
                             "--security-token ", "--authorization"}) {
      EXPECT_THAT(help, Not(HasSubstr(name))) << command;
    }
  }
}

}  // namespace
}  // namespace lumtest
