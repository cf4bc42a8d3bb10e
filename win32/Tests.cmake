# The Win32 build's tests, part of the Linux build's CTest run (the Win32 build is a
# separate CMake project with its own compilers, win32/CMakeLists.txt):
# - win32_build: win32/build.sh builds the modules into build/win32;
# - win32_modules: both item builds export ordinal 240 (and no name), carry the
#   CEUX/HI_RES_AWARE resource, and Options.exe carries menus 500 and 501;
# - win32_side_by_side: the same scenes on todayhost and under Wine (win32/sidebyside.py).
# The sanitizer build leaves them out: nothing of the Win32 side is built with sanitizers.
set(KB_WIN32_BUILD ${CMAKE_BINARY_DIR}/win32)
add_test(NAME win32_build COMMAND ${CMAKE_CURRENT_LIST_DIR}/build.sh ${KB_WIN32_BUILD})
set_tests_properties(win32_build PROPERTIES FIXTURES_SETUP win32 TIMEOUT 900)
add_test(NAME win32_modules COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_modules.sh ${KB_WIN32_BUILD})
set_tests_properties(win32_modules PROPERTIES FIXTURES_REQUIRED win32)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME win32_side_by_side
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/sidebyside.py
                 --todayhost $<TARGET_FILE:todayhost> --win32 ${KB_WIN32_BUILD})
set_tests_properties(win32_side_by_side PROPERTIES FIXTURES_REQUIRED win32 TIMEOUT 1500)
# - win32_text_probe: the item's fonts (the system font's description at 4s x 8s and
#   5s x 12s, s = 1 and 2, and the system font) measured and drawn on the layer and under
#   Wine with the same face file: extents, DT_CALCRECT and the drawn pixels equal.
add_test(NAME win32_text_probe
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/platform/gdi/textprobe/compare.py
                 --layer $<TARGET_FILE:TextProbe> --win32 ${KB_WIN32_BUILD}/TextProbe.exe)
set_tests_properties(win32_text_probe PROPERTIES FIXTURES_REQUIRED win32 TIMEOUT 600)
