# Whether the client may use its savings on gRPC's internals (a lazy event engine of its own,
# gRPC's timers run on the remote-call thread): only on a gRPC they were verified with, whose
# headers the engine compiles against and whose library exports the two timer functions.
# Sets QUILLET_GRPC_TUNED; the program then checks again at run time (client/src/grpc_tuning.cpp).
include(CheckCXXSourceCompiles)

set(quillet_grpc_verified_versions 1.51.1)

# The checks run again whenever the gRPC found or the engine's source changes.
set(quillet_grpc_key "${GRPCPP_VERSION};${GRPCPP_LINK_LIBRARIES};${GRPCPP_INCLUDE_DIRS}")
foreach(quillet_grpc_file event_engine.cpp event_engine.hpp grpc_tuning.hpp)
  file(SHA1 "${PROJECT_SOURCE_DIR}/client/src/${quillet_grpc_file}" quillet_engine_hash)
  list(APPEND quillet_grpc_key ${quillet_engine_hash})
endforeach()
if(NOT quillet_grpc_key STREQUAL "$CACHE{QUILLET_GRPC_CHECKED}")
  set(quillet_grpc_tuned OFF)
  if(NOT GRPCPP_VERSION IN_LIST quillet_grpc_verified_versions)
    set(quillet_grpc_why "not a version they were verified with (${quillet_grpc_verified_versions})")
  else()
    set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
    try_compile(quillet_grpc_engine_compiles "${CMAKE_BINARY_DIR}/quillet-grpc-engine-check"
      SOURCES "${PROJECT_SOURCE_DIR}/client/src/event_engine.cpp"
      CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${PROJECT_SOURCE_DIR}/client/src"
      COMPILE_DEFINITIONS "-DQUILLET_GRPC_TUNED_FOR=\"${GRPCPP_VERSION}\""
      LINK_LIBRARIES PkgConfig::GRPCPP
      CXX_STANDARD 20
      NO_CACHE)
    unset(CMAKE_TRY_COMPILE_TARGET_TYPE)

    # Declared as the program looks them up (C++ names), since libgrpc has no header for them.
    set(CMAKE_REQUIRED_LIBRARIES PkgConfig::GRPCPP)
    set(CMAKE_REQUIRED_QUIET ON)
    unset(quillet_grpc_timer_functions_link CACHE)
    check_cxx_source_compiles("
      void grpc_timer_manager_set_threading(bool enabled);
      void grpc_timer_manager_tick();
      int main() {
        grpc_timer_manager_set_threading(true);
        grpc_timer_manager_tick();
      }" quillet_grpc_timer_functions_link)
    set(quillet_grpc_timers_link ${quillet_grpc_timer_functions_link})
    unset(quillet_grpc_timer_functions_link CACHE)
    unset(CMAKE_REQUIRED_LIBRARIES)
    unset(CMAKE_REQUIRED_QUIET)

    if(NOT quillet_grpc_engine_compiles)
      set(quillet_grpc_why "the event engine does not compile against its headers")
    elseif(NOT quillet_grpc_timers_link)
      set(quillet_grpc_why "libgrpc lacks grpc_timer_manager_set_threading or grpc_timer_manager_tick")
    else()
      set(quillet_grpc_tuned ON)
    endif()
  endif()
  set(QUILLET_GRPC_TUNED_RESULT ${quillet_grpc_tuned} CACHE INTERNAL "")
  set(QUILLET_GRPC_DEFAULTS_WHY "${quillet_grpc_why}" CACHE INTERNAL "")
  set(QUILLET_GRPC_CHECKED "${quillet_grpc_key}" CACHE INTERNAL "")
endif()
set(QUILLET_GRPC_TUNED $CACHE{QUILLET_GRPC_TUNED_RESULT})

if(QUILLET_GRPC_TUNED)
  message(STATUS "gRPC ${GRPCPP_VERSION}: the client's own event engine, gRPC's timers on the remote-call thread")
else()
  message(STATUS "gRPC ${GRPCPP_VERSION}: building on gRPC's default event engine and timer threads: $CACHE{QUILLET_GRPC_DEFAULTS_WHY}")
endif()
