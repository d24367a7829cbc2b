# While the FAT library's sources are not in the tree, the firmware links a stand-in
# whose calls all answer "not mounted", so everything that uses FAT volumes builds.
file(GLOB OXFAT_LIB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/lib/oxfat/*.cpp ${CMAKE_SOURCE_DIR}/lib/oxfat/*.c)
if(NOT OXFAT_LIB_SOURCES)
  configure_file(${CMAKE_SOURCE_DIR}/extmod/oxfat_absent.cpp.in ${GENHDR_DIR}/oxfat_absent.cpp COPYONLY)
  target_sources(ombrix_core PRIVATE ${GENHDR_DIR}/oxfat_absent.cpp)
endif()
