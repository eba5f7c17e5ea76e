# The product's names and those of what a release ships, declared once. The plug-in target takes
# the product's and the vendor's name from here, Packaging.cmake and Manual.cmake name the files
# they make with them; scripts/release.sh and the release tests read them through
# cmake/scripts/ArtefactNames.cmake, which prints them for a version.

include_guard (GLOBAL)

set (vorn_product "VORN Tevran Stereo")
set (vorn_vendor "VORN Audio Lab")
set (vorn_package "vorn-tevran-stereo")
set (vorn_release_stem "VORN-Tevran-Stereo")

# The user's manual: this name with .html and with .pdf.
set (vorn_manual_name "${vorn_release_stem}-Manual")

# The artefacts of a version: sets vorn_release_base and the file names (the archives' names
# without the extension their CPack generator gives them, the stems).
function (vorn_release_names version)
    set (base "${vorn_release_stem}-${version}")
    set (vorn_release_base "${base}" PARENT_SCOPE)
    set (vorn_windows_installer "${base}-windows-x64-setup.exe" PARENT_SCOPE)
    set (vorn_windows_zip_stem "${base}-windows-x64" PARENT_SCOPE)
    set (vorn_symbols_stem "${base}-symbols" PARENT_SCOPE)
    foreach (processor x86_64 aarch64)
        set (vorn_linux_tarball_stem_${processor} "${base}-linux-${processor}" PARENT_SCOPE)
    endforeach()
    foreach (deb_arch amd64 arm64)
        set (vorn_linux_deb_${deb_arch} "${vorn_package}_${version}_${deb_arch}.deb" PARENT_SCOPE)
    endforeach()
endfunction()
