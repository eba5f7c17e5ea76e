# Adds PRODUCTVERSION to the version resource that juceaide writes, which gives only FILEVERSION:
# without it the fixed product version reads 0.0.0.0. Usage: cmake -D RC_FILE=... -P this file.

file (READ "${RC_FILE}" rc)
string (REGEX MATCH "FILEVERSION +([0-9,]+)" line "${rc}")
if (NOT line)
    message (FATAL_ERROR "${RC_FILE} has no FILEVERSION")
endif()
set (version "${CMAKE_MATCH_1}")
if (NOT rc MATCHES "PRODUCTVERSION")
    string (REPLACE "${line}" "${line}\nPRODUCTVERSION  ${version}" rc "${rc}")
    file (WRITE "${RC_FILE}" "${rc}")
endif()
