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
add_executable(oxfat_model ${CMAKE_SOURCE_DIR}/tests/oxfat/oxfat_model.cpp)
target_link_libraries(oxfat_model PRIVATE oxfat_host)

set(OXFAT_TEST ${CMAKE_SOURCE_DIR}/tests/oxfat/host_tools_test.py)
add_test(NAME oxfat.foreign_volumes COMMAND /usr/bin/python3 ${OXFAT_TEST} ${CMAKE_BINARY_DIR} foreign)
add_test(NAME oxfat.mkfs_volumes COMMAND /usr/bin/python3 ${OXFAT_TEST} ${CMAKE_BINARY_DIR} mkfs)
add_test(NAME oxfat.model COMMAND /usr/bin/python3 ${OXFAT_TEST} ${CMAKE_BINARY_DIR} model 1500)
set_tests_properties(oxfat.foreign_volumes oxfat.mkfs_volumes oxfat.model PROPERTIES TIMEOUT 120)

# Fuzzing: the standalone driver runs the regression corpus and a fixed-seed mutation
# pass in ctest. With -DOMBRIX_OXFAT_LIBFUZZER=ON, fuzz_oxfat_libfuzzer is built by clang
# with libFuzzer and AddressSanitizer; run it by hand, for example:
#   ninja -C build fuzz_oxfat_libfuzzer
#   build/libfuzzer/fuzz_oxfat_libfuzzer -timeout=10 -max_len=70000 CORPUS tests/oxfat/fuzz_corpus
option(OMBRIX_OXFAT_LIBFUZZER "Build the libFuzzer target of the FAT library (needs clang)" OFF)
set(OXFAT_CORPUS ${CMAKE_SOURCE_DIR}/tests/oxfat/fuzz_corpus)
file(GLOB OXFAT_LIB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/lib/oxfat/*.cpp)
add_executable(fuzz_oxfat ${CMAKE_SOURCE_DIR}/tests/oxfat/fuzz_oxfat.cpp ${OXFAT_LIB_SOURCES})
target_include_directories(fuzz_oxfat PRIVATE ${CMAKE_SOURCE_DIR} ${GENHDR_DIR})
add_dependencies(fuzz_oxfat genhdr_oxfat)
add_test(NAME oxfat.fuzz_corpus COMMAND fuzz_oxfat --corpus ${OXFAT_CORPUS})
add_test(NAME oxfat.fuzz_random COMMAND fuzz_oxfat --random 1 3000 ${OXFAT_CORPUS})
set_tests_properties(oxfat.fuzz_random PROPERTIES TIMEOUT 120)

if(OMBRIX_OXFAT_LIBFUZZER)
  find_program(OMBRIX_CLANGXX clang++ REQUIRED)
  set(OXLF_DIR ${CMAKE_BINARY_DIR}/libfuzzer)
  file(MAKE_DIRECTORY ${OXLF_DIR})
  add_custom_command(
    OUTPUT ${OXLF_DIR}/fuzz_oxfat_libfuzzer
    COMMAND ${OMBRIX_CLANGXX} -std=c++20 -m32 -O1 -g -fno-exceptions -fno-rtti -fsanitize=fuzzer,address
            -DOXFAT_LIBFUZZER -I${CMAKE_SOURCE_DIR} -I${GENHDR_DIR}
            ${CMAKE_SOURCE_DIR}/tests/oxfat/fuzz_oxfat.cpp ${OXFAT_LIB_SOURCES} -o ${OXLF_DIR}/fuzz_oxfat_libfuzzer
    DEPENDS ${CMAKE_SOURCE_DIR}/tests/oxfat/fuzz_oxfat.cpp ${OXFAT_LIB_SOURCES} ${CMAKE_SOURCE_DIR}/lib/oxfat/oxfat.h
            ${CMAKE_SOURCE_DIR}/lib/oxfat/oxfat_internal.h genhdr_oxfat
    COMMENT "clang (libFuzzer) FAT library")
  add_custom_target(fuzz_oxfat_libfuzzer DEPENDS ${OXLF_DIR}/fuzz_oxfat_libfuzzer)
endif()

add_executable(oxfat_unit ${CMAKE_SOURCE_DIR}/tests/oxfat/oxfat_unit.cpp)
target_include_directories(oxfat_unit PRIVATE ${GTEST32}/include)
target_link_libraries(oxfat_unit PRIVATE oxfat_host ${GTEST32}/lib/libgtest.a ${GTEST32}/lib/libgtest_main.a Threads::Threads)
add_test(NAME oxfat.unit COMMAND oxfat_unit)
