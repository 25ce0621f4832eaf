// Whole runs stride by stride (stride_run.h) against the sweep, which the
// engine tests check against the straightforward pass; the schedule's
// strides; the progress lines around the strides' ends; and large runs
// against the residue check after every stride.
#include "run/stride_run.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "check/result_check.h"
#include "console_capture.h"
#include "dialogue/factorial_run.h"
#include "each_engine.h"
#include "multiply/block_product.h"
#include "residue_check.h"
#include "run/first_stride.h"
#include "store/digit_store.h"
#include "store/sweeper.h"
#include "store_readback.h"

namespace {

// n! from the fastest sweep here, PROGRESS_INTERVAL multipliers a sweep
// call, computed once for each n.
struct listing {
  int32_t top;
  std::string text;
};

const listing& sweep_listing(int32_t n) {
  static std::map<int32_t, listing> listings;
  if (!listings.contains(n)) {
    reset_to_one();
    int32_t top = 0;
    for (int32_t first = 1; first <= n; first += PROGRESS_INTERVAL)
      top = multiply_through(RUN_ENGINE.sweep, first, std::min(n, first + PROGRESS_INTERVAL - 1), top);
    listings[n] = {top, store_text(top)};
    clear_through(top);
  }
  return listings[n];
}

// A bound on the stride products that gives a run of n late strides: a
// `parts`-th of n!'s limbs. The program's bound gives them only from about
// 6.6 * 10^6 on.
int32_t late_strides_bound(int32_t n, int32_t parts) { return stride_product_limbs_at_most(0, n) / parts + 16; }

// The ends of the strides of a run of n, with each one's neighbours.
std::vector<int32_t> around_stride_ends(int32_t n, int32_t most_product_limbs) {
  const stride_schedule schedule = schedule_strides(n, most_product_limbs);
  std::vector<int32_t> ns;
  for (int32_t k = 0; k < schedule.count; ++k) {
    for (int32_t offset : {-1, 0, 1}) ns.push_back(schedule.ends[k] + offset);
  }
  return ns;
}

// n! stride by stride from 1, on the schedule with most_product_limbs,
// checking at each stride that the strides so far cover 1 .. first - 1 in
// order and that the store holds (first - 1)! by its length; with
// `residues`, by its residues too.
int32_t checked_run(const run_engine& engine, int32_t n, int32_t most_product_limbs, bool residues) {
  reset_to_one();
  int32_t next = 1;
  const stride_schedule schedule = schedule_strides(n, most_product_limbs);
  const int32_t top = run_strides(engine, schedule, [&](int32_t first, int32_t last, int32_t top_before) {
    EXPECT_EQ(first, next) << "n = " << n;
    EXPECT_GE(last, first) << "n = " << n;
    next = last + 1;
    EXPECT_EQ(top_before + 1, factorial_digit_count(first - 1)) << "before " << first << " in a run of " << n;
    if (residues) {
      EXPECT_TRUE(store_holds_factorial_residues(top_before, first - 1)) << "before " << first;
    }
  });
  EXPECT_EQ(next, n + 1) << "n = " << n;
  return top;
}

TEST(StrideScheduleTest, StridesCoverTheRunAndTakeTheirFactorialsFromEarlierEnds) {
  std::vector<int32_t> ns = {1,
                             2,
                             BLOCK_MAX_MULTIPLIERS,
                             BLOCK_MAX_MULTIPLIERS + 1,
                             20'201,
                             65'536,
                             100'000,
                             999'999,
                             1'000'000,
                             3'000'000,
                             N_MAX - 1,
                             N_MAX};
  std::mt19937 random(35);
  for (int i = 0; i < 200; ++i) ns.push_back(1 + static_cast<int32_t>(random() % N_MAX));
  for (int32_t n : ns) {
    for (int32_t bound : {STRIDE_PRODUCT_MAX_LIMBS, late_strides_bound(n, 16)}) {
      const stride_schedule schedule = schedule_strides(n, bound);
      ASSERT_GE(schedule.count, 1) << "n = " << n;
      ASSERT_LE(schedule.count, MOST_STRIDES) << "n = " << n;
      EXPECT_GE(schedule.ends[0], 1) << "n = " << n;
      EXPECT_LE(schedule.ends[0], BLOCK_MAX_MULTIPLIERS) << "n = " << n;
      EXPECT_EQ(schedule.ends[schedule.count - 1], n);
      const auto is_end_before = [&](int32_t e, int32_t k) {
        return std::find(schedule.ends, schedule.ends + k, e) != schedule.ends + k;
      };
      for (int32_t saved : schedule.saved_ends) {
        if (saved != 0) {
          EXPECT_TRUE(is_end_before(saved, schedule.count)) << "n = " << n << ", saved " << saved;
        }
      }
      for (int32_t k = 1; k < schedule.count; ++k) {
        const int32_t m = schedule.ends[k - 1];
        const int32_t d = schedule.ends[k] - m;
        ASSERT_GT(d, 0) << "n = " << n << ", stride " << k;
        EXPECT_LE(stride_product_limbs_at_most(m, d), bound) << "n = " << n << ", stride " << k;
        if (d >= m) {
          EXPECT_LE(d - m, 1) << "n = " << n << ", stride " << k;
          continue;
        }
        // d! from the longest saved factorial it holds, saved before this
        // stride, and a few multipliers more.
        int32_t base = 0;
        for (int32_t saved : schedule.saved_ends) {
          if (saved <= d && is_end_before(saved, k)) base = std::max(base, saved);
        }
        EXPECT_GT(base, 0) << "n = " << n << ", stride " << k;
        EXPECT_LE(d - base, MOST_STRIDES) << "n = " << n << ", stride " << k;
      }
    }
  }
}

TEST(StrideScheduleTest, ProductBoundHoldsWithinItsMargin) {
  const struct {
    int32_t m, d;
  } strides[] = {
      {0, 1}, {0, 10}, {1, 1}, {9663, 9663}, {1'000'000, 1}, {4'947'634, 2'473'817}, {N_MAX - 2'968'581, 2'968'581}};
  for (const auto& stride : strides) {
    const int64_t most_digits = factorial_digit_count(stride.m + stride.d) - factorial_digit_count(stride.m) + 1;
    const int32_t bound = stride_product_limbs_at_most(stride.m, stride.d);
    EXPECT_GE(int64_t{bound} * NTT_LIMB_DIGITS, most_digits) << "m = " << stride.m << ", d = " << stride.d;
    // A margin of a millionth and two digits, and the rounding up to limbs.
    EXPECT_LE(bound, most_digits / NTT_LIMB_DIGITS + most_digits / 5'000'000 + 2)
        << "m = " << stride.m << ", d = " << stride.d;
  }
}

class StrideRunTest : public EachEngineTest {
 protected:
  void expect_same_as_sweep(int32_t n, int32_t most_product_limbs) {
    const listing& expected = sweep_listing(n);
    const int32_t top = checked_run(*engine, n, most_product_limbs, /*residues=*/false);
    ASSERT_EQ(top, expected.top) << "n = " << n;
    ASSERT_EQ(store_text(top), expected.text) << "n = " << n;
    clear_through(top);
  }
};
INSTANTIATE_FOR_EVERY_ENGINE(StrideRunTest);

TEST_P(StrideRunTest, EveryFactorialUpTo300) {
  for (int32_t n = 1; n <= 300; ++n) expect_same_as_sweep(n, STRIDE_PRODUCT_MAX_LIMBS);
}

TEST_P(StrideRunTest, FirstStrideGivesTheSweepsDigitsForEitherWayItIsTaken) {
  // Around the length where one sweep stops sufficing, and the longest
  // first stride.
  for (int32_t n : {1, 63, 64, 65, 10063, 10064, BLOCK_MAX_MULTIPLIERS - 1, BLOCK_MAX_MULTIPLIERS}) {
    const listing& expected = sweep_listing(n);
    reset_to_one();
    const int32_t top = multiply_first_stride(*engine, n);
    ASSERT_EQ(top, expected.top) << "n = " << n;
    ASSERT_EQ(store_text(top), expected.text) << "n = " << n;
    clear_through(top);
  }
}

TEST_P(StrideRunTest, RunsAtAndAroundEveryStrideEndGiveTheSweepsDigits) {
  // Doubling strides, and late strides that take the saved factorials.
  for (int32_t bound : {STRIDE_PRODUCT_MAX_LIMBS, late_strides_bound(30'000, 12)}) {
    std::vector<int32_t> ns = around_stride_ends(30'000, bound);
    for (int32_t n : {BLOCK_MAX_MULTIPLIERS + 1, BLOCK_MAX_MULTIPLIERS + 2, 2 * BLOCK_MAX_MULTIPLIERS + 2})
      ns.push_back(n);
    for (int32_t n : ns) expect_same_as_sweep(n, bound);
  }
}

TEST_P(StrideRunTest, RunsAroundTheLateStrideEndsHoldTheirResidues) {
  const int32_t bound = late_strides_bound(400'000, 12);
  const std::vector<int32_t> ns = around_stride_ends(400'000, bound);
  for (auto n = ns.end() - 12; n != ns.end(); ++n) {
    const int32_t top = checked_run(*engine, *n, bound, /*residues=*/false);
    EXPECT_TRUE(store_holds_factorial_residues(top, *n)) << "n = " << *n;
    EXPECT_TRUE(store_holds_factorial(top, *n)) << "n = " << *n;
    clear_through(top);
  }
}

TEST_P(StrideRunTest, ProgressLinesComeOnceEachInOrderAroundStrideEnds) {
  // Every stride of the program's run of 160000 ends at a multiple of
  // PROGRESS_INTERVAL.
  for (int32_t n : around_stride_ends(160'000, STRIDE_PRODUCT_MAX_LIMBS)) {
    if (n < PROGRESS_INTERVAL - 1) continue;
    std::string expected;
    for (int32_t m = PROGRESS_INTERVAL; m <= n; m += PROGRESS_INTERVAL)
      expected += " - Times: " + std::to_string(m) + "\n";
    ConsoleCapture console("0\n");
    reset_to_one();
    ASSERT_TRUE(run_factorial(n, *engine, PORTABLE_ENGINE)) << "n = " << n;
    const std::string output = console.output();
    EXPECT_EQ(output.substr(0, output.find("\n\n\n Print loop begin")), expected) << "n = " << n;
  }
}

TEST_P(StrideRunTest, ShortRunsAfterALongOneGiveTheSweepsDigits) {
  // What a run sizes to its own length (the large pages it asks for, the
  // primes it sieves, the factorials it saves) must not mislead the runs
  // after it in the same process.
  const int32_t n = 400'000;
  const int32_t top = checked_run(*engine, n, STRIDE_PRODUCT_MAX_LIMBS, /*residues=*/false);
  EXPECT_TRUE(store_holds_factorial_residues(top, n));
  clear_through(top);
  for (int32_t short_n : {30'000, 1'000, 1}) expect_same_as_sweep(short_n, STRIDE_PRODUCT_MAX_LIMBS);
}

TEST_P(StrideRunTest, TwoMillionHoldsItsResiduesAfterEveryStride) {
  // With late strides whose products take the three-prime transform.
  const int32_t n = 2'000'000;
  const int32_t top = checked_run(*engine, n, late_strides_bound(n, 8), /*residues=*/true);
  EXPECT_EQ(top + 1, factorial_digit_count(n));
  EXPECT_TRUE(store_holds_factorial_residues(top, n));
  clear_through(top);
}

TEST(LargestRunTest, TheLargestNumberHoldsItsResiduesAfterEveryStride) {
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
  GTEST_SKIP() << "a run of the largest number takes an hour in a sanitizer or unoptimised build";
#elif defined(FACTORIAL_EMULATED_TESTS)
  GTEST_SKIP() << "a run of the largest number takes hours under an emulator";
#elif defined(FACTORIAL_AVX512_EMULATED)
  GTEST_SKIP() << "the emulated AVX-512 engine takes about sixty times as long as the processor's own, a quarter of an "
                  "hour or more for the largest number; the residues after every stride of 2 * 10^6 stand in for it";
#else
  const int32_t top = checked_run(RUN_ENGINE, N_MAX, STRIDE_PRODUCT_MAX_LIMBS, /*residues=*/true);
  EXPECT_EQ(top + 1, factorial_digit_count(N_MAX));
  EXPECT_TRUE(store_holds_factorial_residues(top, N_MAX));
  EXPECT_TRUE(store_holds_factorial(top, N_MAX));
  clear_through(top);
#endif
}

TEST_P(StrideRunTest, MillionHoldsItsResidues) {
  const int32_t n = 1'000'000;
  const int32_t top = checked_run(*engine, n, STRIDE_PRODUCT_MAX_LIMBS, /*residues=*/false);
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
