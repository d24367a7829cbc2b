# Interned-string tables, generated from the names the sources use.
set(QSTR_SCAN_DIRS ${OMBRIX_SOURCE_DIRS} board tests/unit)
set(QSTR_INPUTS)
foreach(dir ${QSTR_SCAN_DIRS})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c
       ${CMAKE_SOURCE_DIR}/${dir}/*.h ${CMAKE_SOURCE_DIR}/${dir}/qstrdefs*.txt)
  list(APPEND QSTR_INPUTS ${found})
endforeach()
add_custom_command(
  OUTPUT ${GENHDR_DIR}/qstr.stamp
  BYPRODUCTS ${GENHDR_DIR}/genhdr/qstrdefs.generated.h ${GENHDR_DIR}/genhdr/qstrdefs.pools.h
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/makeqstrdata.py --root ${CMAKE_SOURCE_DIR} --out ${GENHDR_DIR}
          --stamp ${GENHDR_DIR}/qstr.stamp ${QSTR_SCAN_DIRS}
  DEPENDS ${QSTR_INPUTS} ${CMAKE_SOURCE_DIR}/tools/makeqstrdata.py
  COMMENT "Generating interned-string tables")
add_custom_target(genhdr_qstr DEPENDS ${GENHDR_DIR}/qstr.stamp)
add_dependencies(ombrix_core genhdr_qstr)
