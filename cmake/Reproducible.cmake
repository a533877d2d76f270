# The same sources give the same files whatever folder they are built in:
# the source and build folders' paths are mapped out of the objects (debug
# information, __FILE__), so that they reach neither the program nor its
# build id. The later map wins where both match (a build folder inside the
# sources). Time stamps come from SOURCE_DATE_EPOCH where a file needs one
# (the package and archive scripts set it from the commit). A compiler
# cache that hands the compiler the sources' paths relative to the build
# folder (ccache with a base folder: scripts/lib.sh) names them ../src and
# the like; those are mapped as their absolute paths are, so that a cached
# build and one without the cache make the same files.
add_compile_options(
  "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build"
  "-ffile-prefix-map=..=.")
