# The VST3 bundle's Contents/Resources/moduleinfo.json, written from the built module itself by
# vorn_module_info (tools/moduleinfo/ModuleInfo.cpp) through the module host. Every platform's
# build makes it for its own module, after every link of it; where the module is not the build
# machine's, the program runs under the build's emulator (Wine or QEMU), as the tests do. The
# shipped bundle gets it again with the editor's snapshots (cmake/modules/Packaging.cmake).
# Included by the top-level CMakeLists.txt.

add_executable (vorn_module_info EXCLUDE_FROM_ALL tools/moduleinfo/ModuleInfo.cpp)
target_compile_options (vorn_module_info PRIVATE -Wall -Wextra -Werror)
target_link_libraries (vorn_module_info PRIVATE vorn_module_host)
if (WIN32)
    # Wine runs it without the compiler's runtime DLLs beside it.
    target_link_options (vorn_module_info PRIVATE -static -static-libgcc -static-libstdc++)
endif()

# The module's name in the file: the bundle's, without ".vst3", the product name the plug-in
# was declared with.
get_target_property (VORN_MODULE_NAME VornTevranStereo JUCE_PRODUCT_NAME)

# The file says where the module was loaded: under the emulator that runs the build's programs
# where the module is not this machine's.
set (VORN_MODULE_INFO vorn_module_info)
if (CMAKE_CROSSCOMPILING_EMULATOR)
    if (WIN32)
        list (APPEND VORN_MODULE_INFO --under Wine)
    else()
        list (APPEND VORN_MODULE_INFO --under QEMU)
    endif()
endif()

add_custom_command (TARGET VornTevranStereo_VST3 POST_BUILD
    COMMAND ${VORN_MODULE_INFO} "$<TARGET_FILE:VornTevranStereo_VST3>" "${VORN_MODULE_NAME}" "${PROJECT_VERSION}"
            "${VORN_VST3_BUNDLE}/Contents/Resources"
    COMMENT "Writing the bundle's moduleinfo.json from the module"
    VERBATIM)
add_dependencies (VornTevranStereo_VST3 vorn_module_info)
