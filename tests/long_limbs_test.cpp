// The conversions between narrow limbs and the long products' wide ones
// against the digits they stand for, for every length up to a few blocks
// (so across every place a wide limb can start inside a narrow one) and
// with the largest limbs.
#include "transform/long_limbs.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "limb_numbers.h"

namespace {

// The lowest `digit_count` digits of a number in limbs of `limb_digits`
// digits each, least significant first; the digits above it count as 0.
template <typename limb>
digits_t digits_of_limbs(const std::vector<limb>& limbs, int32_t limb_digits, size_t digit_count) {
  digits_t result(digit_count, 0);
  for (size_t k = 0; k < limbs.size() && k * limb_digits < digit_count; ++k) {
    uint64_t value = limbs[k];
    for (size_t d = k * limb_digits; d < (k + 1) * limb_digits && d < digit_count; ++d, value /= 10)
      result[d] = static_cast<int32_t>(value % 10);
  }
  return result;
}

limbs_t narrow_number(std::mt19937_64& random, int32_t count, bool nines) {
  limbs_t limbs(count, NTT_LIMB_BASE - 1);
  if (!nines) {
    for (uint32_t& limb : limbs) limb = static_cast<uint32_t>(random() % NTT_LIMB_BASE);
  }
  return limbs;
}

TEST(LongLimbsTest, WideLimbsHoldTheDigitsOfTheNarrowOnes) {
  std::mt19937_64 random(3001);
  for (int32_t count = 0; count <= 3 * NARROW_BLOCK + 1; ++count) {
    for (const bool nines : {false, true}) {
      const limbs_t narrow = narrow_number(random, count, nines);
      // The wide limbs that hold the number, one more, and fewer.
      for (int32_t wide_count = 0; wide_count <= wide_count_for(count) + 1; ++wide_count) {
        std::vector<uint64_t> wide(wide_count + 1, 0xDEADBEEF);
        wide_limbs_of(narrow.data(), count, wide_count, wide.data());
        ASSERT_EQ(wide[wide_count], 0xDEADBEEF) << "written past the end";
        wide.pop_back();
        const size_t digit_count = static_cast<size_t>(wide_count) * LONG_LIMB_DIGITS;
        ASSERT_EQ(digits_of_limbs(wide, LONG_LIMB_DIGITS, digit_count),
                  digits_of_limbs(narrow, NTT_LIMB_DIGITS, digit_count))
            << count << " narrow limbs, " << wide_count << " wide";
      }
    }
  }
}

TEST(LongLimbsTest, NarrowLimbsHoldTheDigitsOfTheWideOnes) {
  std::mt19937_64 random(3002);
  for (int32_t count = 0; count <= 3 * WIDE_BLOCK + 1; ++count) {
    for (const bool nines : {false, true}) {
      std::vector<uint64_t> wide(count, LONG_LIMB_BASE - 1);
      if (!nines) {
        for (uint64_t& limb : wide) limb = random() % LONG_LIMB_BASE;
      }
      limbs_t narrow(narrow_count_for(count) + 1, 0xDEADBEEF);
      narrow_limbs_of(wide.data(), count, narrow.data());
      ASSERT_EQ(narrow.back(), 0xDEADBEEF) << "written past the end";
      narrow.pop_back();
      const size_t digit_count = static_cast<size_t>(narrow_count_for(count)) * NTT_LIMB_DIGITS;
      ASSERT_EQ(digits_of_limbs(narrow, NTT_LIMB_DIGITS, digit_count),
                digits_of_limbs(wide, LONG_LIMB_DIGITS, digit_count))
          << count << " wide limbs";
    }
  }
}

TEST(LongLimbsTest, ResiduesAreTheWideLimbsModuloEachPrime) {
  std::mt19937_64 random(3003);
  for (const int32_t count : {1, 9, 10, 11, 1000, 1003}) {
    const limbs_t narrow = narrow_number(random, count, count % 2 == 0);
    const int32_t wide_count = wide_count_for(count);
    std::vector<uint64_t> wide(wide_count);
    wide_limbs_of(narrow.data(), count, wide_count, wide.data());

    std::vector<std::vector<uint32_t>> residues(NTT_PRIME_COUNT, std::vector<uint32_t>(wide_count));
    uint32_t* const pointers[NTT_PRIME_COUNT] = {residues[0].data(), residues[1].data(), residues[2].data()};
    wide_residues(narrow.data(), count, wide_count, pointers);
    for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
      for (int32_t k = 0; k < wide_count; ++k) ASSERT_EQ(residues[prime][k], wide[k] % NTT_PRIMES[prime]) << k;
    }

    // Folded to n entries, for every n the fold allows.
    for (int32_t n = (wide_count + 1) / 2; n <= wide_count + 2; n += std::max(1, wide_count / 7)) {
      for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
        std::vector<uint32_t> folded(n + 1, 0xDEADBEEF);
        folded_wide_residues(narrow.data(), count, wide_count, prime, n, folded.data());
        ASSERT_EQ(folded[n], 0xDEADBEEF) << "written past the end";
        std::vector<uint64_t> expected(n, 0);
        for (int32_t k = 0; k < wide_count; ++k) expected[k % n] = (expected[k % n] + wide[k]) % NTT_PRIMES[prime];
        for (int32_t k = 0; k < n; ++k) ASSERT_EQ(folded[k], expected[k]) << count << " limbs folded to " << n;
      }
    }
  }
}

}  // namespace
