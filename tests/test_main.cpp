// The unit tests' entry: the memory the program keeps for its life is
// reserved first, as the program reserves it as it starts
// (platform/reserved_memory.h), then every test runs.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/reserved_memory.h"

int main(int argc, char** argv) {
  if (!reserve_held_memory()) {
    std::perror("unit_tests: cannot reserve the program's memory");
    return 1;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
