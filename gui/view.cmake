# The Qt side of the client: widgets (quillet_view) and the program `quillet`, with the fonts and
# the window icon compiled in as Qt resources.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets)

set(quillet_fonts IBMPlexSans-Regular.ttf IBMPlexSans-Medium.ttf IBMPlexSans-SemiBold.ttf
    fa-solid-900.ttf)
foreach(font ${quillet_fonts})
  if(NOT EXISTS "${QUILLET_FONT_DIR}/${font}")
    message(FATAL_ERROR "${QUILLET_FONT_DIR}/${font} is missing: run scripts/setup.sh first")
  endif()
endforeach()

file(GLOB quillet_view_sources CONFIGURE_DEPENDS
  "${CMAKE_CURRENT_SOURCE_DIR}/src/widgets/*.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/src/screens/*.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/src/screens/settings/*.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/src/runtime/*.cpp")
file(GLOB quillet_view_headers CONFIGURE_DEPENDS
  "${CMAKE_CURRENT_SOURCE_DIR}/src/widgets/*.hpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/src/screens/*.hpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/src/screens/settings/*.hpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/src/runtime/*.hpp")
# The environment guard is linked into each program by itself (quillet_environment_guard), never
# into a library: its definitions replace the C library's for the whole process.
list(REMOVE_ITEM quillet_view_sources "${CMAKE_CURRENT_SOURCE_DIR}/src/runtime/environment_guard.cpp")

add_library(quillet_view STATIC ${quillet_view_sources} ${quillet_view_headers})
quillet_target_defaults(quillet_view)
set_target_properties(quillet_view PROPERTIES AUTOMOC ON)
target_include_directories(quillet_view PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
target_link_libraries(quillet_view PUBLIC quillet_core quillet_platform Qt6::Widgets Qt6::Gui Qt6::Core)
foreach(lib quillet_telemetry quillet_i18n quillet_gui_config)
  if(TARGET ${lib})
    target_link_libraries(quillet_view PUBLIC ${lib})
  endif()
endforeach()

set(quillet_font_files)
foreach(font ${quillet_fonts})
  list(APPEND quillet_font_files "${QUILLET_FONT_DIR}/${font}")
endforeach()
# Stored uncompressed, so the fonts are drawn from the program's own mapped pages, never copied.
qt_add_resources(quillet_view quillet_fonts
  PREFIX "/fonts" BASE "${QUILLET_FONT_DIR}" OPTIONS --no-compress
  FILES ${quillet_font_files})
qt_add_resources(quillet_view quillet_images
  PREFIX "/images" BASE "${CMAKE_SOURCE_DIR}/assets"
  FILES "${CMAKE_SOURCE_DIR}/assets/icon.png" "${CMAKE_SOURCE_DIR}/assets/logo.png")

if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/src/main.cpp")
  add_executable(quillet "${CMAKE_CURRENT_SOURCE_DIR}/src/main.cpp")
  quillet_target_defaults(quillet)
  target_link_libraries(quillet PRIVATE quillet_view)
  # Debug and sanitizer builds (the tests' program) end at once when the environment changes
  # while threads run.
  quillet_environment_guard(quillet)
endif()
