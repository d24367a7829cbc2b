# Python program tests: each folder tests/py/<group> holding NAME.py programs with
# NAME.py.exp beside them is one ctest test, run by tests/py/run_py_tests.py.
file(GLOB OMBRIX_PY_GROUPS CONFIGURE_DEPENDS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/py/*)
foreach(group ${OMBRIX_PY_GROUPS})
  if(IS_DIRECTORY ${group})
    file(GLOB programs CONFIGURE_DEPENDS ${group}/*.py)
    if(programs)
      get_filename_component(name ${group} NAME)
      add_test(NAME py.${name} COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/py/run_py_tests.py
               $<TARGET_FILE:ombrix> ${group})
      set_tests_properties(py.${name} PROPERTIES TIMEOUT 600)
    endif()
  endif()
endforeach()
