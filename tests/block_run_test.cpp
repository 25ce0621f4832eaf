// Whole runs through the block product and the transform against the sweep,
// which the engine tests check against the straightforward pass, and large
// runs against the residue check.
#include <gtest/gtest.h>

#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "check/result_check.h"
#include "each_engine.h"
#include "factorial_run.h"
#include "multiply/block_product.h"
#include "multiply/step_multiply.h"
#include "multiply/transform_multiply.h"
#include "residue_check.h"
#include "store/digit_store.h"
#include "store/sweeper.h"

namespace {

std::string store_text(int32_t top) {
  std::ostringstream text;
  write_digits(top, text);
  return text.str();
}

// Runs 1 to n in the run's steps, each applied by `apply`, from the value 1.
template <typename block_step>
int32_t run_in_blocks(int32_t n, block_step apply) {
  reset_to_one();
  int32_t top = 0;
  for (int32_t first = 1; first <= n;) {
    const int32_t last = run_step_end(first, n);
    top = apply(first, last, top);
    first = last + 1;
  }
  return top;
}

// Every block through the block product and engine's kernel, however short.
int32_t transform_run(const run_engine& engine, int32_t n) {
  return run_in_blocks(n, [&](int32_t first, int32_t last, int32_t top) {
    const std::span<const uint32_t> product = block_product(engine.kernel, first, last);
    return multiply_store_by(engine.kernel, product.data(), static_cast<int32_t>(product.size()), top);
  });
}

// n! from the fastest sweep here, every block through it, computed once for
// each n.
struct listing {
  int32_t top;
  std::string text;
};

const listing& sweep_listing(int32_t n) {
  static std::map<int32_t, listing> listings;
  if (!listings.contains(n)) {
    const int32_t top = run_in_blocks(n, [](int32_t first, int32_t last, int32_t top) {
      return multiply_through(RUN_ENGINE.sweep, first, last, top);
    });
    listings[n] = {top, store_text(top)};
    clear_through(top);
  }
  return listings[n];
}

// The program's own choice for each block, with `engine`.
int32_t chosen_run(const run_engine& engine, int32_t n) {
  return run_in_blocks(
      n, [&](int32_t first, int32_t last, int32_t top) { return multiply_block(engine, first, last, top); });
}

// The run as the program takes it: every step through run_step, which
// groups the steps' block products. Calls after_group(last, top) each time
// a group of more than one step has been applied, with the last multiplier
// it applied.
template <typename group_check>
int32_t grouped_run(const run_engine& engine, int32_t n, group_check after_group) {
  reset_to_one();
  int32_t top = 0;
  for (int32_t first = 1; first <= n;) {
    const int32_t last = run_step_end(first, n);
    const int32_t waiting = waiting_steps();
    top = run_step(engine, first, last, n, top);
    if (waiting > 0 && waiting_steps() == 0) after_group(last, top);
    first = last + 1;
  }
  return top;
}

int32_t grouped_run(const run_engine& engine, int32_t n) {
  return grouped_run(engine, n, [](int32_t, int32_t) {});
}

template <typename run_of_n>
void expect_same_as_sweep(int32_t n, run_of_n run) {
  const listing& expected = sweep_listing(n);
  const int32_t top = run(n);
  ASSERT_EQ(top, expected.top) << "n = " << n;
  ASSERT_EQ(store_text(top), expected.text) << "n = " << n;
  clear_through(top);
}

class BlockRunTest : public EachEngineTest {
 protected:
  void expect_transform_run_same_as_sweep(int32_t n) {
    expect_same_as_sweep(n, [&](int32_t m) { return transform_run(*engine, m); });
  }
  void expect_chosen_run_same_as_sweep(int32_t n) {
    expect_same_as_sweep(n, [&](int32_t m) { return chosen_run(*engine, m); });
  }
};
INSTANTIATE_FOR_EVERY_ENGINE(BlockRunTest);

TEST_P(BlockRunTest, EveryFactorialUpTo300ThroughTheTransform) {
  for (int32_t n = 1; n <= 300; ++n) expect_transform_run_same_as_sweep(n);
}

TEST_P(BlockRunTest, BlockBordersThroughTheTransform) {
  // Around each progress border, and around the longest last block that
  // joins the block before it (JOINED_LAST_BLOCK = 100).
  for (int32_t n : {9999, 10000, 10001, 10099, 10100, 10101, 19999, 20000, 20100}) {
    expect_transform_run_same_as_sweep(n);
  }
}

TEST_P(BlockRunTest, ChosenEnginePerBlockGivesTheSweepsDigits) {
  for (int32_t n : {1, 63, 64, 65, 10063, 10064, 10099, 10100, 30000, 100000}) expect_chosen_run_same_as_sweep(n);
}

TEST_P(BlockRunTest, GroupedRunsGiveTheBlockEnginesDigitsAroundGroupBorders) {
  // The steps after which a run of 300000 applies a group of several steps;
  // runs that end there, a multiplier before and after, and a step after,
  // each against the run that applies every step on its own.
  std::vector<int32_t> borders;
  clear_through(grouped_run(*engine, 300'000, [&](int32_t last, int32_t) { borders.push_back(last); }));
  ASSERT_GE(borders.size(), 3U);
  std::vector<int32_t> ns = {300'000};
  for (size_t i : {size_t{0}, borders.size() / 2, borders.size() - 2}) {
    for (int32_t offset : {-1, 0, 1, PROGRESS_INTERVAL}) ns.push_back(borders[i] + offset);
  }
  for (int32_t n : ns) {
    const int32_t expected_top = chosen_run(*engine, n);
    const std::string expected = store_text(expected_top);
    clear_through(expected_top);
    const int32_t top = grouped_run(*engine, n);
    ASSERT_EQ(waiting_steps(), 0) << "n = " << n;
    ASSERT_EQ(top, expected_top) << "n = " << n;
    ASSERT_EQ(store_text(top), expected) << "n = " << n;
    clear_through(top);
  }
}

TEST_P(BlockRunTest, TwoMillionHoldsItsResiduesAfterEveryGroup) {
  const int32_t n = 2'000'000;
  int32_t groups = 0;
  const int32_t top = grouped_run(*engine, n, [&](int32_t last, int32_t top_now) {
    ++groups;
    EXPECT_EQ(top_now + 1, factorial_digit_count(last)) << "after " << last;
    EXPECT_TRUE(store_holds_factorial_residues(top_now, last)) << "after " << last;
    EXPECT_TRUE(store_holds_factorial(top_now, last)) << "after " << last;
  });
  EXPECT_GE(groups, 10);
  EXPECT_EQ(top + 1, factorial_digit_count(n));
  EXPECT_TRUE(store_holds_factorial_residues(top, n));
  clear_through(top);
}

TEST(LargestRunTest, TheLargestNumberHoldsItsResidues) {
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
  GTEST_SKIP() << "a run of the largest number takes an hour in a sanitizer or unoptimised build";
#elif defined(FACTORIAL_EMULATED_TESTS)
  GTEST_SKIP() << "a run of the largest number takes hours under an emulator";
#elif defined(FACTORIAL_AVX512_EMULATED)
  GTEST_SKIP() << "the emulated AVX-512 engine takes about sixty times as long as the processor's own, a quarter of an "
                  "hour or more for the largest number; the residues after every group of 2 * 10^6 stand in for it";
#else
  const int32_t top = grouped_run(RUN_ENGINE, N_MAX);
  EXPECT_EQ(top + 1, factorial_digit_count(N_MAX));
  EXPECT_TRUE(store_holds_factorial_residues(top, N_MAX));
  EXPECT_TRUE(store_holds_factorial(top, N_MAX));
  clear_through(top);
#endif
}

TEST(RunStepTest, ALastBlockOfAtMostAHundredMultipliersJoinsTheBlockBefore) {
  const struct {
    int32_t first, n, end;
  } steps[] = {{1, 5, 5},
               {1, 9999, 9999},
               {1, 10000, 10000},
               {1, 10099, 10099},
               {1, 10100, 9999},
               {10000, 10100, 10100},
               {10000, 20000, 20000},
               {10000, 20099, 20099},
               {10000, 20100, 19999},
               {20000, 20100, 20100},
               {14840000, 14842906, 14842906}};
  for (const auto& step : steps) {
    EXPECT_EQ(run_step_end(step.first, step.n), step.end) << "from " << step.first << " in a run of " << step.n;
  }
}

TEST_P(BlockRunTest, MillionHoldsItsResidues) {
  const int32_t n = 1'000'000;
  const int32_t top = chosen_run(*engine, n);
  EXPECT_EQ(top + 1, factorial_digit_count(n));
  EXPECT_TRUE(store_holds_factorial_residues(top, n));
  EXPECT_TRUE(store_holds_factorial(top, n));
  // Both checks see a single wrong digit.
  digit_store[top / 2] = (digit_store[top / 2] + 1) % 10;
  EXPECT_FALSE(store_holds_factorial_residues(top, n));
  EXPECT_FALSE(store_holds_factorial(top, n));
  clear_through(top);
}

}  // namespace
