# The benchmark suite in its quick mode: every program runs once on ombrix, on
# CPython and on Lua, and the results must agree. No timing is checked here.
add_test(NAME bench.quick COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/bench/run --quick --build ${CMAKE_BINARY_DIR})
set_tests_properties(bench.quick PROPERTIES TIMEOUT 900)
