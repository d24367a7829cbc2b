# The virtual board program build/ombrix: board/*.cpp over the firmware library.
file(GLOB OMBRIX_BOARD_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/board/*.cpp)
add_executable(ombrix ${OMBRIX_BOARD_SOURCES})
target_link_libraries(ombrix PRIVATE ombrix_core)
set_target_properties(ombrix PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
