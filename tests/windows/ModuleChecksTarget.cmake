# The module checker, from the same sources for Linux (the reference side) and for Windows.
function (vorn_add_module_checks target vst3_sdk_dir)
    set (sources_dir "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
    add_executable (${target}
        "${sources_dir}/ModuleChecks.cpp"
        "${sources_dir}/ModuleHost.cpp"
        "${vst3_sdk_dir}/pluginterfaces/base/funknown.cpp"
        "${vst3_sdk_dir}/pluginterfaces/base/coreiids.cpp"
        "${vst3_sdk_dir}/public.sdk/source/vst/vstinitiids.cpp"
        "${vst3_sdk_dir}/public.sdk/source/common/memorystream.cpp")
    target_include_directories (${target} PRIVATE "${vst3_sdk_dir}")
    target_compile_features (${target} PRIVATE cxx_std_17)
    # Our own files build without warnings; the SDK's get none asked of them.
    set_source_files_properties ("${sources_dir}/ModuleChecks.cpp" "${sources_dir}/ModuleHost.cpp"
        TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra;-Werror")
endfunction()
