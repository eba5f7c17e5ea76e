# The cross-platform tests of a cross-built module (Windows, or Linux on arm64), included by
# tests/CMakeLists.txt: this module against the x86-64 Linux module.
#
# The shipped modules are built from the same sources: their audio must be the same bit for bit,
# and each must load the other's saved states to the same settings. The Linux side is the module
# tests of an x86-64 Linux build of this checkout (VORN_LINUX_BUILD_DIR, by default build/, which
# the scripts build first; CMakeLists.txt declares it): they write the Linux module's renders, states and parameter listings
# into a folder, this module's cross-platform tests compare with them and leave this module's own
# there, and the Linux module then loads those.
#
# vorn_add_cross_platform_tests (PLATFORM HOST_ROOT): PLATFORM is this module's name in the folder
# (as ModuleTestSupport.h gives it), HOST_ROOT what this platform's programs put in front of the
# build machine's paths (Wine's drive Z:, or nothing).

function (vorn_add_cross_platform_tests platform host_root)
    set (linux_module_tests "${VORN_LINUX_BUILD_DIR}/tests/vorn_module_tests")
    set (linux_presets "${VORN_LINUX_BUILD_DIR}/presets/vst3")
    set (reference "${CMAKE_CURRENT_BINARY_DIR}/cross-platform")
    string (REGEX REPLACE "^linux-" "" short_name "${platform}")

    add_test (NAME linux.reference COMMAND "${linux_module_tests}" --write-reference "${reference}")
    set_tests_properties (linux.reference PROPERTIES FIXTURES_SETUP linux_reference)

    # This module's own tests, given the same factory presets as the Linux module's.
    gtest_discover_tests (vorn_module_tests ${vorn_discovery} TEST_FILTER "-CrossPlatform*"
        EXTRA_ARGS --presets "${host_root}${linux_presets}")
    gtest_discover_tests (vorn_module_tests ${vorn_discovery} TEST_FILTER "CrossPlatform*"
        EXTRA_ARGS --presets "${host_root}${linux_presets}" --reference "${host_root}${reference}"
        PROPERTIES FIXTURES_REQUIRED linux_reference FIXTURES_SETUP ${short_name}_states)

    # The states this module saved, back in the Linux module.
    add_test (NAME linux.states_from_${short_name}
        COMMAND "${linux_module_tests}" --reference "${reference}" --other ${platform}
                --gtest_filter=CrossPlatform.StatesOfTheOtherModuleLoad*)
    set_tests_properties (linux.states_from_${short_name} PROPERTIES FIXTURES_REQUIRED ${short_name}_states)
endfunction()
