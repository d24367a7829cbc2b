# Interoperation of the data-format modules with CPython's modules and python3-msgpack.
add_test(NAME interop.dataformats COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/interop/test_dataformats.py $<TARGET_FILE:ombrix>)
set_tests_properties(interop.dataformats PROPERTIES TIMEOUT 300)
