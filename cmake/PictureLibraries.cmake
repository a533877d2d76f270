# The libraries that read the picture formats beyond JPEG and PNG, and the
# one that converts their colours: libheif (HEIF and AVIF), libwebp with its
# demuxer (the first frame of an animation), giflib, libtiff and Little CMS.
# One interface target, zarp_picture_libraries, carries them all.
add_library(zarp_picture_libraries INTERFACE)
if(WIN32)
  # Built statically from Debian's sources by scripts/build-windows, each
  # in its folder of ZARP_WINDOWS_PREFIX: an imported archive each, linked
  # after the archives it calls (libheif before its decoders, libtiff before
  # libjpeg and zlib).
  find_package(ZLIB REQUIRED)
  function(zarp_windows_library name header)
    string(TOUPPER ${name} upper)
    # Found anew when the folders change, not kept from an earlier build of
    # the libraries.
    if(NOT "${ZARP_WINDOWS_PREFIX}" STREQUAL "${ZARP_${upper}_FOUND_IN}")
      unset(ZARP_${upper}_INCLUDE_DIR CACHE)
      unset(ZARP_${upper}_LIBRARY CACHE)
      set(ZARP_${upper}_FOUND_IN "${ZARP_WINDOWS_PREFIX}" CACHE INTERNAL "")
    endif()
    find_path(ZARP_${upper}_INCLUDE_DIR ${header} PATHS ${ZARP_WINDOWS_PREFIX} PATH_SUFFIXES include
              NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    find_library(ZARP_${upper}_LIBRARY ${name} PATHS ${ZARP_WINDOWS_PREFIX} PATH_SUFFIXES lib
                 NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    add_library(zarp::${name} STATIC IMPORTED)
    set_target_properties(zarp::${name} PROPERTIES IMPORTED_LOCATION ${ZARP_${upper}_LIBRARY}
                          INTERFACE_INCLUDE_DIRECTORIES ${ZARP_${upper}_INCLUDE_DIR} INTERFACE_LINK_LIBRARIES "${ARGN}")
  endfunction()
  zarp_windows_library(de265 libde265/de265.h)
  zarp_windows_library(dav1d dav1d/dav1d.h)
  zarp_windows_library(heif libheif/heif.h zarp::de265 zarp::dav1d)
  zarp_windows_library(webpdecoder webp/decode.h)
  zarp_windows_library(webpdemux webp/demux.h zarp::webpdecoder)
  zarp_windows_library(gif gif_lib.h)
  zarp_windows_library(tiff tiffio.h JPEG::JPEG ZLIB::ZLIB)
  zarp_windows_library(lcms2 lcms2.h)
  # Under Microsoft's compiler libheif's header declares its functions a
  # DLL's unless told that the library is linked statically; said for any.
  target_compile_definitions(zarp::heif INTERFACE LIBHEIF_STATIC_BUILD)
  target_link_libraries(zarp_picture_libraries INTERFACE zarp::heif zarp::webpdemux zarp::gif zarp::tiff zarp::lcms2)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZARP_HEIF REQUIRED IMPORTED_TARGET libheif)
  pkg_check_modules(ZARP_WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
  pkg_check_modules(ZARP_GIF REQUIRED IMPORTED_TARGET libgif)
  pkg_check_modules(ZARP_TIFF REQUIRED IMPORTED_TARGET libtiff-4)
  pkg_check_modules(ZARP_LCMS2 REQUIRED IMPORTED_TARGET lcms2)
  target_link_libraries(zarp_picture_libraries INTERFACE PkgConfig::ZARP_HEIF PkgConfig::ZARP_WEBP PkgConfig::ZARP_GIF
                        PkgConfig::ZARP_TIFF PkgConfig::ZARP_LCMS2)
endif()
# lcms2.h declares parameters `register` unless told not to, which C++17 and
# later no longer allow.
target_compile_definitions(zarp_picture_libraries INTERFACE CMS_NO_REGISTER_KEYWORD)
