# The built-in module tables, collected from the KS_REGISTER_MODULE markers.
set(MODULEDEFS_INPUTS)
foreach(dir ${OMBRIX_SOURCE_DIRS})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  list(APPEND MODULEDEFS_INPUTS ${found})
endforeach()
add_custom_command(
  OUTPUT ${GENHDR_DIR}/genhdr/moduledefs.h
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/makemoduledefs.py --root ${CMAKE_SOURCE_DIR}
          --out ${GENHDR_DIR}/genhdr/moduledefs.h ${OMBRIX_SOURCE_DIRS}
  DEPENDS ${MODULEDEFS_INPUTS} ${CMAKE_SOURCE_DIR}/tools/makemoduledefs.py
  COMMENT "Collecting built-in modules")
add_custom_target(genhdr_moduledefs DEPENDS ${GENHDR_DIR}/genhdr/moduledefs.h)
add_dependencies(ombrix_core genhdr_moduledefs)
