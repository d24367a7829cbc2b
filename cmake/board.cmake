# The virtual board program build/ombrix: board/*.cpp over the firmware library. The
# library is linked whole so that real definitions always replace the weak
# placeholders of subsystems that have not landed, whatever else refers to them.
file(GLOB OMBRIX_BOARD_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/board/*.cpp)
add_executable(ombrix ${OMBRIX_BOARD_SOURCES})
target_link_libraries(ombrix PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,ombrix_core>")
set_target_properties(ombrix PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
