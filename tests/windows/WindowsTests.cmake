# What only the Windows build tests, included by tests/CMakeLists.txt: the Windows module against
# the x86-64 Linux module (tests/module/CrossPlatform.cmake), and the module file as Windows reads
# it.

include ("${CMAKE_CURRENT_LIST_DIR}/../module/CrossPlatform.cmake")
vorn_add_cross_platform_tests (windows "Z:")

# The module file itself, read without running it.
find_program (VORN_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)
find_program (VORN_WRESTOOL wrestool REQUIRED)
foreach (check exports imports version_resource)
    add_test (NAME windows.module_file.${check}
        COMMAND "${VORN_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/check_module_file.py" "$<TARGET_FILE:VornTevranStereo_VST3>" -k ${check})
    set_tests_properties (windows.module_file.${check} PROPERTIES ENVIRONMENT "OBJDUMP=${VORN_OBJDUMP};WRESTOOL=${VORN_WRESTOOL}")
endforeach()
