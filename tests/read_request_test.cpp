/*
 * Runs read_request on scripted console input and compares the number returned, the exact text
 * written and, in two of the tests, the input left unread. The first two tests walk a table with a
 * fresh ConsoleCapture for each row; the last makes output fail before the call.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console_capture.h"
#include "dialogue/main_loop.h"

namespace {

const std::string PROMPT = "Enter number to work out: (0 to exit)\n\n";
const std::string NOT_A_NUMBER = "That's not a number; ";
const std::string NEGATIVE = "Negative numbers have no factorial; ";
const std::string TOO_BIG = "Too big, the largest number is 14842906; ";

struct Reading {
  const char* input;
  int32_t request;
  std::string output;
  const char* unread;
};

TEST(ReadRequestTest, ReadsTheFirstAcceptableNumber) {
  // An accepted number ends at its last digit and the rest of its line stays unread: "12abc" gives
  // 12 and leaves "abc". A refused one costs its whole line, so "abc 5" and then "4" gives one
  // message and 4, not 5. 99999999999 does not fit int32_t and counts as not a number, while
  // 2147483647 fits and is too big.
  const Reading readings[] = {
      {"7\n", 7, PROMPT, "\n"},
      {"   7\n", 7, PROMPT, "\n"},
      {"\n\n\t7\n", 7, PROMPT, "\n"},
      {"\r\n7\r\n", 7, PROMPT, "\r\n"},
      {"+7\n", 7, PROMPT, "\n"},
      {"010\n", 10, PROMPT, "\n"},
      {"0x1A\n", 0, PROMPT, "x1A\n"},
      {"12abc\n", 12, PROMPT, "abc\n"},
      {"4+4\n", 4, PROMPT, "+4\n"},
      {"3.5\n", 3, PROMPT, ".5\n"},
      {"1,000\n", 1, PROMPT, ",000\n"},
      {"5 0\n", 5, PROMPT, " 0\n"},
      {"0\n", 0, PROMPT, "\n"},
      {"-0\n", 0, PROMPT, "\n"},
      {"14842906\n", 14842906, PROMPT, "\n"},
      {"abc\n4\n", 4, PROMPT + NOT_A_NUMBER + PROMPT, "\n"},
      {"abc 5\n4\n", 4, PROMPT + NOT_A_NUMBER + PROMPT, "\n"},
      {"-\n+\n4\n", 4, PROMPT + NOT_A_NUMBER + PROMPT + NOT_A_NUMBER + PROMPT, "\n"},
      {"99999999999\n4\n", 4, PROMPT + NOT_A_NUMBER + PROMPT, "\n"},
      {"-99999999999\n4\n", 4, PROMPT + NOT_A_NUMBER + PROMPT, "\n"},
      {"-3\n4\n", 4, PROMPT + NEGATIVE + PROMPT, "\n"},
      {"-2147483648 9\n4\n", 4, PROMPT + NEGATIVE + PROMPT, "\n"},
      {"14842907\n4\n", 4, PROMPT + TOO_BIG + PROMPT, "\n"},
      {"2147483647 9\n4\n", 4, PROMPT + TOO_BIG + PROMPT, "\n"},
  };
  for (const Reading& reading : readings) {
    ConsoleCapture console(reading.input);
    const std::optional<int32_t> request = read_request();
    EXPECT_EQ(request, std::optional<int32_t>(reading.request)) << "input: " << reading.input;
    EXPECT_EQ(console.output(), reading.output) << "input: " << reading.input;
    EXPECT_EQ(console.unread(), reading.unread) << "input: " << reading.input;
  }
}

TEST(ReadRequestTest, EndOfInputYieldsZeroAndWritesNothingMore) {
  // "abc" without a newline gets the message but no second prompt; with one, the prompt comes
  // again before the end is met.
  const Reading readings[] = {
      {"", 0, PROMPT, ""},
      {"  \n\n", 0, PROMPT, ""},
      {"abc", 0, PROMPT + NOT_A_NUMBER, ""},
      {"abc\n", 0, PROMPT + NOT_A_NUMBER + PROMPT, ""},
      {"-3", 0, PROMPT + NEGATIVE, ""},
      {"14842907", 0, PROMPT + TOO_BIG, ""},
      {"+", 0, PROMPT, ""},
  };
  for (const Reading& reading : readings) {
    ConsoleCapture console(reading.input);
    EXPECT_EQ(read_request(), std::optional<int32_t>(0)) << "input: " << reading.input;
    EXPECT_EQ(console.output(), reading.output) << "input: " << reading.input;
  }
}

TEST(ReadRequestTest, FailedOutputEndsPromptingWithoutReading) {
  ConsoleCapture console("5\n");
  console.fail_output();
  // No value, unlike the 0 at end of input; the 5 left unread shows that the call stops before it
  // reads.
  EXPECT_EQ(read_request(), std::nullopt);
  EXPECT_EQ(console.errors(), "factorial: standard output could not be written\n");
  EXPECT_EQ(console.unread(), "5\n");
}

}  // namespace
