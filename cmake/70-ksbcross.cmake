# The host compiler build/ksb-cross: tools/ksb-cross/*.cpp over the firmware
# library, so that it compiles with exactly the firmware's compiler.
file(GLOB OMBRIX_KSBCROSS_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/ksb-cross/*.cpp)
add_executable(ksb-cross ${OMBRIX_KSBCROSS_SOURCES})
target_compile_options(ksb-cross PRIVATE ${OMBRIX_FIRMWARE_FLAGS})
target_link_libraries(ksb-cross PRIVATE ombrix_core)
set_target_properties(ksb-cross PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# Every program test that passes as source must give the same output as a .ksb.
add_test(NAME ksb.roundtrip COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/ksb/roundtrip.py
         $<TARGET_FILE:ombrix> $<TARGET_FILE:ksb-cross> ${CMAKE_SOURCE_DIR}/tests/py)
set_tests_properties(ksb.roundtrip PROPERTIES TIMEOUT 900)
