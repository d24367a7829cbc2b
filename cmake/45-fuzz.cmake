# Fuzzing of the lexer and parser (tests/fuzz/fuzz_parse.cpp).
#
# Every build has the standalone driver, run by ctest over the regression
# corpus and for a short fixed-seed random run.
#
# With -DOMBRIX_LIBFUZZER=ON the target fuzz_parse_libfuzzer is also built: the
# lexer, parser and readers are compiled by clang with coverage and
# AddressSanitizer and linked with the firmware library of this build (the rest
# of the core stays as built here). Raises unwind with __builtin_longjmp, so the
# driver wraps nlr_jump to clear the sanitizer's stack poisoning first, and
# fake stacks for use-after-return are off. Run it with, for example:
#   ninja -C build fuzz_parse_libfuzzer
#   build/libfuzzer/fuzz_parse_libfuzzer -max_total_time=1800 -timeout=10 CORPUS_DIR tests/fuzz/corpus_parse
option(OMBRIX_LIBFUZZER "Build the libFuzzer target of the parser (needs clang)" OFF)
if(NOT GTEST32)
  set(GTEST32 ${CMAKE_BINARY_DIR}/gtest32)
endif()
set(FUZZ_CORPUS_PARSE ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus_parse)

add_executable(fuzz_parse ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_parse.cpp)
target_include_directories(fuzz_parse PRIVATE ${GTEST32}/include ${CMAKE_SOURCE_DIR}/tests/unit)
target_link_libraries(fuzz_parse PRIVATE ombrix_core)
add_test(NAME fuzz.parse_corpus COMMAND fuzz_parse --corpus ${FUZZ_CORPUS_PARSE})
add_test(NAME fuzz.parse_random COMMAND fuzz_parse --random 1 20 --corpus-seed ${FUZZ_CORPUS_PARSE})
set_tests_properties(fuzz.parse_random PROPERTIES TIMEOUT 120)

if(OMBRIX_LIBFUZZER)
  find_program(OMBRIX_CLANGXX clang++ REQUIRED)
  set(LF_DIR ${CMAKE_BINARY_DIR}/libfuzzer)
  file(MAKE_DIRECTORY ${LF_DIR})
  set(LF_FLAGS -std=c++20 -m32 -O1 -g -fno-exceptions -fno-rtti -fno-strict-aliasing
      -fsanitize=address -fsanitize-address-use-after-return=never)
  set(LF_INCLUDES)
  foreach(inc ${OMBRIX_INCLUDES} ${GTEST32}/include ${CMAKE_SOURCE_DIR}/tests/unit)
    list(APPEND LF_INCLUDES -I${inc})
  endforeach()
  set(LF_OBJECTS)
  foreach(src py/lexer.cpp py/parse.cpp py/reader.cpp tests/fuzz/fuzz_parse.cpp)
    get_filename_component(name ${src} NAME_WE)
    if(name STREQUAL "fuzz_parse")
      set(extra -fsanitize=fuzzer -DOMBRIX_LIBFUZZER)
    else()
      set(extra -fsanitize=fuzzer-no-link)
    endif()
    add_custom_command(
      OUTPUT ${LF_DIR}/${name}.o
      COMMAND ${OMBRIX_CLANGXX} ${LF_FLAGS} ${extra} ${LF_INCLUDES} -MD -MF ${LF_DIR}/${name}.d
              -c ${CMAKE_SOURCE_DIR}/${src} -o ${LF_DIR}/${name}.o
      DEPENDS ${CMAKE_SOURCE_DIR}/${src} genhdr_qstr genhdr_translate genhdr_grammar
      DEPFILE ${LF_DIR}/${name}.d
      COMMENT "clang (libFuzzer) ${src}")
    list(APPEND LF_OBJECTS ${LF_DIR}/${name}.o)
  endforeach()
  add_custom_command(
    OUTPUT ${LF_DIR}/fuzz_parse_libfuzzer
    COMMAND ${OMBRIX_CLANGXX} -m32 -fsanitize=fuzzer,address -Wl,--wrap=_Z8nlr_jumpPv ${LF_OBJECTS}
            $<TARGET_FILE:ombrix_core> $<TARGET_FILE:ombrix_weak> -lm -lz -lpthread
            -o ${LF_DIR}/fuzz_parse_libfuzzer
    DEPENDS ${LF_OBJECTS} ombrix_core ombrix_weak
    COMMENT "Linking fuzz_parse_libfuzzer")
  add_custom_target(fuzz_parse_libfuzzer DEPENDS ${LF_DIR}/fuzz_parse_libfuzzer)
endif()
