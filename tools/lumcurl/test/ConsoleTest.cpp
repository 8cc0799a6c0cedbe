#include "Console.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Progress.h"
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

// ---- Colours ----

// "name" for a colour, in place of its escape sequence.
std::string Named(std::string text) {
  for (const auto& [sequence, name] : {std::pair{"\x1b[1;34m", "<name>"},
                                       {"\x1b[32m", "<text>"},
                                       {"\x1b[36m", "<number>"},
                                       {"\x1b[35m", "<word>"},
                                       {"\x1b[0m", "</>"}}) {
    for (std::size_t at = 0; (at = text.find(sequence)) != std::string::npos;) {
      text.replace(at, std::string(sequence).size(), name);
    }
  }
  return text;
}

TEST(ColouredJson, PaintsEachKindOfValue) {
  EXPECT_EQ(Named(ColouredJson("{\n  \"a\": \"b\",\n  \"c\": [-1.5e+3, true, null, \"d\"]\n}\n")),
            "{\n  <name>\"a\"</>: <text>\"b\"</>,\n  <name>\"c\"</>: [<number>-1.5e+3</>, "
            "<word>true</>, <word>null</>, <text>\"d\"</>]\n}\n");
}

TEST(ColouredJson, FindsTheEndOfAString) {
  EXPECT_EQ(Named(ColouredJson(R"({"a\"\\": "\\", "b: ":1})")),
            R"({<name>"a\"\\"</>: <text>"\\"</>, <name>"b: "</>:<number>1</>})");
  EXPECT_EQ(Named(ColouredJson("\"open")), "<text>\"open</>");
  EXPECT_EQ(Named(ColouredJson("\"open\\")), "<text>\"open\\</>");
  EXPECT_EQ(ColouredJson(""), "");
}

// ---- Progress ----

constexpr std::uint64_t kMiB = 1024 * 1024;

TEST(ProgressLine, ShowsTotalShareSpeedAndTimeLeft) {
  EXPECT_EQ(ProgressLine({false, kMiB, 4 * kMiB}, 2),
            "1.0 MiB of 4.0 MiB, 25 %, 512.0 KiB/s, 6 s left");
  EXPECT_EQ(ProgressLine({false, 999, 1000}, 1), "999 B of 1000 B, 99 %, 999 B/s, 1 s left");
}

TEST(ProgressLine, ShowsNoTimeLeftWhereNoneIsKnown) {
  EXPECT_EQ(ProgressLine({false, 0, kMiB}, 0), "0 B of 1.0 MiB, 0 %");
  EXPECT_EQ(ProgressLine({false, 0, kMiB}, 1), "0 B of 1.0 MiB, 0 %, 0 B/s");
  EXPECT_EQ(ProgressLine({false, kMiB, kMiB}, 1), "1.0 MiB of 1.0 MiB, 100 %, 1.0 MiB/s");
  EXPECT_EQ(ProgressLine({false, kMiB, 0}, 1), "1.0 MiB, 1.0 MiB/s");
}

TEST(ProgressLine, TellsPackingApart) {
  EXPECT_EQ(ProgressLine({true, 0, 0}, 0), "packing");
  EXPECT_EQ(ProgressLine({true, 2 * kMiB, 0}, 0), "packing, 2.0 MiB");
}

}  // namespace
