# Fuzzing of the USB/IP session, the device requests, CDC ACM and the bulk-only
# transport with SCSI (tests/fuzz/fuzz_usbip.cpp). ctest replays the seed corpus
# and runs a short fixed-seed random pass. With -DOMBRIX_LIBFUZZER=ON the target
# fuzz_usbip_libfuzzer is built: the USB sources compiled by clang with coverage
# and AddressSanitizer, over the firmware library of this build. For example:
#   ninja -C build fuzz_usbip_libfuzzer
#   build/libfuzzer/fuzz_usbip_libfuzzer -max_total_time=600 CORPUS_DIR tests/fuzz/corpus_usbip
set(FUZZ_CORPUS_USBIP ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus_usbip)
add_executable(fuzz_usbip ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_usbip.cpp)
target_link_libraries(fuzz_usbip PRIVATE ombrix_core)
add_test(NAME fuzz.usbip_corpus COMMAND fuzz_usbip --corpus ${FUZZ_CORPUS_USBIP})
add_test(NAME fuzz.usbip_random COMMAND fuzz_usbip --corpus ${FUZZ_CORPUS_USBIP} --random 1 20000)
set_tests_properties(fuzz.usbip_random PROPERTIES TIMEOUT 120)

if(OMBRIX_LIBFUZZER)
  find_program(OMBRIX_CLANGXX clang++ REQUIRED)
  set(LFU_DIR ${CMAKE_BINARY_DIR}/libfuzzer)
  file(MAKE_DIRECTORY ${LFU_DIR})
  set(LFU_FLAGS -std=c++20 -m32 -O1 -g -fno-exceptions -fno-rtti -fno-strict-aliasing -fsanitize=address)
  set(LFU_INCLUDES)
  foreach(inc ${OMBRIX_INCLUDES})
    list(APPEND LFU_INCLUDES -I${inc})
  endforeach()
  set(LFU_OBJECTS)
  foreach(src vxzephyr/usb/usbd_core.cpp vxzephyr/usb/cdc_acm.cpp vxzephyr/usb/msc.cpp vxzephyr/usb/scsi.cpp
              vxzephyr/usb/disk_access.cpp devices/usbip/usbip_session.cpp tests/fuzz/fuzz_usbip.cpp)
    get_filename_component(name ${src} NAME_WE)
    if(name STREQUAL "fuzz_usbip")
      set(extra -fsanitize=fuzzer -DOMBRIX_LIBFUZZER)
    else()
      set(extra -fsanitize=fuzzer-no-link)
    endif()
    add_custom_command(
      OUTPUT ${LFU_DIR}/usb_${name}.o
      COMMAND ${OMBRIX_CLANGXX} ${LFU_FLAGS} ${extra} ${LFU_INCLUDES} -c ${CMAKE_SOURCE_DIR}/${src}
              -o ${LFU_DIR}/usb_${name}.o
      DEPENDS ${CMAKE_SOURCE_DIR}/${src} genhdr_qstr genhdr_translate
      COMMENT "clang (libFuzzer) ${src}")
    list(APPEND LFU_OBJECTS ${LFU_DIR}/usb_${name}.o)
  endforeach()
  add_custom_command(
    OUTPUT ${LFU_DIR}/fuzz_usbip_libfuzzer
    COMMAND ${OMBRIX_CLANGXX} -m32 -fsanitize=fuzzer,address ${LFU_OBJECTS}
            $<TARGET_FILE:ombrix_core> $<TARGET_FILE:ombrix_weak> -lm -lz -lpthread
            -o ${LFU_DIR}/fuzz_usbip_libfuzzer
    DEPENDS ${LFU_OBJECTS} ombrix_core ombrix_weak
    COMMENT "Linking fuzz_usbip_libfuzzer")
  add_custom_target(fuzz_usbip_libfuzzer DEPENDS ${LFU_DIR}/fuzz_usbip_libfuzzer)
endif()
