# Helpers that give every target of the project the same language level, warnings and test wiring.

# Warnings and language level for code of our own (generated code does not go through this).
function(quillet_target_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# quillet_add_test(<name> SOURCES ... LIBS ...): one test executable, registered with CTest.
function(quillet_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  quillet_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUILLET_BUGSINK_DSN=;QUILLET_LANG=en")
endfunction()

# quillet_add_bench(<name> SOURCES ... LIBS ...): one Google Benchmark executable.
function(quillet_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  quillet_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()
