#include "Console.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/CaptureFd.h"

namespace {

using lumtest::CaptureStderr;
using lumtest::CaptureStdout;
using testing::HasSubstr;
using testing::Not;

TEST(Console, WritesDataAsItIsWhereNoTerminalIs) {
  CaptureStdout captured;
  Console console(false, false);
  console.Data("a\x1b[31m\n");
  EXPECT_EQ(captured.Stop(), "a\x1b[31m\n");
}

TEST(Console, QuietDropsWarningsAndKeepsErrors) {
  CaptureStderr captured;
  Console console(false, true);
  console.Warn("w");
  console.Detail("d");
  console.Error("e");
  EXPECT_EQ(captured.Stop(), "lumcurl: e\n");
}

TEST(Console, VerboseShowsDetails) {
  CaptureStderr captured;
  Console console(true, false);
  console.Warn("w");
  console.Detail("d");
  EXPECT_EQ(captured.Stop(), "lumcurl: warning: w\nlumcurl: d\n");
}

TEST(Console, WritesOneLineWhateverTheText) {
  CaptureStderr captured;
  Console console(false, false);
  console.Error("a\nlumcurl: b\tc\x1b[0m \xE2\x80\xAE \xFF \xC3\xA9");
  EXPECT_EQ(captured.Stop(),
            "lumcurl: a\\x0alumcurl: b\\x09c\\x1b[0m \\xe2\\x80\\xae \\xff \xC3\xA9\n");
}

TEST(Console, MasksTheLongestSecretFirst) {
  CaptureStderr captured;
  Console console(false, false);
  console.Mask("token");
  console.Mask("token-of-alice", "(alice)");
  console.Mask("");
  console.Error("token-of-alice, token-of-bob, token");
  EXPECT_EQ(captured.Stop(), "lumcurl: (alice), ***-of-bob, ***\n");
}

TEST(Console, MasksShortSecretsWhereTheyStandAlone) {
  CaptureStderr captured;
  Console console(false, false);
  console.Mask("e");
  console.Mask("12");
  console.Error("here http://u:e@h.e/?token=12&n=123 X-Auth-Token: e {\"pwd\":\"12\"} 12");
  EXPECT_EQ(captured.Stop(),
            "lumcurl: here http://u:***@h.e/?token=***&n=123 X-Auth-Token: *** {\"pwd\":\"***\"} "
            "***\n");
}

TEST(Console, CutsLongLinesWithoutShowingHalfASecret) {
  CaptureStderr captured;
  Console console(false, false);
  const std::string secret(6000, 's');
  console.Mask(secret);
  console.Error(std::string(3990, 'x') + secret + std::string(100000, 'y'));
  const std::string line = captured.Stop();
  EXPECT_LT(line.size(), 4200u);
  EXPECT_THAT(line, Not(HasSubstr("sss")));
  EXPECT_THAT(line, HasSubstr("x***"));
  EXPECT_EQ(line.substr(line.size() - 4), "...\n");
}

TEST(Console, CutsLongLinesBetweenCharacters) {
  CaptureStderr captured;
  Console console(false, false);
  console.Error(std::string(3999, 'x') + "\xE2\x82\xAC");
  EXPECT_EQ(captured.Stop(), "lumcurl: " + std::string(3999, 'x') + "...\n");
}

TEST(Console, ShowsNoProgressWithoutATerminal) {
  CaptureStderr captured;
  EXPECT_FALSE(Console(false, false).ShowsProgress());
  captured.Stop();
}

}  // namespace
