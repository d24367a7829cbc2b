# The PNG renderer of `ombrix run --render-png` (board/render_png.cpp) writes
# with libpng; only the board program links it. Deferred so that the board
# target (cmake/board.cmake, included after this fragment) exists by then.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL target_link_libraries ombrix PRIVATE png z m)

# Rendered scenes of displayio, vectorio, bitmaptools and bitmapfilter, each
# compared pixel by pixel with a reference the test builds with PIL.
add_test(NAME display.scenes COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/display/run_scenes.py
         $<TARGET_FILE:ombrix>)
set_tests_properties(display.scenes PROPERTIES TIMEOUT 300)

# Fuzzing of bitmaptools and bitmapfilter argument combinations and of display
# trees rendered into exact buffers (tests/fuzz/fuzz_bitmaptools.cpp): ctest replays the regression corpus and
# runs a short fixed-seed random pass. With -DOMBRIX_LIBFUZZER=ON the
# libFuzzer build (clang, AddressSanitizer over the bitmap code) is the target
# fuzz_bitmaptools_libfuzzer; run it by hand, for example:
#   ninja -C build fuzz_bitmaptools_libfuzzer
#   build/libfuzzer/fuzz_bitmaptools_libfuzzer -max_total_time=600 CORPUS_DIR tests/fuzz/corpus_bitmaptools
set(FUZZ_CORPUS_BITMAPTOOLS ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus_bitmaptools)
add_executable(fuzz_bitmaptools ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_bitmaptools.cpp)
target_include_directories(fuzz_bitmaptools PRIVATE ${CMAKE_BINARY_DIR}/gtest32/include ${CMAKE_SOURCE_DIR}/tests/unit)
target_link_libraries(fuzz_bitmaptools PRIVATE ombrix_core)
add_test(NAME fuzz.bitmaptools_corpus COMMAND fuzz_bitmaptools --corpus ${FUZZ_CORPUS_BITMAPTOOLS})
add_test(NAME fuzz.bitmaptools_random COMMAND fuzz_bitmaptools --random 7 5)
set_tests_properties(fuzz.bitmaptools_random PROPERTIES TIMEOUT 120)

if(OMBRIX_LIBFUZZER)
  find_program(OMBRIX_CLANGXX clang++ REQUIRED)
  set(LFB_DIR ${CMAKE_BINARY_DIR}/libfuzzer)
  file(MAKE_DIRECTORY ${LFB_DIR})
  set(LFB_FLAGS -std=c++20 -m32 -O1 -g -fno-exceptions -fno-rtti -fno-strict-aliasing
      -fsanitize=address -fsanitize-address-use-after-return=never)
  set(LFB_INCLUDES)
  foreach(inc ${OMBRIX_INCLUDES} ${CMAKE_BINARY_DIR}/gtest32/include ${CMAKE_SOURCE_DIR}/tests/unit)
    list(APPEND LFB_INCLUDES -I${inc})
  endforeach()
  set(LFB_OBJECTS)
  # the portable layer (every pixel write) under the sanitizer; the bindings'
  # constant type records come from the firmware library
  foreach(src shared-module/bitmaptools/__init__.cpp shared-module/bitmapfilter/__init__.cpp
              shared-module/displayio/Bitmap.cpp shared-module/displayio/area.cpp
              shared-module/displayio/TileGrid.cpp shared-module/displayio/Group.cpp
              shared-module/displayio/colorspace.cpp shared-module/displayio/Palette.cpp
              shared-module/displayio/ColorConverter.cpp shared-module/vectorio/VectorShape.cpp
              shared-module/vectorio/shapes.cpp shared-module/tilepalettemapper/TilePaletteMapper.cpp
              tests/fuzz/fuzz_bitmaptools.cpp)
    string(REPLACE "/" "_" name ${src})
    if(src MATCHES "fuzz_bitmaptools")
      set(extra -fsanitize=fuzzer -DOMBRIX_LIBFUZZER)
    else()
      set(extra -fsanitize=fuzzer-no-link)
    endif()
    add_custom_command(
      OUTPUT ${LFB_DIR}/${name}.o
      COMMAND ${OMBRIX_CLANGXX} ${LFB_FLAGS} ${extra} ${LFB_INCLUDES} -MD -MF ${LFB_DIR}/${name}.d
              -c ${CMAKE_SOURCE_DIR}/${src} -o ${LFB_DIR}/${name}.o
      DEPENDS ${CMAKE_SOURCE_DIR}/${src} genhdr_qstr genhdr_translate
      DEPFILE ${LFB_DIR}/${name}.d
      COMMENT "clang (libFuzzer) ${src}")
    list(APPEND LFB_OBJECTS ${LFB_DIR}/${name}.o)
  endforeach()
  add_custom_command(
    OUTPUT ${LFB_DIR}/fuzz_bitmaptools_libfuzzer
    COMMAND ${OMBRIX_CLANGXX} -m32 -fsanitize=fuzzer,address -Wl,--wrap=_Z8nlr_jumpPv ${LFB_OBJECTS}
            $<TARGET_FILE:ombrix_core> $<TARGET_FILE:ombrix_weak> -lm -lz -lpthread
            -o ${LFB_DIR}/fuzz_bitmaptools_libfuzzer
    DEPENDS ${LFB_OBJECTS} ombrix_core ombrix_weak
    COMMENT "Linking fuzz_bitmaptools_libfuzzer")
  add_custom_target(fuzz_bitmaptools_libfuzzer DEPENDS ${LFB_DIR}/fuzz_bitmaptools_libfuzzer)
endif()

# Host timings of the display code for bench/display.py (not a test).
add_executable(bench_display ${CMAKE_SOURCE_DIR}/bench/display_bench.cpp)
target_include_directories(bench_display PRIVATE ${CMAKE_BINARY_DIR}/gtest32/include ${CMAKE_SOURCE_DIR}/tests/unit)
target_link_libraries(bench_display PRIVATE ombrix_core)
