# Compressed messages: every KS_ERROR_TEXT("...") of the sources, compressed with
# shared tables. The interned-string numbers come first (messages name qstrs).
set(TRANSLATE_INPUTS)
foreach(dir ${QSTR_SCAN_DIRS})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c
       ${CMAKE_SOURCE_DIR}/${dir}/*.h)
  list(APPEND TRANSLATE_INPUTS ${found})
endforeach()
add_custom_command(
  OUTPUT ${GENHDR_DIR}/translate.stamp
  BYPRODUCTS ${GENHDR_DIR}/genhdr/compressed_translations.h ${GENHDR_DIR}/genhdr/compressed_translations_data.h
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/maketranslationdata.py --root ${CMAKE_SOURCE_DIR} --out ${GENHDR_DIR}
          --qstrs ${GENHDR_DIR}/genhdr/qstrdefs.json --stamp ${GENHDR_DIR}/translate.stamp ${QSTR_SCAN_DIRS}
  DEPENDS ${TRANSLATE_INPUTS} ${CMAKE_SOURCE_DIR}/tools/maketranslationdata.py ${GENHDR_DIR}/qstr.stamp
  COMMENT "Compressing messages")
add_custom_target(genhdr_translate DEPENDS ${GENHDR_DIR}/translate.stamp)
add_dependencies(genhdr_translate genhdr_qstr)
add_dependencies(ombrix_core genhdr_translate)
add_dependencies(ombrix_weak genhdr_translate)
