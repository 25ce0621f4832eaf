/*
 * Puts a set of inputs through scripts of reads twice, once with the console's own functions and
 * once with a std::istringstream, and expects equal results. The stream run is the reference, so
 * no expected values are written out. Both runs record one outcome per step and then a last one
 * holding the text still unread, so a console that returns the right value but consumes a
 * character too many or too few fails as well.
 */
#include "dialogue/console.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "console_capture.h"

namespace {

enum class step { number, word, drop_line };

// What one step gave: whether it succeeded, what it read, and whether the
// input had ended by then.
struct outcome {
  bool good;
  std::string read;
  bool ended;
  bool operator==(const outcome&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const outcome& o) {
  return stream << "{" << o.good << ", '" << o.read << "', " << o.ended << "}";
}

// The steps as C++'s own streams take them: the rules the console keeps.
std::vector<outcome> by_the_streams(const std::string& input, const std::vector<step>& steps) {
  std::istringstream in(input);
  std::vector<outcome> outcomes;
  for (const step s : steps) {
    if (s == step::number) {
      int32_t value = 0;
      // A failed read still sets the value, and that is compared too: 2147483648 overflows and
      // leaves 2147483647, while "abc" leaves 0.
      const bool good = static_cast<bool>(in >> value);
      outcomes.push_back({good, std::to_string(value), in.eof()});
    } else if (s == step::word) {
      std::string word;
      const bool good = static_cast<bool>(in >> word);
      outcomes.push_back({good, word, in.eof()});
    } else {
      // After a failed read the stream refuses to extract anything, ignore() included, until its
      // state is cleared. Clearing also makes the eof() below tell about this step alone.
      in.clear();
      in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      // Ending before a newline counts as failure: dropping the rest of "1 name.txt" gives false,
      // of "42abc\n" true.
      outcomes.push_back({!in.eof(), "", in.eof()});
    }
  }
  in.clear();
  outcomes.push_back({true, std::string(std::istreambuf_iterator<char>(in), {}), false});
  return outcomes;
}

std::vector<outcome> by_the_console(const std::string& input, const std::vector<step>& steps) {
  ConsoleCapture capture(input);
  std::vector<outcome> outcomes;
  for (const step s : steps) {
    if (s == step::number) {
      int32_t value = 0;
      const bool good = read_whole_number(value);
      outcomes.push_back({good, std::to_string(value), input_ended()});
    } else if (s == step::word) {
      std::string word;
      const bool good = read_word(word);
      outcomes.push_back({good, word, input_ended()});
    } else {
      const bool good = drop_rest_of_line();
      outcomes.push_back({good, "", input_ended()});
    }
  }
  // Has to run while `capture` is alive, since its destructor puts the former console streams
  // back.
  outcomes.push_back({true, capture.unread(), false});
  return outcomes;
}

TEST(ConsoleTest, ReadsAsTheStreamsOperatorsDo) {
  const std::string inputs[] = {"",
                                "42",
                                " \t\n 42 \n",
                                "42abc\n7\n",
                                "-",
                                "+",
                                "+-5\n",
                                "- 5\n",
                                "-0\n",
                                "007 x\n",
                                "2147483647 -2147483648\n",
                                "2147483648\n",
                                "-2147483649\n",
                                "99999999999999999999999\n",
                                "abc\n1 name.txt\n",
                                "1 name.txt",
                                "1\n\n  name.txt  \n3\n",
                                "0x10\n",
                                "\xa0 5\n",
                                "5\r\n6\n"};
  // Reads that follow a failed one without a drop_line check that the failure persists. With
  // "abc\n1 name.txt\n" the first script fails twice, drops "abc", reads 1 and name.txt, then
  // fails at the end.
  const std::vector<std::vector<step>> scripts = {
      {step::number, step::number, step::drop_line, step::number, step::word, step::number},
      {step::number, step::word, step::word, step::drop_line, step::number},
      {step::word, step::number, step::number, step::drop_line, step::drop_line, step::word}};
  for (const std::string& input : inputs) {
    for (const std::vector<step>& script : scripts) {
      EXPECT_EQ(by_the_console(input, script), by_the_streams(input, script)) << "input: '" << input << "'";
    }
  }
}

}  // namespace
