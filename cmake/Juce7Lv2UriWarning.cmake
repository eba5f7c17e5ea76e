# JUCE 7.0.5's CMake warns, while it sets up the LV2 target, about every LV2 URI that does not
# start with http:// or https://. The plug-in's URI is a URN (urn:vorn-audio-lab:tevran-stereo),
# which LV2 allows and which saved LV2 projects name, so it stays; the warning would only be noise
# in every JUCE 7 build's output. JUCE 8 no longer warns.
#
# Included, this file replaces CMake's message() for the rest of the configure with one that drops
# exactly that warning and passes every other message on unchanged (each argument as it was given,
# semicolons included).
function (message)
    if (ARGC GREATER 1 AND ARGV0 STREQUAL "WARNING"
            AND ARGV1 MATCHES "^LV2URI should be well-formed with an 'http' prefix")
        return()
    endif()
    set (vorn_message_call "_message(")
    if (ARGC GREATER 0)
        math (EXPR vorn_last "${ARGC} - 1")
        foreach (vorn_index RANGE ${vorn_last})
            string (APPEND vorn_message_call " [=====[${ARGV${vorn_index}}]=====]")
        endforeach()
    endif()
    cmake_language (EVAL CODE "${vorn_message_call})")
endfunction()
