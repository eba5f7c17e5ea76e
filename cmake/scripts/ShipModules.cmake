# The modules as they ship, made from a release build's bundles (cmake -P, run by the target
# VornTevranStereo_Shipped of cmake/modules/Packaging.cmake):
#
#   cmake -D OBJCOPY=... -D STRIP=... -D HOW=--strip-unneeded|--strip-all -D SOURCE_DIR=...
#         -D SHIPPED_DIR=... -D SYMBOLS_DIR=... -D "BUNDLES=a.vst3;b.lv2" -D "MODULES=rel/path;..."
#         -D "SYMBOL_FILES=name.debug|..." [-D SIGN_SCRIPT=cmake/scripts/Sign.cmake] -P ShipModules.cmake
#
# Each bundle folder of SOURCE_DIR is copied into SHIPPED_DIR as it is; each module in it (MODULES,
# paths below SHIPPED_DIR) then loses its symbol table and debug information, which go to the file
# of SYMBOL_FILES at the same place in the list, in SYMBOLS_DIR, and the module names that file in
# its .gnu_debuglink, where a debugger finds it. (A DLL's exports live in its export table, not in
# symbols: --strip-all is what a PE file takes; --strip-unneeded would keep its symbol table
# whole.) With SIGN_SCRIPT (Windows modules), and when the environment names the vendor's
# Authenticode certificate, the modules are then signed with it (cmake/scripts/Sign.cmake), as they ship.
# (Lists are given with '|' between their items.)
#
# Folders come out 0755 and files 0644, whatever the builder's umask: what is installed from here
# is what users' machines get.

foreach (setting OBJCOPY STRIP HOW SOURCE_DIR SHIPPED_DIR SYMBOLS_DIR BUNDLES MODULES SYMBOL_FILES)
    if (NOT DEFINED ${setting})
        message (FATAL_ERROR "ShipModules.cmake: ${setting} is not set")
    endif()
endforeach()

function (run)
    execute_process (COMMAND ${ARGN} RESULT_VARIABLE status)
    if (NOT status EQUAL 0)
        list (JOIN ARGN " " command)
        message (FATAL_ERROR "ShipModules.cmake: ${command} failed (${status})")
    endif()
endfunction()

foreach (list BUNDLES MODULES SYMBOL_FILES)
    string (REPLACE "|" ";" ${list} "${${list}}")
endforeach()

set (sign OFF)
if (SIGN_SCRIPT AND DEFINED ENV{VORN_SIGN_PKCS12} AND NOT "$ENV{VORN_SIGN_PKCS12}" STREQUAL "")
    set (sign ON)
endif()

file (REMOVE_RECURSE "${SHIPPED_DIR}" "${SYMBOLS_DIR}")
file (MAKE_DIRECTORY "${SHIPPED_DIR}" "${SYMBOLS_DIR}")
foreach (bundle IN LISTS BUNDLES)
    file (COPY "${SOURCE_DIR}/${bundle}" DESTINATION "${SHIPPED_DIR}")
endforeach()

foreach (module symbols IN ZIP_LISTS MODULES SYMBOL_FILES)
    set (module "${SHIPPED_DIR}/${module}")
    run ("${OBJCOPY}" --only-keep-debug "${module}" "${SYMBOLS_DIR}/${symbols}")
    run ("${STRIP}" "${HOW}" --remove-section=.comment "${module}")
    execute_process (COMMAND "${OBJCOPY}" "--add-gnu-debuglink=${symbols}" "${module}"
                     WORKING_DIRECTORY "${SYMBOLS_DIR}" RESULT_VARIABLE status)
    if (NOT status EQUAL 0)
        message (FATAL_ERROR "ShipModules.cmake: cannot add the debug link to ${module}")
    endif()
    if (sign)
        run ("${CMAKE_COMMAND}" -D KIND=authenticode "-DFILE=${module}" -P "${SIGN_SCRIPT}")
    endif()
endforeach()

foreach (root "${SHIPPED_DIR}" "${SYMBOLS_DIR}")
    file (GLOB_RECURSE files LIST_DIRECTORIES true "${root}/*")
    foreach (path IN LISTS files)
        if (IS_DIRECTORY "${path}")
            file (CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        else()
            file (CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
        endif()
    endforeach()
endforeach()
