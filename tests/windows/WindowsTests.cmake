# What only the Windows build tests, included by tests/CMakeLists.txt: the Windows module against
# the Linux module, and the module file as Windows reads it.
#
# The two shipped modules are built from the same sources: their audio must be the same bit for
# bit, and each must load the other's saved states to the same settings. The Linux side is the
# module tests of a Linux build of this checkout (VORN_LINUX_BUILD_DIR, by default build/, which
# scripts/test-windows.sh builds first): they write the Linux module's renders, states and
# parameter listings into a folder, the Windows module's cross-platform tests compare with them
# and leave the Windows module's own there, and the Linux module then loads those.

set (VORN_LINUX_BUILD_DIR "${PROJECT_SOURCE_DIR}/build" CACHE PATH
     "The Linux build (with tests) whose module and factory presets the Windows module is compared with")
set (linux_module_tests "${VORN_LINUX_BUILD_DIR}/tests/vorn_module_tests")
set (linux_presets "${VORN_LINUX_BUILD_DIR}/presets/vst3")
set (reference "${CMAKE_CURRENT_BINARY_DIR}/cross-platform")

add_test (NAME linux.reference COMMAND "${linux_module_tests}" --write-reference "${reference}")
set_tests_properties (linux.reference PROPERTIES FIXTURES_SETUP linux_reference)

# The Windows module's own tests, given the same factory presets as the Linux module's.
gtest_discover_tests (vorn_module_tests ${vorn_discovery} TEST_FILTER "-CrossPlatform*"
    EXTRA_ARGS --presets "Z:${linux_presets}")
gtest_discover_tests (vorn_module_tests ${vorn_discovery} TEST_FILTER "CrossPlatform*"
    EXTRA_ARGS --presets "Z:${linux_presets}" --reference "Z:${reference}"
    PROPERTIES FIXTURES_REQUIRED linux_reference FIXTURES_SETUP windows_states)

# The states the Windows module saved, back in the Linux module.
add_test (NAME linux.states_from_windows
    COMMAND "${linux_module_tests}" --reference "${reference}" --gtest_filter=CrossPlatform.StatesOfTheOtherModuleLoad*)
set_tests_properties (linux.states_from_windows PROPERTIES FIXTURES_REQUIRED windows_states)

# The module file itself, read without running it.
find_program (VORN_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)
find_program (VORN_WRESTOOL wrestool REQUIRED)
# Debian's Python, which scripts/install-dependencies.sh installs, before any other on the PATH.
find_program (VORN_PYTHON python3 HINTS /usr/bin REQUIRED)
foreach (check exports imports version_resource)
    add_test (NAME windows.module_file.${check}
        COMMAND "${VORN_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/check_module_file.py" "$<TARGET_FILE:VornTevranStereo_VST3>" -k ${check})
    set_tests_properties (windows.module_file.${check} PROPERTIES ENVIRONMENT "OBJDUMP=${VORN_OBJDUMP};WRESTOOL=${VORN_WRESTOOL}")
endforeach()
