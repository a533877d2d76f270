# What every build of the Linux programs carries, whatever the caller's
# environment says: Debian's hardening set. A program that decodes whatever
# JPEG a user drops in its folder gets all of it. The Windows builds get
# theirs from the mingw-w64 toolchain files, which also build the libjpeg
# they link.
#
# The sanitizer and fuzzing builds turn it off (ZARP_HARDENING=OFF): their
# instrumentation checks the same calls and does not mix with fortified ones.
option(ZARP_HARDENING "Build with the distributions' hardening flags" ON)
if(NOT ZARP_HARDENING OR WIN32)
  return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)

# Level 3 checks sizes known only at run time too; GCC 12 and glibc 2.34
# know it.
set(ZARP_FORTIFY_LEVEL 2)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
  set(ZARP_FORTIFY_LEVEL 3)
endif()

add_compile_options(
  -fstack-protector-strong
  -fstack-clash-protection
  # Fortified calls need the optimiser; a Debug build would only warn.
  "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${ZARP_FORTIFY_LEVEL}>")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
  add_compile_options(-fcf-protection)
endif()
add_link_options(-Wl,-z,relro,-z,now)
