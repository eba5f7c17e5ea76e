# Fetches a Debian source package and unpacks it, through an apt configuration of its own: the
# machine's own apt configuration, its source lists and state stay as they are (cmake -P, the
# download step of cmake/modules/WindowsImageLibraries.cmake).
#
#   cmake -DPACKAGE=libpng1.6 -DSOURCES=folder -DDESTINATION=folder -P cmake/scripts/DebianSource.cmake
#
# SOURCES keeps the private apt configuration (source entries for the archive and suites the
# machine's own binary entries name, with their index files) and the unpacked packages, shared by
# the build folders; a version unpacked there before serves again. Otherwise the newest version
# the source entries list comes first, and when its files cannot be fetched (a mirror that lags
# behind the security archive) the next older one. DESTINATION receives a copy of the unpacked
# tree. apt checks what it fetches against the machine's Debian archive keys, as for any package.

foreach (setting PACKAGE SOURCES DESTINATION)
    if (NOT DEFINED ${setting})
        message (FATAL_ERROR "DebianSource.cmake: ${setting} is not set")
    endif()
endforeach()

set (apt "${SOURCES}/apt")
file (MAKE_DIRECTORY "${SOURCES}")
# One fetch at a time: the build fetches the packages side by side, and apt's own locks are off
# for a configuration of our own.
file (LOCK "${SOURCES}/.lock" GUARD PROCESS TIMEOUT 1800)
file (MAKE_DIRECTORY "${apt}/etc/sources.list.d" "${apt}/etc/preferences.d" "${apt}/state/lists/partial" "${apt}/cache/archives/partial")
set (apt_options
    -o "Dir::Etc::SourceList=${apt}/etc/sources.list" -o "Dir::Etc::SourceParts=${apt}/etc/sources.list.d"
    -o "Dir::Etc::PreferencesParts=${apt}/etc/preferences.d" -o "Dir::State=${apt}/state" -o "Dir::Cache=${apt}/cache"
    -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")

# Source entries beside the binary ones this machine uses, for the same archive and suites.
if (NOT EXISTS "${apt}/etc/sources.list")
    set (list "")
    file (GLOB deb822 "/etc/apt/sources.list.d/*.sources")
    foreach (sources IN LISTS deb822)
        file (READ "${sources}" text)
        string (REGEX REPLACE "(^|\n)Types:[^\n]*" "\\1Types: deb-src" text "${text}")
        get_filename_component (name "${sources}" NAME)
        file (WRITE "${apt}/etc/sources.list.d/${name}" "${text}")
    endforeach()
    if (EXISTS "/etc/apt/sources.list")
        file (STRINGS "/etc/apt/sources.list" lines REGEX "^deb ")
        foreach (line IN LISTS lines)
            string (REGEX REPLACE "^deb " "deb-src " line "${line}")
            string (APPEND list "${line}\n")
        endforeach()
    endif()
    file (WRITE "${apt}/etc/sources.list" "${list}")
endif()

function (apt)
    execute_process (COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set (apt_status ${status} PARENT_SCOPE)
    set (apt_output "${output}" PARENT_SCOPE)
endfunction()

if (NOT EXISTS "${apt}/state/updated")
    apt (apt-get ${apt_options} update)
    if (NOT apt_status EQUAL 0)
        message (FATAL_ERROR "DebianSource.cmake: apt-get update of the source entries failed:\n${apt_output}")
    endif()
    file (TOUCH "${apt}/state/updated")
endif()

apt (apt-cache ${apt_options} showsrc "${PACKAGE}")
string (REGEX MATCHALL "\nVersion: [^\n]+" versions "\n${apt_output}")
list (TRANSFORM versions REPLACE "\nVersion: " "")
list (REMOVE_DUPLICATES versions)
if (NOT versions)
    message (FATAL_ERROR "DebianSource.cmake: the source entries list no ${PACKAGE}")
endif()
# Newest first (dpkg's own comparison).
set (ordered "")
foreach (version IN LISTS versions)
    set (placed FALSE)
    set (index 0)
    foreach (other IN LISTS ordered)
        execute_process (COMMAND dpkg --compare-versions "${version}" gt "${other}" RESULT_VARIABLE newer)
        if (newer EQUAL 0)
            list (INSERT ordered ${index} "${version}")
            set (placed TRUE)
            break()
        endif()
        math (EXPR index "${index} + 1")
    endforeach()
    if (NOT placed)
        list (APPEND ordered "${version}")
    endif()
endforeach()

set (unpacked "")
foreach (version IN LISTS ordered)
    string (REGEX REPLACE "^[0-9]+:" "" plain "${version}")
    if (EXISTS "${SOURCES}/${PACKAGE}-${plain}/.unpacked")
        set (unpacked "${SOURCES}/${PACKAGE}-${plain}")
        break()
    endif()
endforeach()

if (NOT unpacked)
    foreach (version IN LISTS ordered)
        string (REGEX REPLACE "^[0-9]+:" "" plain "${version}")
        set (download "${SOURCES}/download-${PACKAGE}")
        file (REMOVE_RECURSE "${download}")
        file (MAKE_DIRECTORY "${download}")
        execute_process (COMMAND apt-get ${apt_options} source -qq "${PACKAGE}=${version}" WORKING_DIRECTORY "${download}"
                         RESULT_VARIABLE status)
        if (status EQUAL 0)
            file (GLOB folders LIST_DIRECTORIES true "${download}/*")
            foreach (folder IN LISTS folders)
                if (IS_DIRECTORY "${folder}")
                    file (REMOVE_RECURSE "${SOURCES}/${PACKAGE}-${plain}")
                    file (RENAME "${folder}" "${SOURCES}/${PACKAGE}-${plain}")
                    file (TOUCH "${SOURCES}/${PACKAGE}-${plain}/.unpacked")
                    set (unpacked "${SOURCES}/${PACKAGE}-${plain}")
                    break()
                endif()
            endforeach()
            file (REMOVE_RECURSE "${download}")
            break()
        endif()
        message (STATUS "${PACKAGE} ${version}: source not available, trying an older version")
    endforeach()
endif()
if (NOT unpacked)
    message (FATAL_ERROR "DebianSource.cmake: cannot fetch the source package ${PACKAGE}")
endif()

message (STATUS "${PACKAGE}: ${unpacked}")
file (REMOVE_RECURSE "${DESTINATION}")
get_filename_component (parent "${DESTINATION}" DIRECTORY)
file (MAKE_DIRECTORY "${parent}")
file (COPY "${unpacked}/" DESTINATION "${DESTINATION}")
