# The virtual board program build/ombrix: board/*.cpp over the firmware library.
file(GLOB OMBRIX_BOARD_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/board/*.cpp)
add_executable(ombrix ${OMBRIX_BOARD_SOURCES})
target_link_libraries(ombrix PRIVATE ombrix_core)
set_target_properties(ombrix PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# Linked statically: no dynamic loader and no symbol binding at start, and only the
# parts of the C, C++, maths and zlib runtimes it calls are mapped, so a run starts
# in about the time of an empty process and its resident set holds little besides
# its own pages. Sanitizer builds need the shared runtimes and keep the dynamic
# link; so does -DOMBRIX_STATIC_LINK=OFF.
option(OMBRIX_STATIC_LINK "link build/ombrix statically" ON)
if(OMBRIX_STATIC_LINK AND NOT "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}" MATCHES "sanitize")
  target_link_options(ombrix PRIVATE -static)
endif()
# Unreferenced sections of the runtimes and of the firmware are dropped: text the
# program never calls still costs resident pages, as the kernel maps the cached
# pages around each code fault.
target_link_options(ombrix PRIVATE -Wl,--gc-sections)
