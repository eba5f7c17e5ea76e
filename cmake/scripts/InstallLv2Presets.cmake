# Puts the factory presets into the LV2 bundle: the preset descriptions into BUNDLE/presets/, and
# their entries at the end of the bundle's manifest.ttl, beside the "Default" program that JUCE
# lists there. JUCE writes manifest.ttl afresh whenever the LV2 plug-in is linked; an earlier
# copy of our entries is replaced, so that running this again changes nothing.
#
#   cmake -DBUNDLE=.../VORN\ Tevran\ Stereo.lv2 -DPRESETS=.../presets/lv2 -P cmake/scripts/InstallLv2Presets.cmake

foreach (setting BUNDLE PRESETS)
    if (NOT ${setting})
        message (FATAL_ERROR "InstallLv2Presets.cmake: ${setting} is not set")
    endif()
endforeach()

set (manifest "${BUNDLE}/manifest.ttl")
if (NOT EXISTS "${manifest}" OR NOT EXISTS "${PRESETS}/manifest.ttl")
    message (FATAL_ERROR "InstallLv2Presets.cmake: no manifest.ttl in ${BUNDLE} or in ${PRESETS}")
endif()

set (marker "# The factory presets (written by the build from source/parameters/FactoryPresets.h).")

file (READ "${manifest}" text)
string (FIND "${text}" "${marker}" at)
if (at GREATER_EQUAL 0)
    string (SUBSTRING "${text}" 0 ${at} text)
endif()
string (REGEX REPLACE "\n+$" "\n" text "${text}")
file (READ "${PRESETS}/manifest.ttl" entries)
file (WRITE "${manifest}" "${text}\n${marker}\n${entries}")

file (REMOVE_RECURSE "${BUNDLE}/presets")
file (GLOB descriptions "${PRESETS}/*.ttl")
list (FILTER descriptions EXCLUDE REGEX "/manifest\\.ttl$")
file (COPY ${descriptions} DESTINATION "${BUNDLE}/presets")
