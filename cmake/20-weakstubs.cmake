# Weak stand-ins for declared but not yet written functions, so that every
# program links while the interpreter is assembled; real definitions win.
set(WEAK_HEADERS py/obj.h py/misc.h py/mpprint.h py/gc.h py/nlr.h py/runtime.h py/qstr.h py/parsenum.h
    supervisor/shared/translate/translate.h)
file(GLOB WEAK_EXTRA_HEADERS CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/py/weakstub_*.h)
list(APPEND WEAK_HEADERS ${WEAK_EXTRA_HEADERS})
set(WEAK_DEPS)
foreach(h ${WEAK_HEADERS})
  list(APPEND WEAK_DEPS ${CMAKE_SOURCE_DIR}/${h})
endforeach()
add_custom_command(
  OUTPUT ${GENHDR_DIR}/weakstubs.cpp
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/makeweakstubs.py --out ${GENHDR_DIR}/weakstubs.cpp ${WEAK_HEADERS}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  DEPENDS ${WEAK_DEPS} ${CMAKE_SOURCE_DIR}/tools/makeweakstubs.py
  COMMENT "Generating weak stand-ins")
add_library(ombrix_weak STATIC ${GENHDR_DIR}/weakstubs.cpp)
target_include_directories(ombrix_weak PRIVATE ${OMBRIX_INCLUDES})
target_compile_options(ombrix_weak PRIVATE ${OMBRIX_FIRMWARE_FLAGS} -w)
add_dependencies(ombrix_weak genhdr_qstr)
target_link_libraries(ombrix_core PUBLIC ombrix_weak)
