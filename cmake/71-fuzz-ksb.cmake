# Fuzzing of the .ksb loader (tests/fuzz/fuzz_ksb.cpp).
#
# In every build: the standalone driver, run by ctest over seeds compiled from
# the Python program tests and for a short fixed-seed mutation run. With
# -DOMBRIX_LIBFUZZER=ON (clang present) fuzz_ksb_libfuzzer is the libFuzzer
# target, with the loader and the target built with AddressSanitizer:
#   ninja -C BUILD fuzz_ksb_libfuzzer
#   BUILD/fuzz_ksb --write-seeds CORPUS tests/py
#   BUILD/libfuzzer/fuzz_ksb_libfuzzer -max_total_time=1800 CORPUS
# Long run of the standalone driver: BUILD/fuzz_ksb --random SEED SECONDS tests/py
if(NOT GTEST32)
  set(GTEST32 ${CMAKE_BINARY_DIR}/gtest32)
endif()

add_executable(fuzz_ksb ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_ksb.cpp)
target_include_directories(fuzz_ksb PRIVATE ${GTEST32}/include ${CMAKE_SOURCE_DIR}/tests/unit)
target_link_libraries(fuzz_ksb PRIVATE ombrix_core)
add_test(NAME fuzz.ksb_seeds COMMAND fuzz_ksb --seeds ${CMAKE_SOURCE_DIR}/tests/py)
add_test(NAME fuzz.ksb_random COMMAND fuzz_ksb --random 1 20 ${CMAKE_SOURCE_DIR}/tests/py)
set_tests_properties(fuzz.ksb_random PROPERTIES TIMEOUT 120)

if(OMBRIX_LIBFUZZER)
  find_program(OMBRIX_KSB_CLANGXX clang++ REQUIRED)
  set(LFK_DIR ${CMAKE_BINARY_DIR}/libfuzzer)
  file(MAKE_DIRECTORY ${LFK_DIR})
  set(LFK_FLAGS -std=c++20 -m32 -O1 -g -fno-exceptions -fno-rtti -fno-strict-aliasing
      -fsanitize=address -fsanitize-address-use-after-return=never)
  set(LFK_INCLUDES)
  foreach(inc ${OMBRIX_INCLUDES} ${GTEST32}/include ${CMAKE_SOURCE_DIR}/tests/unit)
    list(APPEND LFK_INCLUDES -I${inc})
  endforeach()
  set(LFK_OBJECTS)
  foreach(src py/persistentcode.cpp py/reader.cpp tests/fuzz/fuzz_ksb.cpp)
    get_filename_component(name ${src} NAME_WE)
    if(name STREQUAL "fuzz_ksb")
      set(extra -fsanitize=fuzzer -DOMBRIX_LIBFUZZER)
    else()
      set(extra -fsanitize=fuzzer-no-link)
    endif()
    add_custom_command(
      OUTPUT ${LFK_DIR}/ksb_${name}.o
      COMMAND ${OMBRIX_KSB_CLANGXX} ${LFK_FLAGS} ${extra} ${LFK_INCLUDES} -MD -MF ${LFK_DIR}/ksb_${name}.d
              -c ${CMAKE_SOURCE_DIR}/${src} -o ${LFK_DIR}/ksb_${name}.o
      DEPENDS ${CMAKE_SOURCE_DIR}/${src} genhdr_qstr genhdr_translate genhdr_grammar
      DEPFILE ${LFK_DIR}/ksb_${name}.d
      COMMENT "clang (libFuzzer) ${src}")
    list(APPEND LFK_OBJECTS ${LFK_DIR}/ksb_${name}.o)
  endforeach()
  add_custom_command(
    OUTPUT ${LFK_DIR}/fuzz_ksb_libfuzzer
    COMMAND ${OMBRIX_KSB_CLANGXX} -m32 -fsanitize=fuzzer,address -Wl,--wrap=_Z8nlr_jumpPv ${LFK_OBJECTS}
            $<TARGET_FILE:ombrix_core> $<TARGET_FILE:ombrix_weak> -lm -lz -lpthread
            -o ${LFK_DIR}/fuzz_ksb_libfuzzer
    DEPENDS ${LFK_OBJECTS} ombrix_core ombrix_weak
    COMMENT "Linking fuzz_ksb_libfuzzer")
  add_custom_target(fuzz_ksb_libfuzzer DEPENDS ${LFK_DIR}/fuzz_ksb_libfuzzer)
endif()
