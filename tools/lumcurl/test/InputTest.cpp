#include "Input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "Failure.h"
#include "support/CaptureFd.h"
#include "support/Files.h"

namespace {

using lumtest::CaptureStderr;
using lumtest::TempDir;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

constexpr char kVariable[] = "LUMCURL_TEST_SECRET";

// Runs `call`, expects a Failure and returns its status and text.
template <typename Call>
std::pair<Exit, std::string> FailureOf(Call call) {
  try {
    call();
  } catch (const Failure& failure) {
    return {failure.Status(), failure.what()};
  }
  ADD_FAILURE() << "nothing was thrown";
  return {Exit::kDone, ""};
}

class InputTest : public testing::Test {
 protected:
  ~InputTest() override { unsetenv(kVariable); }

  // A file that its owner alone may read.
  std::string SecretFile(const std::string& name, const std::string& content) {
    const std::string path = m_directory.Write(name, content);
    chmod(path.c_str(), 0600);
    return path;
  }

  std::string Secret(const std::string& content) {
    return ReadSecret("it", SecretFile("secret", content), nullptr, m_console);
  }

  TempDir m_directory;
  Console m_console{false, false};
};

TEST_F(InputTest, TakesOneLineBreakOffASecret) {
  EXPECT_EQ(Secret("abc"), "abc");
  EXPECT_EQ(Secret("abc\n"), "abc");
  EXPECT_EQ(Secret("abc\r\n"), "abc");
  EXPECT_EQ(Secret(" a b "), " a b ");
  EXPECT_EQ(Secret(""), "");
}

TEST_F(InputTest, RefusesSecretsWithLineBreaksAndZeroBytes) {
  for (const std::string& content :
       {std::string("a\nb"), std::string("a\rb"), std::string("abc\n\n"), std::string("a\0b", 3)}) {
    const auto [exit, text] = FailureOf([&] { Secret(content); });
    EXPECT_EQ(exit, Exit::kUsage);
    EXPECT_THAT(text, HasSubstr("line break"));
    EXPECT_THAT(text, HasSubstr(m_directory.Path("secret")));
  }
}

TEST_F(InputTest, ReadsASecretFromTheEnvironmentWhereNoFileIsNamed) {
  setenv(kVariable, "from environment", 1);
  EXPECT_EQ(ReadSecret("it", "", kVariable, m_console), "from environment");
  EXPECT_EQ(ReadSecret("it", SecretFile("s", "from file"), kVariable, m_console), "from file");
  setenv(kVariable, "a\nb", 1);
  const auto [exit, text] = FailureOf([&] { ReadSecret("it", "", kVariable, m_console); });
  EXPECT_EQ(exit, Exit::kUsage);
  EXPECT_THAT(text, HasSubstr(kVariable));
  unsetenv(kVariable);
  EXPECT_EQ(ReadSecret("it", "", kVariable, m_console), "");
}

TEST_F(InputTest, WarnsOfSecretsThatOthersCanRead) {
  const std::string path = m_directory.Write("open", "secret");
  chmod(path.c_str(), 0644);
  CaptureStderr open;
  ReadSecret("it", path, nullptr, m_console);
  EXPECT_THAT(open.Stop(), HasSubstr("chmod 600 " + path));
  chmod(path.c_str(), 0600);
  CaptureStderr closed;
  ReadSecret("it", path, nullptr, m_console);
  EXPECT_EQ(closed.Stop(), "");
}

TEST_F(InputTest, WarnsOfABodyThatOthersCanRead) {
  Options options;
  options.dataFile = SecretFile("body", "{}");
  CaptureStderr closed;
  ReadBody(options, m_console);
  EXPECT_EQ(closed.Stop(), "");
  chmod(options.dataFile.c_str(), 0640);
  CaptureStderr open;
  ReadBody(options, m_console);
  EXPECT_THAT(open.Stop(), HasSubstr("other users can read the body in " + options.dataFile +
                                     "; run: chmod 600 "));
}

TEST_F(InputTest, WarnsOfAKeyThatOthersCanReadUnlessItHasAPassPhrase) {
  const auto shown = [this](const std::string& key) {
    Options options;
    options.key = m_directory.Write("key", key);
    chmod(options.key.c_str(), 0644);
    CaptureStderr captured;
    ReadKeyPass(options, m_console);
    return captured.Stop();
  };
  EXPECT_THAT(shown("-----BEGIN PRIVATE KEY-----\n"),
              HasSubstr("other users can read the private"));
  EXPECT_THAT(shown("-----BEGIN RSA PRIVATE KEY-----\nMII"), HasSubstr("has no pass phrase"));
  EXPECT_EQ(shown("-----BEGIN ENCRYPTED PRIVATE KEY-----\n"), "");
  EXPECT_EQ(shown("-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n"), "");
}

TEST_F(InputTest, NamesASecretFileThatIsMissingOrEndless) {
  const auto [missing, text] =
      FailureOf([&] { ReadSecret("it", m_directory.Path("none"), nullptr, m_console); });
  EXPECT_EQ(missing, Exit::kFile);
  EXPECT_THAT(text, HasSubstr(m_directory.Path("none")));
  EXPECT_EQ(FailureOf([&] { ReadSecret("it", "/dev/zero", nullptr, m_console); }),
            std::make_pair(Exit::kUsage, std::string("'/dev/zero' is longer than 1048576 bytes")));
}

TEST_F(InputTest, AcceptsKeyPassPhrasesOfUpTo2048Bytes) {
  Options options;
  options.passFile = SecretFile("pass", std::string(2048, 'p') + "\n");
  EXPECT_EQ(ReadKeyPass(options, m_console).size(), 2048u);
  options.passFile = SecretFile("pass", std::string(2049, 'p'));
  const auto [exit, text] = FailureOf([&] { ReadKeyPass(options, m_console); });
  EXPECT_EQ(exit, Exit::kUsage);
  EXPECT_THAT(text, HasSubstr("2048"));
}

TEST_F(InputTest, ReadsHeaderLinesAndFilesOfThemInOrder) {
  Options options;
  options.headers = {"A: 1", "@" + m_directory.Write("lines", "B: 2\r\n\nC: \n"), "D:4"};
  EXPECT_THAT(ReadHeaders(options, m_console), ElementsAre("A: 1", "B: 2", "C: ", "D:4"));
}

TEST_F(InputTest, RefusesWhatIsNoHeaderLine) {
  for (const std::string& line :
       {std::string("A: 1\r\nB: 2"), std::string("A: 1\nB: 2"), std::string("A: \0", 4),
        std::string("no colon"), std::string(": x"), std::string("A B: x"), std::string("A:"),
        std::string()}) {
    Options options;
    options.headers = {line};
    EXPECT_EQ(FailureOf([&] { ReadHeaders(options, m_console); }).first, Exit::kUsage) << line;
  }
  Options options;
  options.headers = {"@" + m_directory.Write("empty", "\n\n")};
  EXPECT_EQ(FailureOf([&] { ReadHeaders(options, m_console); }).first, Exit::kUsage);
  options.headers = {"@" + m_directory.Path("none")};
  EXPECT_EQ(FailureOf([&] { ReadHeaders(options, m_console); }).first, Exit::kFile);
  options.headers = {"@" + m_directory.Write("long", "A: 1\n" + std::string(1 << 20, '\n'))};
  EXPECT_THAT(FailureOf([&] { ReadHeaders(options, m_console); }).second,
              HasSubstr("is longer than 1048576 bytes"));
}

TEST_F(InputTest, KeepsTheValueOfARefusedLineOutOfTheMessage) {
  Options options;
  options.headers = {"Authorization Bearer s3cret"};
  EXPECT_THAT(FailureOf([&] { ReadHeaders(options, m_console); }).second, Not(HasSubstr("s3cret")));
}

TEST_F(InputTest, WarnsOfASecretOnTheCommandLine) {
  Options options;
  options.headers = {"Authorization: Bearer s3cret"};
  CaptureStderr captured;
  ReadHeaders(options, m_console);
  const std::string shown = captured.Stop();
  EXPECT_THAT(shown, HasSubstr("-H @FILE"));
  EXPECT_THAT(shown, Not(HasSubstr("s3cret")));
}

TEST_F(InputTest, HidesTheSecretOfAHeaderWithItsSchemeAndWithout) {
  Options options;
  options.headers = {"@" + SecretFile("lines", "Authorization: Bearer s3cret\n")};
  ReadHeaders(options, m_console);
  CaptureStderr captured;
  m_console.Error("got s3cret");
  EXPECT_EQ(captured.Stop(), "lumcurl: got ***\n");
}

TEST_F(InputTest, HidesWhatADocumentCarries) {
  LumJson::Value document;
  ASSERT_TRUE(document.Parse(R"({"user":"alice","password":"hunter22"})"));
  MaskSecrets(document, m_console);
  CaptureStderr captured;
  m_console.Error("request=" + document.ToStyledString() + ", reply: alice used hunter22");
  EXPECT_EQ(captured.Stop(), "lumcurl: request=(the request document), reply: alice used ***\n");
}

TEST_F(InputTest, NeedsABody) {
  Options options;
  EXPECT_EQ(FailureOf([&] { ReadBody(options, m_console); }).first, Exit::kUsage);
  options.dataFile = m_directory.Path("none");
  EXPECT_EQ(FailureOf([&] { ReadBody(options, m_console); }).first, Exit::kFile);
  options.dataFile = SecretFile("body", std::string("a\0b\n", 4));
  EXPECT_EQ(ReadBody(options, m_console), std::string("a\0b\n", 4));
  options.data = "";
  EXPECT_EQ(ReadBody(options, m_console), "");
}

TEST_F(InputTest, RefusesADocumentThatIsNoJson) {
  Options options;
  options.dataFile = SecretFile("body", "{");
  const auto [exit, text] = FailureOf([&] { ReadDocument(options, m_console); });
  EXPECT_EQ(exit, Exit::kUsage);
  EXPECT_THAT(text, HasSubstr(options.dataFile));
}

TEST_F(InputTest, TellsWhyAFileCannotBeRead) {
  EXPECT_THAT(ReadProblem(m_directory.Write("file", "")), IsEmpty());
  EXPECT_THAT(ReadProblem(m_directory.Path("none")), HasSubstr("No such file"));
  EXPECT_THAT(ReadProblem(m_directory.Path()), HasSubstr("is a directory"));
  EXPECT_THAT(ReadProblem("/dev/null"), HasSubstr("no regular file"));
  const std::string fifo = m_directory.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THAT(ReadProblem(fifo), HasSubstr("no regular file"));  // and does not wait for a writer
}

TEST_F(InputTest, TellsWhyAFileCannotBeWritten) {
  EXPECT_THAT(WriteProblem(m_directory.Write("file", "")), IsEmpty());
  EXPECT_THAT(WriteProblem(m_directory.Path("new")), IsEmpty());
  EXPECT_THAT(WriteProblem("new"), IsEmpty());
  EXPECT_THAT(WriteProblem(""), HasSubstr("empty"));
  EXPECT_THAT(WriteProblem(m_directory.Path()), HasSubstr("is a directory"));
  const std::string fifo = m_directory.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THAT(WriteProblem(fifo), HasSubstr("is a pipe or a device"));
  EXPECT_THAT(WriteProblem("/dev/null"), HasSubstr("is a pipe or a device"));
  EXPECT_THAT(WriteProblem("-"), HasSubstr("not to standard output"));
  EXPECT_THAT(WriteProblem("./-"), IsEmpty());
  EXPECT_THAT(WriteProblem(m_directory.Path("none/file")), HasSubstr(m_directory.Path("none")));
  EXPECT_THAT(WriteProblem(m_directory.Path("file/below")), HasSubstr("Not a directory"));
}

}  // namespace
