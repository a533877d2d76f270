# The libraries that read the picture formats beyond JPEG and PNG, and the
# one that converts their colours: libheif (HEIF and AVIF), libwebp with its
# demuxer (the first frame of an animation), giflib, libtiff and Little CMS.
# One interface target, zarp_picture_libraries, carries them all.
add_library(zarp_picture_libraries INTERFACE)
if(WIN32)
  # Built statically from Debian's sources by scripts/build-windows, each
  # in its folder of ZARP_WINDOWS_PREFIX.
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
