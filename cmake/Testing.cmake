# zarp_gtest(NAME SOURCES... LIBRARIES... [LABEL l]): one GoogleTest program,
# its tests found by CTest in the folder that makes it. A folder read before
# the top level turns testing on turns it on for itself.
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

function(zarp_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL" "SOURCES;LIBRARIES")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest_main)
  if(arg_LABEL)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60 LABELS ${arg_LABEL})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
