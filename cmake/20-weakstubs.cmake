# Weak stand-ins for declared but not yet written functions, so that every
# program links while the interpreter is assembled; real definitions win.
# Every header of the interpreter core and the supervisor is read.
file(GLOB_RECURSE WEAK_HEADERS CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
     ${CMAKE_SOURCE_DIR}/py/*.h ${CMAKE_SOURCE_DIR}/supervisor/shared/*.h ${CMAKE_SOURCE_DIR}/shared/*.h)
list(SORT WEAK_HEADERS)
# Hand-written placeholders (with a behaviour, not just a stop) live in placeholders/.
file(GLOB WEAK_PLACEHOLDERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/placeholders/*.cpp)
set(WEAK_DEPS ${WEAK_PLACEHOLDERS})
set(WEAK_OUTPUTS)
foreach(h ${WEAK_HEADERS})
  list(APPEND WEAK_DEPS ${CMAKE_SOURCE_DIR}/${h})
  string(REPLACE "/" "_" stub ${h})
  string(REPLACE ".h" "" stub ${stub})
  list(APPEND WEAK_OUTPUTS ${GENHDR_DIR}/weak/${stub}_weak.cpp)
endforeach()
add_custom_command(
  OUTPUT ${WEAK_OUTPUTS}
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/makeweakstubs.py --out ${GENHDR_DIR}/weak
          --placeholders ${WEAK_PLACEHOLDERS} -- ${WEAK_HEADERS}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  DEPENDS ${WEAK_DEPS} ${CMAKE_SOURCE_DIR}/tools/makeweakstubs.py
  COMMENT "Generating weak stand-ins")
add_library(ombrix_weak STATIC ${WEAK_OUTPUTS} ${WEAK_PLACEHOLDERS})
target_include_directories(ombrix_weak PRIVATE ${OMBRIX_INCLUDES})
target_compile_options(ombrix_weak PRIVATE ${OMBRIX_FIRMWARE_FLAGS} -w -fpermissive)
add_dependencies(ombrix_weak genhdr_qstr)
target_link_libraries(ombrix_core PUBLIC ombrix_weak)
