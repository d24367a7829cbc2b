# FAT library (lib/oxfat): the generated up-case table, the host test program over a
# file-backed disk, the tests against the host's FAT tools, the model test and the fuzz
# target (libFuzzer with -DOMBRIX_OXFAT_LIBFUZZER=ON).
add_custom_command(
  OUTPUT ${GENHDR_DIR}/genhdr/oxfat_upcase.h
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/makeoxfatupcase.py --out ${GENHDR_DIR}/genhdr/oxfat_upcase.h
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/makeoxfatupcase.py
  COMMENT "Generating the FAT up-case table")
add_custom_target(genhdr_oxfat DEPENDS ${GENHDR_DIR}/genhdr/oxfat_upcase.h)
add_dependencies(ombrix_core genhdr_oxfat)

# Host programs over image files: the library sources compiled with the test disk hooks.
file(GLOB OXFAT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/lib/oxfat/*.cpp)
add_library(oxfat_host STATIC ${OXFAT_SOURCES} ${CMAKE_SOURCE_DIR}/tests/oxfat/disk_image.cpp)
target_include_directories(oxfat_host PUBLIC ${CMAKE_SOURCE_DIR} ${GENHDR_DIR})
add_dependencies(oxfat_host genhdr_oxfat)
add_executable(oxfat_tool ${CMAKE_SOURCE_DIR}/tests/oxfat/oxfat_tool.cpp)
target_link_libraries(oxfat_tool PRIVATE oxfat_host)
