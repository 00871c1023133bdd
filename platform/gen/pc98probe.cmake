# A small program on the machine alone (no viewer), driven by the host's
# end-to-end tests in a window and headless.
if(TORVANE_GENERATORS OR NOT TORVANE_HOST STREQUAL "window")
  return()
endif()
add_executable(pc98probe ${CMAKE_CURRENT_SOURCE_DIR}/tests/probe/pc98probe.cpp)
target_link_libraries(pc98probe PRIVATE pc98_console pc98_mouse)
