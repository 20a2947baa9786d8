# velmora_unit_tests(<program> [LABELS <label>...])
# Registers a GoogleTest program with ctest (labels default to "unit").
#
# By default each test case is a ctest test of its own, listed from the program once it is
# built: `ctest -R <case>` runs one case, and a case that crashes takes only itself down.
# With VELMORA_UNIT_TESTS_PER_PROGRAM the program is one ctest test that runs all its cases in
# one process. That is for trees where starting a process costs more than the cases do: under
# AddressSanitizer every start sets up the sanitizer runtime and every exit runs the leak check,
# some 200 times. The cases are then reported by GoogleTest itself: with
# GTEST_OUTPUT=xml:<folder>/ set, each program writes <folder>/<program>.xml, and a failing
# case is named in the program's output ("[  FAILED  ] Suite.Case").
option(VELMORA_UNIT_TESTS_PER_PROGRAM "Run each unit test program as one ctest test" OFF)

function(velmora_unit_tests program)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LABELS")
  if(NOT arg_LABELS)
    set(arg_LABELS unit)
  endif()
  if(VELMORA_UNIT_TESTS_PER_PROGRAM)
    add_test(NAME ${program} COMMAND ${program})
    # A whole program: generous, as its cases share it (the longest take some seconds each).
    set_tests_properties(${program} PROPERTIES LABELS "${arg_LABELS}" TIMEOUT 600)
  else()
    # Listing runs the program at build time; on a busy machine GTK start-up alone can pass
    # the default 5 s.
    gtest_discover_tests(${program} DISCOVERY_TIMEOUT 120 PROPERTIES LABELS "${arg_LABELS}")
  endif()
endfunction()
