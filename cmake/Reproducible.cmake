# The same sources give the same files whatever folder they are built in:
# the source and build folders' paths are mapped out of the objects (debug
# information, __FILE__), so that they reach neither the program nor its
# build id. The later map wins where both match (a build folder inside the
# sources). Time stamps come from SOURCE_DATE_EPOCH where a file needs one
# (the package and archive scripts set it from the commit).
add_compile_options(
  "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
