# JUCE's VST3 wrapper (7.0.5 and 8.0.12 alike) trusts the "JUCEPrivateData" trailer it keeps
# behind a saved state, and fuzzing the module's setState found two ways for a damaged or hostile
# project file to take the host down on load:
# - a trailer that claims more bytes than the state holds makes the wrapper read from far before
#   the start of the state, and hand the plug-in a length that wrapped around;
# - the private data goes to ValueTree's binary reader, which trusts the counts of properties and
#   children written in the data itself: a count of two thousand million keeps the host busy for
#   a minute, or asks for gigabytes.
# Until JUCE checks these itself, the VST3 module is built from a copy of the wrapper with two
# checks added. A trailer that claims too much makes the state refused, like every other
# unreadable one, and the instance keeps its settings. Private data that is not one of the two
# trees the wrapper writes (its bypass on or off) is ignored.
#
# The copy is made at configure time from the JUCE tree in use. If the wrapper's text has moved on
# so that the check cannot be placed, configuring stops: the fix must never quietly disappear.

function (vorn_use_patched_vst3_wrapper)
    set (client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set (generated_dir "${CMAKE_BINARY_DIR}/juce-vst3-wrapper")
    set (client_source "${client_dir}/juce_audio_plugin_client_VST3.cpp")

    if (EXISTS "${client_dir}/VST3/juce_VST3_Wrapper.cpp")
        # JUCE 7: the client file includes the wrapper, which includes "../utility/..." headers;
        # those resolve through the wrapper's own folder on the include path.
        set (wrapper_source "${client_dir}/VST3/juce_VST3_Wrapper.cpp")
        set (patched_wrapper "${generated_dir}/juce_VST3_Wrapper.cpp")
        file (READ "${client_source}" client_text)
        string (REPLACE "#include \"VST3/juce_VST3_Wrapper.cpp\"" "#include \"${patched_wrapper}\"" patched_client "${client_text}")
        if (patched_client STREQUAL client_text)
            message (FATAL_ERROR "The VST3 client of the JUCE tree at ${JUCE_MODULES_DIR} no longer includes its wrapper as expected")
        endif()
        set (extra_include_dir "${client_dir}/VST3")
    else()
        # JUCE 8: the wrapper is the client file itself, with module-relative includes.
        set (wrapper_source "${client_source}")
        set (patched_wrapper "${generated_dir}/juce_audio_plugin_client_VST3.cpp")
        set (extra_include_dir "")
    endif()

    file (READ "${wrapper_source}" wrapper_text)
    set (unchecked "                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);")
    set (checked "                // VORN Tevran Stereo: a trailer that claims more private data than the state holds
                // is damage; the state is refused rather than read beyond its ends.
                if (size < jucePrivDataIdentifierSize + 2 * sizeof (uint64)
                    || privateDataSize > size - jucePrivDataIdentifierSize - 2 * sizeof (uint64))
                    return;

${unchecked}")
    string (REPLACE "${unchecked}" "${checked}" patched_text "${wrapper_text}")
    if (patched_text STREQUAL wrapper_text)
        message (FATAL_ERROR "Cannot place the state trailer check in JUCE's VST3 wrapper (${wrapper_source}): its text has changed")
    endif()

    set (trusting "                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));")
    set (matching "                // VORN Tevran Stereo: the private data must be one of the two trees this wrapper
                // writes; anything else is damage, which ValueTree's reader would trust.
                const auto privateData = [&]
                {
                    for (const auto bypassed : { false, true })
                    {
                        ValueTree written (kJucePrivateDataIdentifier);
                        written.setProperty (\"Bypass\", var (bypassed), nullptr);
                        MemoryOutputStream bytes;
                        written.writeToStream (bytes);

                        if (bytes.getDataSize() == (size_t) sizeInBytes && std::memcmp (bytes.getData(), data, bytes.getDataSize()) == 0)
                            return written;
                    }

                    return ValueTree();
                }();")
    set (before_matching "${patched_text}")
    string (REPLACE "${trusting}" "${matching}" patched_text "${before_matching}")
    if (patched_text STREQUAL before_matching)
        message (FATAL_ERROR "Cannot place the private data check in JUCE's VST3 wrapper (${wrapper_source}): its text has changed")
    endif()

    # Written through configure_file so that an unchanged copy keeps its time stamp.
    file (WRITE "${generated_dir}/wrapper.in" "${patched_text}")
    configure_file ("${generated_dir}/wrapper.in" "${patched_wrapper}" COPYONLY)

    if (DEFINED patched_client)
        file (WRITE "${generated_dir}/client.in" "${patched_client}")
        configure_file ("${generated_dir}/client.in" "${generated_dir}/juce_audio_plugin_client_VST3.cpp" COPYONLY)
    endif()

    # Every target that takes JUCE's VST3 client takes the copy instead.
    get_target_property (sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    set (replaced_sources "")
    foreach (source IN LISTS sources)
        if (source STREQUAL client_source)
            set (source "${generated_dir}/juce_audio_plugin_client_VST3.cpp")
        endif()
        list (APPEND replaced_sources "${source}")
    endforeach()
    set_target_properties (juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${replaced_sources}")
    if (extra_include_dir)
        set_property (TARGET juce_audio_plugin_client_VST3 APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${extra_include_dir}")
    endif()
endfunction()
