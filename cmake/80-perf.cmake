# Code generation of the firmware library for speed. The interpreter's hot
# paths (dispatch loop, maps, allocator) gain from -O3's inlining and from
# position-dependent code: on 32-bit x86, position-independent code spends a
# register and a call per function on finding its own address. Every program
# that links the library is therefore linked as a fixed-address executable.
# Sanitizer and libFuzzer builds keep the defaults (their clang links expect
# position-independent objects).
option(OMBRIX_FAST_CODE "compile the firmware library for speed" ON)
set(OMBRIX_PERF_OPT -O3 CACHE STRING "optimisation level of the firmware library")
if(OMBRIX_FAST_CODE AND NOT OMBRIX_LIBFUZZER
   AND NOT "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}" MATCHES "sanitize")
  target_compile_options(ombrix_core PRIVATE ${OMBRIX_PERF_OPT} -fno-pie -fno-plt -fno-semantic-interposition)
  target_link_options(ombrix_core INTERFACE -no-pie)
endif()
