# The PNG renderer of `ombrix run --render-png` (board/render_png.cpp) writes
# with libpng; only the board program links it. Deferred so that the board
# target (cmake/board.cmake, included after this fragment) exists by then.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL target_link_libraries ombrix PRIVATE png z m)

# Rendered scenes of displayio, vectorio, bitmaptools and bitmapfilter, each
# compared pixel by pixel with a reference the test builds with PIL.
add_test(NAME display.scenes COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/display/run_scenes.py
         $<TARGET_FILE:ombrix>)
set_tests_properties(display.scenes PROPERTIES TIMEOUT 300)
