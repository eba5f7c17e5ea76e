# The module checker, from the same sources for Linux (the reference side) and for Windows.
function (vorn_add_module_checks target vst3_sdk_dir)
    set (sources_dir "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
    add_executable (${target}
        "${sources_dir}/ModuleChecks.cpp"
        "${sources_dir}/../../tools/modulehost/ModuleHost.cpp"
        "${vst3_sdk_dir}/pluginterfaces/base/funknown.cpp"
        "${vst3_sdk_dir}/pluginterfaces/base/coreiids.cpp"
        "${vst3_sdk_dir}/public.sdk/source/vst/vstinitiids.cpp"
        "${vst3_sdk_dir}/public.sdk/source/common/memorystream.cpp"
        "${vst3_sdk_dir}/public.sdk/source/vst/vstpresetfile.cpp")
    # The SDK's PresetFile reads a .vstpreset as hosts read it; it needs the SDK's base library.
    file (GLOB sdk_base_sources "${vst3_sdk_dir}/base/source/*.cpp" "${vst3_sdk_dir}/base/thread/source/*.cpp")
    target_sources (${target} PRIVATE ${sdk_base_sources})
    find_package (Threads REQUIRED)
    target_link_libraries (${target} PRIVATE Threads::Threads)
    # The SDK's headers are someone else's: no warnings asked of them.
    target_include_directories (${target} SYSTEM PRIVATE "${vst3_sdk_dir}")
    target_include_directories (${target} PRIVATE "${sources_dir}/../../tools/modulehost")
    target_compile_features (${target} PRIVATE cxx_std_17)
    # Our own files build without warnings; the SDK's get none asked of them.
    set_source_files_properties ("${sources_dir}/ModuleChecks.cpp" "${sources_dir}/../../tools/modulehost/ModuleHost.cpp"
        TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra;-Werror")
    set_source_files_properties ("${vst3_sdk_dir}/pluginterfaces/base/funknown.cpp" "${vst3_sdk_dir}/pluginterfaces/base/coreiids.cpp"
        "${vst3_sdk_dir}/public.sdk/source/vst/vstinitiids.cpp" "${vst3_sdk_dir}/public.sdk/source/common/memorystream.cpp"
        "${vst3_sdk_dir}/public.sdk/source/vst/vstpresetfile.cpp" ${sdk_base_sources}
        TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "-w")
endfunction()
