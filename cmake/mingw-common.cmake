# Shared part of the mingw-w64 toolchains; MINGW_TRIPLE is set by the caller.
# ZARP_WINDOWS_PREFIX (environment or cache) names the folder holding the
# libraries cross-built for this architecture.
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
set(CMAKE_AR ${MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

if(NOT ZARP_WINDOWS_PREFIX AND DEFINED ENV{ZARP_WINDOWS_PREFIX})
  set(ZARP_WINDOWS_PREFIX $ENV{ZARP_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} ${ZARP_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything built with these toolchains, the program and the libjpeg it
# links, is hardened as Windows' guidance asks of a program that reads files
# from anywhere: stack protector and fortified calls (libssp, linked
# statically like the rest), ASLR and DEP. The header holds no time stamp,
# so that a build is the same file whenever it is made.
set(ZARP_WINDOWS_HARDENING "-fstack-protector-strong -D_FORTIFY_SOURCE=2")
set(CMAKE_C_FLAGS_INIT "${ZARP_WINDOWS_HARDENING}")
set(CMAKE_CXX_FLAGS_INIT "${ZARP_WINDOWS_HARDENING}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--dynamicbase,--nxcompat,--no-insert-timestamp ${ZARP_WINDOWS_LINK_FLAGS}")
