# Differential test against CPython: a bounded fixed-seed run of tests/diff
# that fails on any difference its table of documented differences does not
# explain. Long runs are by hand (tests/diff/README.md).
add_test(NAME diff.cpython COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/diff/difftest.py
         --ombrix $<TARGET_FILE:ombrix> --seed 1 --count 30000 --jobs 2)
set_tests_properties(diff.cpython PROPERTIES TIMEOUT 300)
