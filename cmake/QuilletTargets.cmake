# Helpers that give every target of the project the same language level, warnings and test wiring.

# Warnings and language level for code of our own (generated code does not go through this).
function(quillet_target_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(QUILLET_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # GCC 12 warns with -Wrestrict inside char_traits.h when a short string literal is put into a
  # std::string at high optimisation (assigning "." or writing "-" + text), in whichever
  # translation units the inliner happens to reach it from: a fault of the compiler, GCC bug
  # 105329 and its duplicates. Turned off for GCC 12 alone, so every other compiler still says it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

# Every test and benchmark program runs with a temporary HOME and XDG folders of its own, made
# before anything in it starts (tests/support/own_home.cpp), so that it never reads or writes
# the files of the person running it. Compiled once, linked into each program.
function(quillet_own_home target)
  if(NOT TARGET quillet_own_home)
    add_library(quillet_own_home OBJECT "${PROJECT_SOURCE_DIR}/tests/support/own_home.cpp")
    quillet_target_defaults(quillet_own_home)
  endif()
  target_link_libraries(${target} PRIVATE quillet_own_home)
endfunction()

# Debug and sanitizer builds: the program and every test program end at once when the
# environment changes while threads run (gui/src/runtime/environment_guard.cpp), so that a test
# that starts Qt or gRPC threads fails on it as the program would. Compiled once, linked into
# each; the programs that have it are built with QUILLET_ENVIRONMENT_GUARD.
function(quillet_environment_guard target)
  if(QUILLET_SANITIZE OR CMAKE_BUILD_TYPE STREQUAL "Debug")
    if(NOT TARGET quillet_environment_guard)
      add_library(quillet_environment_guard OBJECT
                  "${PROJECT_SOURCE_DIR}/gui/src/runtime/environment_guard.cpp")
      quillet_target_defaults(quillet_environment_guard)
    endif()
    target_link_libraries(${target} PRIVATE quillet_environment_guard ${CMAKE_DL_LIBS})
    target_compile_definitions(${target} PRIVATE QUILLET_ENVIRONMENT_GUARD)
  endif()
endfunction()

# quillet_add_test(<name> SOURCES ... LIBS ... [NO_ENVIRONMENT_GUARD]): one test executable,
# registered with CTest. NO_ENVIRONMENT_GUARD is for a program that starts neither Qt nor gRPC
# and sets variables beside threads of its own that read none.
function(quillet_add_test name)
  cmake_parse_arguments(ARG "NO_ENVIRONMENT_GUARD" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  quillet_target_defaults(${name})
  quillet_own_home(${name})
  if(NOT ARG_NO_ENVIRONMENT_GUARD)
    quillet_environment_guard(${name})
  endif()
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
  quillet_own_home(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# quillet_openssl_leak_check(<test>...): the leak check of a test that runs our own OpenSSL
# code sees through libcrypto (the full unwinder) and sets aside only OpenSSL's per-thread error
# queue (tests/support/lsan_openssl.supp), where the other tests set aside all that libcrypto
# allocates (tests/support/lsan.supp).
function(quillet_openssl_leak_check)
  foreach(test IN LISTS ARGN)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION
      "LSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan_openssl.supp:print_suppressions=0"
      "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
  endforeach()
endfunction()
