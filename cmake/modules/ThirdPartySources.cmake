# Code the project does not own is compiled into its targets: JUCE's modules (lilv and the VST3 SDK
# among them, compiled through JUCE's own unity files), JUCE's VST3 wrapper and juce_core as the build patches them,
# and the VST3 SDK's sources that the module host compiles. Their warnings are not ours to fix, and
# under GCC 12 JUCE gives dozens, which would bury a warning of ours in every build's output.
# So these sources are compiled without warnings (-w), as a project treats code it only uses,
# while our own sources keep every warning and -Werror.
#
# vorn_silence_third_party_sources(): marks those sources in every directory of the build (source
# file properties belong to the directory whose targets compile them); called at the end of the
# top-level CMakeLists.txt, once every target exists.

function (vorn_silence_third_party_sources)
    set (directories "${CMAKE_SOURCE_DIR}")
    set (index 0)
    list (LENGTH directories count)
    while (index LESS count)
        list (GET directories ${index} directory)
        get_property (below DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
        list (APPEND directories ${below})
        list (LENGTH directories count)
        math (EXPR index "${index} + 1")
    endwhile()

    file (GLOB juce_module_sources "${JUCE_MODULES_DIR}/*/*.cpp" "${JUCE_MODULES_DIR}/*/*.c")
    file (GLOB_RECURSE vst3_sdk_sources "${VORN_VST3_SDK_DIR}/*.cpp")
    set (patched_wrapper_sources "${VORN_PATCHED_JUCE_SOURCES}")
    list (FILTER patched_wrapper_sources INCLUDE REGEX "/juce-vst3-wrapper/")

    set_property (SOURCE ${juce_module_sources} ${vst3_sdk_sources} ${VORN_PATCHED_JUCE_SOURCES}
        DIRECTORY ${directories}
        APPEND PROPERTY COMPILE_OPTIONS -w)

    # With link-time optimisation a compile only hands on the program, and the warnings of the
    # later passes come at the link, where no per-source option reaches. One third-party source
    # warns there: JUCE's VST3 client, which compiles the VST3 SDK 3.7.2's fstring.cpp
    # (-Wstringop-overflow in a memcpy). It is compiled whole, without link-time optimisation, so
    # that its warnings stay with its own compile.
    if (CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set_property (SOURCE ${patched_wrapper_sources} DIRECTORY ${directories} APPEND PROPERTY COMPILE_OPTIONS -fno-lto)
    endif()
endfunction()
