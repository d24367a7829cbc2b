# Fuzzing of the code generator (tests/fuzz/fuzz_compile.cpp), driven like the
# parser's target: ctest replays the parser's corpus and the compiler's golden
# programs, then runs a short fixed-seed random session. For a long run:
#   build/fuzz_compile --random SEED SECONDS --corpus-seed tests/fuzz/corpus_parse
add_executable(fuzz_compile ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_compile.cpp)
target_include_directories(fuzz_compile PRIVATE ${GTEST32}/include ${CMAKE_SOURCE_DIR}/tests/unit)
target_link_libraries(fuzz_compile PRIVATE ombrix_core)
add_test(NAME fuzz.compile_corpus COMMAND fuzz_compile --corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus_parse)
add_test(NAME fuzz.compile_random COMMAND fuzz_compile --random 1 20 --corpus-seed ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus_parse)
set_tests_properties(fuzz.compile_random PROPERTIES TIMEOUT 120)
