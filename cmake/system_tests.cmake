# System tests: every tests/system/test_*.py boots build/ombrix on fresh flash images
# and checks the console byte for byte (Python 3 with pexpect).
file(GLOB OMBRIX_SYSTEM_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/system/test_*.py)
foreach(script ${OMBRIX_SYSTEM_TESTS})
  get_filename_component(name ${script} NAME_WE)
  add_test(NAME system.${name} COMMAND /usr/bin/python3 ${script} $<TARGET_FILE:ombrix>
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/system)
  set_tests_properties(system.${name} PROPERTIES TIMEOUT 120)
endforeach()
