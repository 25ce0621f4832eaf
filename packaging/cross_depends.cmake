# Read by cpack in a cross build (CPACK_PROJECT_CONFIG_FILE): the package's
# Depends from dpkg-shlibdeps, which finds the target's C library in the
# cross toolchain's root. Its package names the dependency with the target's
# architecture (libc6:arm64), which is the package's own, so the qualifier
# goes.
set(scratch "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
file(MAKE_DIRECTORY "${scratch}/debian")
file(TOUCH "${scratch}/debian/control")
execute_process(
  COMMAND dpkg-shlibdeps -O "-l${CPACK_CROSS_LIBRARY_DIR}" "${CPACK_CROSS_PROGRAM}"
  WORKING_DIRECTORY "${scratch}"
  OUTPUT_VARIABLE shlibs
  ERROR_QUIET
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT shlibs MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps found no dependencies for ${CPACK_CROSS_PROGRAM}")
endif()
string(REPLACE ":${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}" "" CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
