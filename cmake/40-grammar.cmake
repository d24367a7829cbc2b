# Parser grammar tables, generated from py/grammar.txt.
set(GRAMMAR_OUTPUTS ${GENHDR_DIR}/genhdr/grammar.generated.h ${GENHDR_DIR}/genhdr/grammar.tables.h)
add_custom_command(
  OUTPUT ${GRAMMAR_OUTPUTS}
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/makegrammar.py ${CMAKE_SOURCE_DIR}/py/grammar.txt
          --out ${GENHDR_DIR}/genhdr/grammar.generated.h --tables ${GENHDR_DIR}/genhdr/grammar.tables.h
  DEPENDS ${CMAKE_SOURCE_DIR}/py/grammar.txt ${CMAKE_SOURCE_DIR}/tools/makegrammar.py
  COMMENT "Generating grammar tables")
add_custom_target(genhdr_grammar DEPENDS ${GRAMMAR_OUTPUTS})
add_dependencies(ombrix_core genhdr_grammar)
