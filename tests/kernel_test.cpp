// Each vector kernel against the portable one, loop by loop: the same values
// bit for bit, and nothing written past what each loop is given; every
// kernel's carry pass against the carry limb by limb. The transform and
// whole-run tests then check the portable kernel's products.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "each_engine.h"
#include "kernel/digit_split.h"
#include "kernel/transform_kernel.h"
#include "platform/processor_features.h"
#include "run/run_engine.h"
#include "transform/ntt.h"
#include "transform/transform_plan.h"

namespace {

class KernelTest : public EachEngineTest {
 protected:
  void SetUp() override {
    EachEngineTest::SetUp();
    if (IsSkipped()) return;
    if (&engine->transform.kernel == &PORTABLE_KERNEL) GTEST_SKIP() << "the portable kernel is the reference";
  }
};
INSTANTIATE_FOR_EVERY_ENGINE(KernelTest);

// Lengths around every width a kernel steps by, and a long one.
const std::vector<int32_t> LENGTHS = [] {
  std::vector<int32_t> lengths;
  for (int32_t count = 0; count <= 40; ++count) lengths.push_back(count);
  lengths.push_back(1001);
  return lengths;
}();

// The same, and lengths around the 64 and 128 values that the widest loops
// take at a time.
const std::vector<int32_t> WIDE_LENGTHS = [] {
  std::vector<int32_t> lengths = LENGTHS;
  lengths.insert(lengths.end(), {63, 64, 65, 127, 128, 129});
  return lengths;
}();

// Past the end of every output sits this many sentinel entries.
constexpr int32_t GUARD = 32;
constexpr uint32_t SENTINEL = 0xDEADBEEF;

std::vector<uint32_t> random_below(std::mt19937_64& random, int32_t count, uint32_t bound) {
  std::vector<uint32_t> values(count);
  for (uint32_t& value : values) value = static_cast<uint32_t>(random() % bound);
  return values;
}

// The vector kernels' digit split divides by multiplications; every limb
// value, not a sample, must give its digits.
TEST(DigitSplitTest, MultiplicationsGiveTheDigitsOfEveryLimb) {
  for (uint32_t limb = 0; limb < NTT_LIMB_BASE; ++limb) {
    const std::array<uint8_t, 8> bytes = split_by_multiplication(limb);
    uint32_t rest = limb;
    for (int k = 0; k < NTT_LIMB_DIGITS; ++k, rest /= 10) ASSERT_EQ(bytes[k], rest % 10) << limb << " digit " << k;
    ASSERT_EQ(bytes[7], 0) << limb;
  }
}

// A kernel with thresholds that give its loops every transform they take,
// from 2^TRANSFORM_KERNEL_SMALLEST_LOG points on, whatever its engine's
// plan gives them.
constexpr plan_thresholds EVERY_SIZE = {
    .schoolbook_limbs = 128,
    .two_prime_coefficients = NTT_LARGEST,
    .whole_store_cost_percent = 100,
    .fewest_sweeps_for_transform = 2,
    .smallest_kernel_log = TRANSFORM_KERNEL_SMALLEST_LOG,
};
transform_engine with_every_size(const transform_kernel& kernel) { return {kernel, EVERY_SIZE}; }

// The spectrum in bit-reversed order (the portable kernel's) from a
// spectrum in `kernel`'s order, of 2^log values.
std::vector<uint32_t> in_bit_reversed_order(const transform_kernel& kernel, const std::vector<uint32_t>& spectrum,
                                            int32_t log) {
  if (log < TRANSFORM_KERNEL_SMALLEST_LOG) return spectrum;
  std::vector<uint32_t> ordered(spectrum.size());
  for (size_t i = 0; i < spectrum.size(); ++i) ordered[i] = spectrum[kernel.spectrum_place(static_cast<int32_t>(i))];
  return ordered;
}

TEST_P(KernelTest, TransformsMatchThePortableKernel) {
  // The forward transform up to the kernel's order of the spectrum, which
  // keeps every place within its block; the inverse of the product with a
  // factor in that order, in natural order again.
  std::mt19937_64 random(5);
  for (int32_t i = 0; i < 4 * SPECTRUM_BLOCK; ++i) {
    ASSERT_EQ(engine->transform.kernel.spectrum_place(i) / SPECTRUM_BLOCK, i / SPECTRUM_BLOCK) << "place " << i;
  }
  for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
    const uint32_t p = NTT_PRIMES[prime];
    for (int32_t log = 1; log <= NTT_LARGEST_LOG; ++log) {
      const int32_t n = int32_t{1} << log;
      std::vector<uint32_t> values = random_below(random, n, p);
      values[0] = p - 1;  // the largest residue, where a reduction would first slip
      std::vector<uint32_t> expected = values;
      forward_transform(with_every_size(engine->transform.kernel), values.data(), log, prime);
      forward_transform(with_every_size(PORTABLE_KERNEL), expected.data(), log, prime);
      ASSERT_EQ(in_bit_reversed_order(engine->transform.kernel, values, log), expected)
          << "forward, prime " << prime << ", log " << log;

      const std::vector<uint32_t> factor = random_below(random, n, p);
      inverse_transform_of_product(with_every_size(engine->transform.kernel), values.data(), factor.data(), log, prime);
      inverse_transform_of_product(with_every_size(PORTABLE_KERNEL), expected.data(),
                                   in_bit_reversed_order(engine->transform.kernel, factor, log).data(), log, prime);
      ASSERT_EQ(values, expected) << "inverse, prime " << prime << ", log " << log;
    }
  }
}

TEST_P(KernelTest, ColumnLoopsMatchThePortableKernel) {
  // Strips of every height the long transform uses and of widths around
  // COLUMN_WIDTH_MULTIPLE, with the largest residue in every row, read from
  // rows further apart than the strip is wide and written back to them, as
  // the long transform does: the same values, and nothing written between
  // the rows or past the strip. What the strip holds between the levels is
  // each kernel's own.
  std::mt19937_64 random(9);
  for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
    const uint32_t p = NTT_PRIMES[prime];
    for (int32_t rows_log = 1; rows_log <= 7; ++rows_log) {
      for (int32_t width : {COLUMN_WIDTH_MULTIPLE, 2 * COLUMN_WIDTH_MULTIPLE, 512}) {
        const int32_t rows = int32_t{1} << rows_log;
        const int32_t count = rows * width;
        const std::ptrdiff_t stride = width + 2 * COLUMN_WIDTH_MULTIPLE;
        std::vector<uint32_t> placed(rows * stride + GUARD, SENTINEL);
        for (int32_t r = 0; r < rows; ++r) {
          for (int32_t j = 0; j < width; ++j) placed[r * stride + j] = static_cast<uint32_t>(random() % p);
          placed[r * stride + r % width] = p - 1;
        }
        std::vector<shoup_twiddle> row_twiddles(rows);
        for (shoup_twiddle& t : row_twiddles) {
          t.value = static_cast<uint32_t>(random() % p);
          t.quotient = static_cast<uint32_t>((uint64_t{t.value} << 32) / p);
        }
        const std::vector<uint32_t> roots = random_below(random, count, p);
        std::vector<uint32_t> quotients(count);
        for (int32_t i = 0; i < count; ++i) quotients[i] = static_cast<uint32_t>((uint64_t{roots[i]} << 32) / p);
        const strip_twiddles twiddles = {row_twiddles.data(), roots.data(), quotients.data()};
        std::vector<uint32_t> expected_placed = placed;
        std::vector<uint32_t> strip(count + GUARD, SENTINEL);
        std::vector<uint32_t> expected_strip = strip;
        const std::string name =
            "prime " + std::to_string(prime) + ", 2^" + std::to_string(rows_log) + " rows of " + std::to_string(width);

        engine->transform.kernel.forward_columns({placed.data(), stride}, strip.data(), {placed.data(), stride},
                                                 rows_log, width, forward_roots(prime), twiddles, p);
        PORTABLE_KERNEL.forward_columns({expected_placed.data(), stride}, expected_strip.data(),
                                        {expected_placed.data(), stride}, rows_log, width, forward_roots(prime),
                                        twiddles, p);
        ASSERT_EQ(placed, expected_placed) << "forward, " << name;

        engine->transform.kernel.inverse_columns({placed.data(), stride}, strip.data(), {placed.data(), stride},
                                                 rows_log, width, inverse_roots(prime), twiddles, p);
        PORTABLE_KERNEL.inverse_columns({expected_placed.data(), stride}, expected_strip.data(),
                                        {expected_placed.data(), stride}, rows_log, width, inverse_roots(prime),
                                        twiddles, p);
        ASSERT_EQ(placed, expected_placed) << "inverse, " << name;
        for (int32_t r = 0; r < rows; ++r) {
          ASSERT_TRUE(std::all_of(placed.begin() + r * stride + width, placed.begin() + (r + 1) * stride,
                                  [](uint32_t v) { return v == SENTINEL; }))
              << "written between rows, " << name;
        }
        ASSERT_TRUE(std::all_of(strip.begin() + count, strip.end(), [](uint32_t v) { return v == SENTINEL; }))
            << "written past the strip, " << name;
      }
    }
  }
}

TEST_P(KernelTest, ScaleMatchesThePortableKernel) {
  std::mt19937_64 random(12);
  for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
    const uint32_t p = NTT_PRIMES[prime];
    const auto by = static_cast<uint32_t>(random() % p);
    const shoup_twiddle twiddle = {by, static_cast<uint32_t>((uint64_t{by} << 32) / p)};
    for (int32_t count : LENGTHS) {
      std::vector<uint32_t> values = random_below(random, count, p);
      if (count > 0) values[0] = p - 1;
      values.resize(count + GUARD, SENTINEL);
      std::vector<uint32_t> expected = values;
      engine->transform.kernel.scale(values.data(), count, twiddle, p);
      PORTABLE_KERNEL.scale(expected.data(), count, twiddle, p);
      ASSERT_EQ(values, expected) << "prime " << prime << ", count " << count;
    }
  }
}

TEST_P(KernelTest, JoinedResiduesMatchThePortableKernel) {
  std::mt19937_64 random(6);
  for (int32_t count : LENGTHS) {
    std::vector<uint32_t> r0 = random_below(random, count, NTT_PRIMES[0]);
    std::vector<uint32_t> r1 = random_below(random, count, NTT_PRIMES[1]);
    if (count > 0) r0[0] = NTT_PRIMES[0] - 1, r1[0] = 0;  // the CRT's widest difference
    std::vector<uint64_t> coefficients(count + GUARD, SENTINEL);
    std::vector<uint64_t> expected(count + GUARD, SENTINEL);
    engine->transform.kernel.join_residues(r0.data(), r1.data(), count, coefficients.data());
    PORTABLE_KERNEL.join_residues(r0.data(), r1.data(), count, expected.data());
    ASSERT_EQ(coefficients, expected) << "count " << count;
  }
}

// The carry pass one limb after the other: the definition that every
// kernel's carry pass is checked against.
uint64_t carry_limb_by_limb(const std::vector<uint64_t>& coefficients, uint64_t carry, std::vector<uint32_t>& limbs) {
  for (size_t i = 0; i < coefficients.size(); ++i) {
    const uint64_t value = coefficients[i] + carry;
    carry = value / NTT_LIMB_BASE;
    limbs[i] = static_cast<uint32_t>(value % NTT_LIMB_BASE);
  }
  return carry;
}

TEST_P(KernelTest, CarryPassMatchesLimbByLimb) {
  std::mt19937_64 random(7);
  // A chunk's coefficients with the overlap added: each below 2 * NTT_PRIME_PRODUCT.
  const uint64_t bound = 2 * NTT_PRIME_PRODUCT;
  for (int32_t count : LENGTHS) {
    std::vector<uint64_t> coefficients(count);
    for (uint64_t& coefficient : coefficients) coefficient = random() % bound;
    if (count > 1) coefficients[1] = bound - 1;
    for (uint64_t carry_in : {uint64_t{0}, uint64_t{123456789012}}) {
      std::vector<uint32_t> limbs(count + GUARD, SENTINEL);
      std::vector<uint32_t> expected(count + GUARD, SENTINEL);
      const uint64_t carry =
          engine->transform.kernel.carry_into_limbs(coefficients.data(), count, carry_in, limbs.data());
      ASSERT_EQ(carry, carry_limb_by_limb(coefficients, carry_in, expected)) << "count " << count;
      ASSERT_EQ(limbs, expected) << "count " << count;
    }
  }
}

TEST_P(KernelTest, CarryPassRipplesThroughLimbsOfNines) {
  // Every limb B - 1 (B = NTT_LIMB_BASE) once a carry arrives: a carry made
  // in the first limb ripples through all of them, across every row of
  // lanes, and out of the last.
  constexpr uint64_t B = NTT_LIMB_BASE;
  const struct {
    const char* name;
    std::vector<uint64_t> head;  // then B - 1 to the end
    uint64_t carry_in;
  } cases[] = {
      {"carry in", {}, 1},
      {"first limb overflows", {B}, 0},
      {"carry from a middle part", {2 * B - 1, B - 2}, 0},
      {"carry from a high part", {B * B, B - 1, B - 2}, 0},
  };
  for (const auto& c : cases) {
    for (int32_t count : {8, 17, 40, 1001}) {
      std::vector<uint64_t> coefficients(count, B - 1);
      std::copy(c.head.begin(), c.head.end(), coefficients.begin());
      std::vector<uint32_t> limbs(count + GUARD, SENTINEL);
      std::vector<uint32_t> expected(count + GUARD, SENTINEL);
      const uint64_t carry =
          engine->transform.kernel.carry_into_limbs(coefficients.data(), count, c.carry_in, limbs.data());
      ASSERT_EQ(carry, carry_limb_by_limb(coefficients, c.carry_in, expected)) << c.name << ", count " << count;
      ASSERT_EQ(limbs, expected) << c.name << ", count " << count;
    }
  }
}

TEST_P(KernelTest, DigitConversionMatchesThePortableKernel) {
  std::mt19937_64 random(8);
  for (int32_t count : LENGTHS) {
    std::vector<uint32_t> limbs = random_below(random, count, NTT_LIMB_BASE);
    if (count > 2) limbs[0] = 0, limbs[1] = NTT_LIMB_BASE - 1, limbs[2] = 1'000'000;
    const int32_t slot_count = count * NTT_LIMB_DIGITS;
    std::vector<int32_t> slots(slot_count + GUARD, static_cast<int32_t>(SENTINEL));
    std::vector<int32_t> expected_slots = slots;
    engine->transform.kernel.write_limbs(limbs.data(), count, slots.data());
    PORTABLE_KERNEL.write_limbs(limbs.data(), count, expected_slots.data());
    ASSERT_EQ(slots, expected_slots) << "write, count " << count;

    std::vector<uint32_t> read(count + GUARD, SENTINEL);
    engine->transform.kernel.read_limbs(slots.data(), count, read.data());
    limbs.resize(count + GUARD, SENTINEL);
    ASSERT_EQ(read, limbs) << "read, count " << count;
  }
}

// The store's digits as text, the highest first, at lengths around every
// width a kernel takes at a time, and nothing written past them.
TEST_P(KernelTest, DigitTextMatchesThePortableKernel) {
  std::mt19937_64 random(12);
  for (int32_t count : WIDE_LENGTHS) {
    std::vector<int32_t> slots(count);
    for (int32_t& slot : slots) slot = static_cast<int32_t>(random() % 10);
    std::string text(count + GUARD, '#');
    std::string expected = text;
    engine->transform.kernel.digits_to_text(slots.data(), count, text.data());
    PORTABLE_KERNEL.digits_to_text(slots.data(), count, expected.data());
    ASSERT_EQ(text, expected) << "count " << count;
  }
}

// The conversions between the store's digits and the long products' wide
// limbs and residues: each vector kernel's against the portable one's,
// with the extremes of a wide limb and of its two top digits.
TEST_P(KernelTest, WideLimbConversionsMatchThePortableKernel) {
  std::mt19937_64 random(10);
  for (int32_t count : WIDE_LENGTHS) {
    std::vector<uint64_t> wide(count);
    for (uint64_t& limb : wide) limb = random() % LONG_LIMB_BASE;
    const uint64_t extremes[] = {0, LONG_LIMB_BASE - 1, 99'999'999, 100'000'000, 9'900'000'000, 5'000'000'007};
    for (int32_t i = 0; i < count && i < 6; ++i) wide[(i * 7) % count] = extremes[i];
    const int32_t slot_count = count * LONG_LIMB_DIGITS;
    std::vector<int32_t> slots(slot_count + GUARD, static_cast<int32_t>(SENTINEL));
    std::vector<int32_t> expected_slots = slots;
    engine->transform.kernel.write_wide_limbs(wide.data(), count, slots.data());
    PORTABLE_KERNEL.write_wide_limbs(wide.data(), count, expected_slots.data());
    ASSERT_EQ(slots, expected_slots) << "write, count " << count;

    for (const bool from_digits : {true, false}) {
      std::vector<std::vector<uint32_t>> residues(NTT_PRIME_COUNT, std::vector<uint32_t>(count + GUARD, SENTINEL));
      std::vector<std::vector<uint32_t>> expected = residues;
      const three_residue_rows rows = {{residues[0].data(), residues[1].data(), residues[2].data()}};
      const three_residue_rows expected_rows = {{expected[0].data(), expected[1].data(), expected[2].data()}};
      if (from_digits) {
        engine->transform.kernel.read_wide_residues(slots.data(), count, rows);
        PORTABLE_KERNEL.read_wide_residues(slots.data(), count, expected_rows);
      } else {
        engine->transform.kernel.residues_of_wide_limbs(wide.data(), count, rows);
        PORTABLE_KERNEL.residues_of_wide_limbs(wide.data(), count, expected_rows);
      }
      ASSERT_EQ(residues, expected) << (from_digits ? "from digits" : "from wide limbs") << ", count " << count;
    }
  }
}

#ifdef FACTORIAL_SIMD
TEST(ProcessorFeaturesTest, AgreeWithTheCompilersOwnCheck) {
  __builtin_cpu_init();
  const struct {
    processor_feature feature;
    bool expected;
  } features[] = {
      {processor_feature::avx2, __builtin_cpu_supports("avx2") != 0},
      {processor_feature::avx512f, __builtin_cpu_supports("avx512f") != 0},
      {processor_feature::avx512bw, __builtin_cpu_supports("avx512bw") != 0},
      {processor_feature::avx512dq, __builtin_cpu_supports("avx512dq") != 0},
      {processor_feature::avx512vl, __builtin_cpu_supports("avx512vl") != 0},
      {processor_feature::avx512ifma, __builtin_cpu_supports("avx512ifma") != 0},
      {processor_feature::avx512vbmi, __builtin_cpu_supports("avx512vbmi") != 0},
  };
  for (const auto& [feature, expected] : features)
    EXPECT_EQ(processor_has(feature), expected) << "feature " << static_cast<int>(feature);
}
#endif

TEST(PortableKernelTest, ScaleMultipliesEveryValue) {
  std::mt19937_64 random(13);
  for (const uint32_t p : NTT_PRIMES) {
    const auto by = static_cast<uint32_t>(random() % p);
    std::vector<uint32_t> values = random_below(random, 1001, p);
    values[0] = p - 1;
    const std::vector<uint32_t> original = values;
    PORTABLE_KERNEL.scale(values.data(), 1001, {by, static_cast<uint32_t>((uint64_t{by} << 32) / p)}, p);
    for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(values[i], uint64_t{original[i]} * by % p) << i;
  }
}

// The portable kernel's wide limb conversions against their definitions:
// the digits of each limb, and its residues modulo each prime.
TEST(PortableKernelTest, DigitTextIsTheDigitsHighestFirst) {
  const int32_t slots[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 4};
  std::string text(std::size(slots), '#');
  PORTABLE_KERNEL.digits_to_text(slots, static_cast<int32_t>(std::size(slots)), text.data());
  EXPECT_EQ(text, "49876543210");
}

TEST(PortableKernelTest, WideLimbConversionsFollowTheirDefinitions) {
  std::mt19937_64 random(11);
  constexpr int32_t COUNT = 1000;
  std::vector<uint64_t> wide(COUNT);
  for (uint64_t& limb : wide) limb = random() % LONG_LIMB_BASE;
  wide[0] = LONG_LIMB_BASE - 1;
  wide[1] = 0;
  std::vector<int32_t> slots(size_t{COUNT} * LONG_LIMB_DIGITS);
  PORTABLE_KERNEL.write_wide_limbs(wide.data(), COUNT, slots.data());
  std::vector<std::vector<uint32_t>> residues(NTT_PRIME_COUNT, std::vector<uint32_t>(COUNT));
  std::vector<std::vector<uint32_t>> of_limbs = residues;
  PORTABLE_KERNEL.read_wide_residues(slots.data(), COUNT,
                                     {{residues[0].data(), residues[1].data(), residues[2].data()}});
  PORTABLE_KERNEL.residues_of_wide_limbs(wide.data(), COUNT,
                                         {{of_limbs[0].data(), of_limbs[1].data(), of_limbs[2].data()}});
  for (int32_t i = 0; i < COUNT; ++i) {
    uint64_t rest = wide[i];
    for (int32_t k = 0; k < LONG_LIMB_DIGITS; ++k, rest /= 10)
      ASSERT_EQ(slots[i * LONG_LIMB_DIGITS + k], static_cast<int32_t>(rest % 10)) << wide[i] << " digit " << k;
    for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
      ASSERT_EQ(residues[prime][i], wide[i] % NTT_PRIMES[prime]) << wide[i] << " from digits, prime " << prime;
      ASSERT_EQ(of_limbs[prime][i], wide[i] % NTT_PRIMES[prime]) << wide[i] << ", prime " << prime;
    }
  }
}

// Every kernel's join of a long product, the portable one too, against the
// coefficients worked out in 128-bit arithmetic and carried one limb after
// the other: so the kernels agree bit for bit.
class LongJoinTest : public EachEngineTest {};
INSTANTIATE_FOR_EVERY_ENGINE(LongJoinTest);

#ifdef __SIZEOF_INT128__
__extension__ using wide_value = unsigned __int128;

TEST_P(LongJoinTest, JoinsAndCarriesAsWideArithmeticDoes) {
  constexpr uint64_t B = LONG_LIMB_BASE;
  // A long product's largest coefficient, and what the join may be given.
  const wide_value bound = wide_value{LONG_LARGEST} * (B - 1) * (B - 1);
  std::mt19937_64 random(8);
  std::vector<int32_t> lengths = LENGTHS;
  lengths.insert(lengths.end(), {511, 512, 513, 1100, 2051});
  for (const int32_t count : lengths) {
    std::vector<wide_value> coefficients(count);
    for (wide_value& c : coefficients) c = ((wide_value{random()} << 64) | random()) % bound;
    // The extremes, and every sum close to a multiple of B.
    if (count > 2) coefficients[0] = bound - 1, coefficients[1] = 0, coefficients[2] = bound - 1;
    for (int32_t i = 3; i < count; i += 5) {
      coefficients[i] = coefficients[i] / B * B + (B - 1 - i % 3);
      if (coefficients[i] >= bound) coefficients[i] -= B;
    }
    std::vector<std::vector<uint32_t>> residues(NTT_PRIME_COUNT, std::vector<uint32_t>(count));
    for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
      for (int32_t i = 0; i < count; ++i)
        residues[prime][i] = static_cast<uint32_t>(coefficients[i] % NTT_PRIMES[prime]);
    }
    std::vector<uint64_t> addends(count);
    for (uint64_t& addend : addends) addend = random() % 2 == 0 ? B - 1 : random() % B;
    for (const int32_t addend_count : {0, count / 2, count}) {
      for (const uint64_t carry_in : {uint64_t{0}, B - 1, UINT64_MAX}) {
        std::vector<uint64_t> limbs(count + GUARD, SENTINEL);
        const uint64_t carry = engine->transform.kernel.join_three_and_carry(
            {{residues[0].data(), residues[1].data(), residues[2].data()}}, count,
            std::span(addends.data(), addend_count), carry_in, limbs.data());
        std::vector<uint64_t> expected(count + GUARD, SENTINEL);
        wide_value value_carry = carry_in;
        for (int32_t i = 0; i < count; ++i) {
          const wide_value value = coefficients[i] + (i < addend_count ? addends[i] : 0) + value_carry;
          expected[i] = static_cast<uint64_t>(value % B);
          value_carry = value / B;
        }
        ASSERT_EQ(limbs, expected) << "count " << count << ", " << addend_count << " addends";
        ASSERT_EQ(carry, static_cast<uint64_t>(value_carry)) << "count " << count;
      }
    }
  }
}
#else
TEST_P(LongJoinTest, JoinsAndCarriesAsWideArithmeticDoes) {
  GTEST_SKIP() << "the expected coefficients are worked out in a 128-bit integer type, which this target lacks";
}
#endif

}  // namespace
