# The PNG renderer of `ombrix run --render-png` (board/render_png.cpp) writes
# with libpng; only the board program links it. Deferred so that the board
# target (cmake/board.cmake, included after this fragment) exists by then.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL target_link_libraries ombrix PRIVATE png z m)
