# Cross-builds for another Linux architecture with Debian's cross toolchain
# for CROSS_TRIPLE (g++-CROSS_TRIPLE); the programs it builds run here
# through qemu-user (qemu-CROSS_QEMU) with the cross toolchain's own
# libraries. CROSS_PROCESSOR is the target's processor as CMake names it,
# CROSS_DEBIAN_ARCHITECTURE its Debian architecture, which labels the
# package. make cross sets all four from ARCH.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${CROSS_PROCESSOR})
# The checks that CMake compiles while it configures read this file too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CROSS_TRIPLE CROSS_PROCESSOR CROSS_QEMU CROSS_DEBIAN_ARCHITECTURE)

set(CMAKE_C_COMPILER ${CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${CROSS_QEMU} -L /usr/${CROSS_TRIPLE})
