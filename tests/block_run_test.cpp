// Whole runs through the block product and the transform against the sweep,
// which the engine tests check against the straightforward pass, and large
// runs against the residue check.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "block_product.h"
#include "digit_store.h"
#include "factorial_run.h"
#include "residue_check.h"
#include "sweep_engine.h"
#include "transform_multiply.h"

namespace {

std::string store_text(int32_t top) {
  std::ostringstream text;
  write_digits(top, text);
  return text.str();
}

// Runs 1 to n in progress blocks, each applied by `apply`, from the value 1.
template <typename block_step>
int32_t run_in_blocks(int32_t n, block_step apply) {
  reset_to_one();
  int32_t top = 0;
  for (int32_t first = 1; first <= n;) {
    const int32_t last = progress_block_end(first, n);
    top = apply(first, last, top);
    first = last + 1;
  }
  return top;
}

// Every block through the block product and the transform, however short.
int32_t transform_run(int32_t n) {
  static uint32_t limbs[BLOCK_PRODUCT_MAX_LIMBS];
  return run_in_blocks(n, [](int32_t first, int32_t last, int32_t top) {
    return multiply_store_by(limbs, block_product(first, last, limbs), top);
  });
}

int32_t sweep_run(int32_t n) {
  return run_in_blocks(
      n, [](int32_t first, int32_t last, int32_t top) { return multiply_through(RUN_ENGINE, first, last, top); });
}

// The program's own choice for each block.
int32_t chosen_run(int32_t n) {
  return run_in_blocks(
      n, [](int32_t first, int32_t last, int32_t top) { return multiply_block(RUN_ENGINE, first, last, top); });
}

void expect_same_as_sweep(int32_t n, int32_t (*run)(int32_t)) {
  const int32_t sweep_top = sweep_run(n);
  const std::string expected = store_text(sweep_top);
  clear_through(sweep_top);
  const int32_t top = run(n);
  ASSERT_EQ(top, sweep_top) << "n = " << n;
  ASSERT_EQ(store_text(top), expected) << "n = " << n;
  clear_through(top);
}

TEST(BlockRunTest, EveryFactorialUpTo300ThroughTheTransform) {
  for (int32_t n = 1; n <= 300; ++n) expect_same_as_sweep(n, transform_run);
}

TEST(BlockRunTest, BlockBordersThroughTheTransform) {
  for (int32_t n : {9999, 10000, 10001, 19999, 20000}) expect_same_as_sweep(n, transform_run);
}

TEST(BlockRunTest, ChosenEnginePerBlockGivesTheSweepsDigits) {
  for (int32_t n : {1, 63, 64, 65, 10063, 10064, 30000, 100000}) expect_same_as_sweep(n, chosen_run);
}

TEST(BlockRunTest, MillionHoldsItsResidues) {
  const int32_t n = 1'000'000;
  const int32_t top = chosen_run(n);
  EXPECT_EQ(top + 1, factorial_digit_count(n));
  EXPECT_TRUE(store_holds_factorial_residues(top, n));
  // The check sees a single wrong digit.
  digit_store[top / 2] = (digit_store[top / 2] + 1) % 10;
  EXPECT_FALSE(store_holds_factorial_residues(top, n));
  clear_through(top);
}

}  // namespace
