#pragma once

#include "state/StateFormat.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace vorn::host
{

/** A plug-in loaded the way a digital audio workstation loads it, through JUCE's VST3 (or LV2)
    hosting: an instance, prepared and driven block by block, with its parameters reached by the
    string IDs the plug-in declares and its state in the form a host stores it. */
class HostSession
{
public:
    /** Loads the module at the path (a ".vst3" bundle or module file, or an ".lv2" bundle folder).
        Gives nullptr and an error message when the path holds no loadable plug-in. */
    static std::unique_ptr<HostSession> load (const juce::File& module, juce::String& error);

    /** Loads the LV2 plug-in of the given URI from a bundle folder, through JUCE's LV2 hosting. */
    static std::unique_ptr<HostSession> loadLv2 (const juce::File& bundle, const juce::String& uri, juce::String& error);

    ~HostSession();

    juce::AudioPluginInstance& plugin() { return *instance; }
    const juce::PluginDescription& description() const { return pluginDescription; }

    /** Chooses the input bus (mono or stereo; the output is stereo). Gives whether the plug-in
        accepted it. An LV2 plug-in, whose ports are stereo, gets a mono input in both channels. */
    bool setInputChannels (int numChannels);

    /** Prepares for a rate and block size and lets the host's message loop pick up what the
        plug-in reported (its latency among it). */
    void prepare (double sampleRate, int blockSize);

    int latencySamples() const { return instance->getLatencySamples(); }

    /** Runs the host's message loop for a while: VST3 plug-ins announce latency and parameter
        changes to the host through it. */
    static void runMessageLoop (int milliseconds);

    /** The host-side parameter for a string ID of the plug-in: in VST3 the ID the wrapper formed
        from it (a 31-bit hash), in LV2 the URI that ends with it. */
    juce::AudioProcessorParameter* parameter (const juce::String& id) const;

    /** The ID a VST3 host sees for a parameter ID string of the plug-in. */
    static juce::String hostParameterId (const juce::String& id);

    /** Sets a parameter to a normalised value as host automation does. */
    bool setNormalisedParameter (const juce::String& id, float normalised);

    void setBypassed (bool shouldBeBypassed);

    /** The plug-in's VST3 component state, as a host stores it in its project. From an LV2
        plug-in: the plug-in's own stored block, as its LV2 state holds it. */
    juce::MemoryBlock componentState();

    /** Restores a component state (also one made by hand, without the wrapper's trailer). An
        LV2 plug-in receives the stored block inside an LV2 state. */
    void setComponentState (const juce::MemoryBlock& state);

    /** Loads a .vstpreset file's contents as a host loads a preset (a VST3 module only): JUCE's
        hosting reads it with the SDK's PresetFile and gives its component chunk to the component
        and the controller. Gives whether the plug-in took it. */
    bool loadVst3Preset (const juce::MemoryBlock& presetFile);

    /** The instance as a .vstpreset file, as a host saves a preset (a VST3 module only). */
    juce::MemoryBlock vst3Preset();

    /** Applies the preset of that name, as a host does from its preset list: an LV2 plug-in's
        presets are its programs in JUCE's LV2 hosting, which applies one through lilv's state
        API. Gives whether the plug-in has such a program. */
    bool applyProgram (const juce::String& name);

    /** Processes the input (one or two channels) through the plug-in in blocks of the prepared
        size and gives the stereo output, as long as the input. */
    juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input, std::function<void (double progress)> onProgress = {});

private:
    HostSession() = default;

    /** Creates an instance of the first plug-in the format finds at the file or identifier;
        gives false with an error message (noneFound when it finds none) otherwise. */
    bool createFirstInstance (const juce::String& fileOrIdentifier, const juce::String& noneFound, juce::String& error);

    std::unique_ptr<juce::AudioPluginFormat> format;
    bool isLv2 = false, monoIntoBothInputs = false, bypassed = false;
    juce::String lv2Uri;

    juce::String lv2StateProperty() const { return "<" + lv2Uri + ":" + state::lv2StateKeyName + ">"; }
    juce::PluginDescription pluginDescription;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    int preparedBlockSize = 512;
};

/** The plug-in's own stored block inside a component state: the wrapper appends a trailer of its
    own, which this removes. A state that holds no stored block, or a damaged trailer, is refused:
    std::runtime_error, with the reason. */
juce::MemoryBlock withoutWrapperTrailer (const juce::MemoryBlock& componentState);

} // namespace vorn::host
