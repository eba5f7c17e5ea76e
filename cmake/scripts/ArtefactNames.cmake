# Prints the names of a version's artefacts, a line each as key=name, for scripts/release.sh and
# the release tests (the names are declared in cmake/modules/ArtefactNames.cmake):
#
#   cmake -DVERSION=1.2.0 -P cmake/scripts/ArtefactNames.cmake

if (NOT DEFINED VERSION OR VERSION STREQUAL "")
    message (FATAL_ERROR "ArtefactNames.cmake: VERSION is not set")
endif()

include ("${CMAKE_CURRENT_LIST_DIR}/../modules/ArtefactNames.cmake")
vorn_release_names ("${VERSION}")

set (lines
    "release_stem=${vorn_release_stem}"
    "package=${vorn_package}"
    "release_base=${vorn_release_base}"
    "windows_installer=${vorn_windows_installer}"
    "windows_zip=${vorn_windows_zip_stem}.zip"
    "symbols=${vorn_symbols_stem}.tar.gz"
    "linux_deb_amd64=${vorn_linux_deb_amd64}"
    "linux_tarball_x86_64=${vorn_linux_tarball_stem_x86_64}.tar.gz"
    "linux_tar_top_x86_64=${vorn_linux_tarball_stem_x86_64}"
    "linux_deb_arm64=${vorn_linux_deb_arm64}"
    "linux_tarball_aarch64=${vorn_linux_tarball_stem_aarch64}.tar.gz"
    "linux_tar_top_aarch64=${vorn_linux_tarball_stem_aarch64}"
    "manual_html=${vorn_manual_name}.html"
    "manual_pdf=${vorn_manual_name}.pdf")
string (JOIN "\n" text ${lines})
execute_process (COMMAND "${CMAKE_COMMAND}" -E echo "${text}")
