# File-system program tests: each folder tests/vfs/<group> is one ctest test, run by
# tests/vfs/run_vfs_tests.py in throw-away copies of the folder.
file(GLOB OMBRIX_VFS_GROUPS CONFIGURE_DEPENDS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/vfs/*)
foreach(group ${OMBRIX_VFS_GROUPS})
  if(IS_DIRECTORY ${group})
    get_filename_component(name ${group} NAME)
    add_test(NAME vfs.${name} COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/vfs/run_vfs_tests.py
             $<TARGET_FILE:ombrix> $<TARGET_FILE:ksb-cross> ${group})
    set_tests_properties(vfs.${name} PROPERTIES TIMEOUT 300)
  endif()
endforeach()
