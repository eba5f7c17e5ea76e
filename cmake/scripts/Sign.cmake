# Signs what the release ships with the vendor's keys, when the environment names them (cmake -P):
#
#   cmake -D KIND=authenticode -D FILE=program -P cmake/scripts/Sign.cmake
#   cmake -D KIND=authenticode -P cmake/scripts/Sign.cmake -- program          (as makensis calls it)
#       Authenticode (SHA-256) of a Windows program or module, in place, with Debian's
#       osslsigncode: the Windows module before it is packed, the uninstaller and the installer as
#       makensis writes them.
#   cmake -D KIND=openpgp -D FILE=SHA256SUMS -P cmake/scripts/Sign.cmake
#       FILE.asc beside FILE: the detached, ASCII-armoured OpenPGP signature, with gpg.
#   cmake -D KIND=check -P cmake/scripts/Sign.cmake
#       checks the keys the environment names, before anything is built, so that a wrong name
#       fails at once; prints which signatures the release will carry.
#
# The environment (the vendor's; never stored in the repository, the build folders or dist/):
#   VORN_SIGN_PKCS12          the PKCS#12 file with the code-signing certificate, its chain and
#                             its key
#   VORN_SIGN_PASSWORD_FILE   a file holding its password, read by osslsigncode itself, so that
#                             the password never appears on a command line
#   VORN_SIGN_TIMESTAMP_URL   optional: an RFC 3161 time-stamp server, contacted only when set
#   VORN_GPG_KEY              the OpenPGP key (ID or fingerprint in gpg's keyring, or GNUPGHOME's)
#   VORN_GPG_PASSPHRASE_FILE  optional: a file holding its passphrase (otherwise gpg's agent asks)
#
# A signature is written beside the file first and takes its place only when it is complete: a
# failure (an unreadable key, a wrong password) stops the release and leaves no half-signed file.

if (NOT KIND MATCHES "^(authenticode|openpgp|check)$")
    message (FATAL_ERROR "Sign.cmake: KIND must be authenticode, openpgp or check")
endif()

include ("${CMAKE_CURRENT_LIST_DIR}/../modules/ArtefactNames.cmake")

set (pkcs12 "$ENV{VORN_SIGN_PKCS12}")
set (password "$ENV{VORN_SIGN_PASSWORD_FILE}")
set (gpg_key "$ENV{VORN_GPG_KEY}")
set (passphrase "$ENV{VORN_GPG_PASSPHRASE_FILE}")

function (fail message)
    message (FATAL_ERROR "Sign.cmake: ${message}")
endfunction()

if (KIND STREQUAL "check")
    if (pkcs12)
        if (NOT EXISTS "${pkcs12}" OR IS_DIRECTORY "${pkcs12}")
            fail ("VORN_SIGN_PKCS12 names no readable file")
        endif()
        if (NOT password OR NOT EXISTS "${password}" OR IS_DIRECTORY "${password}")
            fail ("VORN_SIGN_PKCS12 is set, but VORN_SIGN_PASSWORD_FILE names no readable password file")
        endif()
        message ("signing (Authenticode): the Windows module, its uninstaller and the installer")
    endif()
    if (gpg_key)
        execute_process (COMMAND gpg --batch --list-secret-keys -- "${gpg_key}" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
        if (NOT status EQUAL 0)
            fail ("VORN_GPG_KEY names no secret key in gpg's keyring")
        endif()
        if (passphrase AND (NOT EXISTS "${passphrase}" OR IS_DIRECTORY "${passphrase}"))
            fail ("VORN_GPG_PASSPHRASE_FILE names no readable file")
        endif()
        message ("signing (OpenPGP): SHA256SUMS")
    endif()
    return()
endif()

# NSIS gives the file to sign as the last word of the command (after "--").
if (NOT DEFINED FILE AND CMAKE_ARGC GREATER 0)
    math (EXPR last "${CMAKE_ARGC} - 1")
    set (FILE "${CMAKE_ARGV${last}}")
endif()

if (NOT FILE OR NOT EXISTS "${FILE}")
    fail ("FILE names no file to sign")
endif()
get_filename_component (name "${FILE}" NAME)

if (KIND STREQUAL "authenticode")
    if (NOT pkcs12 OR NOT password)
        fail ("VORN_SIGN_PKCS12 and VORN_SIGN_PASSWORD_FILE name no certificate to sign ${name} with")
    endif()
    set (timestamp "")
    if (DEFINED ENV{VORN_SIGN_TIMESTAMP_URL} AND NOT "$ENV{VORN_SIGN_TIMESTAMP_URL}" STREQUAL "")
        set (timestamp -ts "$ENV{VORN_SIGN_TIMESTAMP_URL}")
    endif()
    set (signed "${FILE}.signed")
    file (REMOVE "${signed}")
    execute_process (
        COMMAND osslsigncode sign -pkcs12 "${pkcs12}" -readpass "${password}" -h sha256 -n "${vorn_product}" ${timestamp}
                -in "${FILE}" -out "${signed}"
        RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
    if (NOT status EQUAL 0)
        file (REMOVE "${signed}")
        fail ("osslsigncode could not sign ${name}:\n${errors}")
    endif()
    file (RENAME "${signed}" "${FILE}")
    message ("signed (Authenticode, SHA-256): ${name}")
else()
    if (NOT gpg_key)
        fail ("VORN_GPG_KEY names no OpenPGP key to sign ${name} with")
    endif()
    set (loopback "")
    if (passphrase)
        set (loopback --pinentry-mode loopback --passphrase-file "${passphrase}")
    endif()
    set (partial "${FILE}.asc.partial")
    file (REMOVE "${partial}")
    execute_process (
        COMMAND gpg --batch --yes --quiet ${loopback} --local-user "${gpg_key}" --armor --detach-sign --output "${partial}" "${FILE}"
        RESULT_VARIABLE status)
    if (NOT status EQUAL 0)
        file (REMOVE "${partial}")
        fail ("gpg could not sign ${name}")
    endif()
    file (RENAME "${partial}" "${FILE}.asc")
    message ("signed (OpenPGP): ${name}.asc")
endif()
