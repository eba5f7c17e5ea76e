#include "HostSession.h"

#include <stdexcept>

namespace vorn::host
{
namespace
{
    /** The URI of the plug-in that an LV2 bundle's manifest declares. */
    juce::String pluginUriInBundle (const juce::File& bundle)
    {
        const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
        const auto declaration = manifest.indexOf ("\ta lv2:Plugin");
        if (declaration < 0)
            return {};
        const auto subject = manifest.substring (0, declaration).trimEnd();
        if (! subject.endsWithChar ('>'))
            return {};
        return subject.fromLastOccurrenceOf ("<", false, false).dropLastCharacters (1);
    }
} // namespace

std::unique_ptr<HostSession> HostSession::load (const juce::File& module, juce::String& error)
{
    if (! module.exists())
    {
        error = "no such file or folder: " + module.getFullPathName();
        return nullptr;
    }

    if (module.isDirectory() && module.hasFileExtension ("lv2"))
    {
        const auto uri = pluginUriInBundle (module);
        if (uri.isEmpty())
        {
            error = "no LV2 plug-in declared in " + module.getChildFile ("manifest.ttl").getFullPathName();
            return nullptr;
        }
        return loadLv2 (module, uri, error);
    }

    std::unique_ptr<HostSession> session (new HostSession());
    session->format = std::make_unique<juce::VST3PluginFormat>();

    if (! session->format->fileMightContainThisPluginType (module.getFullPathName()))
    {
        error = "not a VST3 module (expected a .vst3 bundle or file): " + module.getFullPathName();
        return nullptr;
    }

    if (! session->createFirstInstance (module.getFullPathName(),
                                        "the module holds no VST3 plug-in that could be loaded: " + module.getFullPathName(), error))
        return nullptr;

    return session;
}

std::unique_ptr<HostSession> HostSession::loadLv2 (const juce::File& bundle, const juce::String& uri, juce::String& error)
{
#if JUCE_PLUGINHOST_LV2
    std::unique_ptr<HostSession> session (new HostSession());
    session->format = std::make_unique<juce::LV2PluginFormat>();
    session->isLv2 = true;
    session->lv2Uri = uri;

    // The folder that holds the bundle is where an LV2 host looks for it.
    session->format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);

    if (! session->createFirstInstance (uri, "no LV2 plug-in " + uri + " in " + bundle.getParentDirectory().getFullPathName(), error))
        return nullptr;

    return session;
#else
    juce::ignoreUnused (bundle, uri);
    error = "this build hosts no LV2 plug-ins";
    return nullptr;
#endif
}

bool HostSession::createFirstInstance (const juce::String& fileOrIdentifier, const juce::String& noneFound, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format->findAllTypesForFile (types, fileOrIdentifier);

    if (types.isEmpty())
    {
        error = noneFound;
        return false;
    }

    pluginDescription = *types.getFirst();
    instance = format->createInstanceFromDescription (pluginDescription, 48000.0, 512, error);

    if (instance == nullptr && error.isEmpty())
        error = "the plug-in could not be created";

    return instance != nullptr;
}

HostSession::~HostSession()
{
    if (instance != nullptr)
        instance->releaseResources();
}

bool HostSession::setInputChannels (int numChannels)
{
    // An LV2 plug-in's ports are fixed: stereo in and out. A mono source goes into both inputs,
    // as LV2 hosts connect a mono track to a stereo plug-in.
    monoIntoBothInputs = isLv2 && numChannels == 1;
    if (monoIntoBothInputs)
        numChannels = 2;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numChannels));
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    return instance->setBusesLayout (layout);
}

void HostSession::prepare (double sampleRate, int blockSize)
{
    preparedBlockSize = blockSize;
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);

    if (isLv2)
    {
        // JUCE's LV2 hosting makes a new instance here and hands it the old one's state, in which
        // the bypass set before is not yet written: it is set again. Port values and the latency
        // travel only when the plug-in runs, so it runs one block of silence, as in a host's first
        // cycle. (Silence into circuits at rest leaves them at rest.)
        setBypassed (bypassed);
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        juce::MidiBuffer midi;
        instance->processBlock (silence, midi);
    }

    runMessageLoop (50);
}

void HostSession::runMessageLoop (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

juce::String HostSession::hostParameterId (const juce::String& id)
{
    // JUCE's VST3 wrapper hashes the string ID and clears the top bit.
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

juce::AudioProcessorParameter* HostSession::parameter (const juce::String& id) const
{
    // An LV2 plug-in names each parameter with a URI: the plug-in's URI, a colon, the ID.
    const auto hostId = isLv2 ? ":" + id : hostParameterId (id);

    for (auto* candidate : instance->getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (candidate))
            if (isLv2 ? withId->getParameterID().endsWith (hostId) : withId->getParameterID() == hostId)
                return candidate;

    return nullptr;
}

bool HostSession::setNormalisedParameter (const juce::String& id, float normalised)
{
    auto* target = parameter (id);

    if (target == nullptr)
        return false;

    target->setValueNotifyingHost (normalised);
    return true;
}

void HostSession::setBypassed (bool shouldBeBypassed)
{
    bypassed = shouldBeBypassed;
    if (auto* bypass = instance->getBypassParameter())
        bypass->setValueNotifyingHost (shouldBeBypassed ? 1.0f : 0.0f);
}

juce::MemoryBlock HostSession::componentState()
{
    juce::MemoryBlock hostState;
    instance->getStateInformation (hostState);

    // JUCE's LV2 hosting keeps an LV2 state as Turtle text, in which JUCE's LV2 plug-in keeps its
    // stored block, in JUCE's base64, as the value of its state key (StateFormat.h).
    if (isLv2)
    {
        const auto value = hostState.toString()
                               .fromFirstOccurrenceOf (lv2StateProperty(), false, false)
                               .fromFirstOccurrenceOf ("\"", false, false)
                               .upToFirstOccurrenceOf ("\"", false, false);
        juce::MemoryBlock state;
        if (value.isNotEmpty() && state.fromBase64Encoding (value))
            return state;
        return {};
    }

    // JUCE's VST3 hosting keeps the component's state as base64 inside its own XML.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
    {
        if (auto* component = xml->getChildByName ("IComponent"))
        {
            juce::MemoryBlock state;
            if (state.fromBase64Encoding (component->getAllSubText()))
                return state;
        }
    }

    return {};
}

namespace
{
    /** Reaches the VST3 side of a hosted instance, where JUCE keeps the preset file functions. */
    struct Vst3PresetAccess final : juce::ExtensionsVisitor
    {
        const juce::MemoryBlock* toLoad = nullptr;
        bool loaded = false;
        juce::MemoryBlock saved;

        void visitVST3Client (const VST3Client& client) override
        {
            if (toLoad != nullptr)
                loaded = client.setPreset (*toLoad);
            else
                saved = client.getPreset();
        }
    };
} // namespace

bool HostSession::loadVst3Preset (const juce::MemoryBlock& presetFile)
{
    Vst3PresetAccess access;
    access.toLoad = &presetFile;
    instance->getExtensions (access);
    runMessageLoop (20);
    return access.loaded;
}

juce::MemoryBlock HostSession::vst3Preset()
{
    Vst3PresetAccess access;
    instance->getExtensions (access);
    return access.saved;
}

bool HostSession::applyProgram (const juce::String& name)
{
    for (int i = 0; i < instance->getNumPrograms(); ++i)
    {
        if (instance->getProgramName (i) == name)
        {
            instance->setCurrentProgram (i);
            runMessageLoop (20);
            return true;
        }
    }
    return false;
}

void HostSession::setComponentState (const juce::MemoryBlock& state)
{
    if (isLv2)
    {
        // The instance's own LV2 state with the stored block in place of its own, so that the
        // rest (the values of its ports) stays as the host would store it.
        juce::MemoryBlock hostState;
        instance->getStateInformation (hostState);
        const auto text = hostState.toString();
        const auto property = lv2StateProperty();
        const auto start = text.indexOf (property);
        const auto valueStart = start < 0 ? -1 : text.indexOfChar (start + property.length(), '"');
        const auto valueEnd = valueStart < 0 ? -1 : text.indexOfChar (valueStart + 1, '"');
        if (valueEnd < 0)
            return;

        const auto replaced = text.substring (0, valueStart + 1) + state.toBase64Encoding() + text.substring (valueEnd);
        instance->setStateInformation (replaced.toRawUTF8(), (int) replaced.getNumBytesAsUTF8());
        runMessageLoop (20);
        return;
    }

    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (hostState, block);
    instance->setStateInformation (block.getData(), (int) block.getSize());
    runMessageLoop (20);
}

juce::AudioBuffer<float> HostSession::process (const juce::AudioBuffer<float>& input, std::function<void (double)> onProgress)
{
    const int numSamples = input.getNumSamples();
    const int inputChannels = juce::jmin (input.getNumChannels(), 2);

    juce::AudioBuffer<float> output (2, numSamples);
    juce::AudioBuffer<float> block (2, preparedBlockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const int count = juce::jmin (preparedBlockSize, numSamples - start);
        block.setSize (2, count, false, false, true);
        block.clear();

        for (int c = 0; c < inputChannels; ++c)
            block.copyFrom (c, 0, input, c, start, count);
        if (monoIntoBothInputs)
            block.copyFrom (1, 0, input, 0, start, count);

        instance->processBlock (block, midi);
        midi.clear();

        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, start, block, c, 0, count);

        if (onProgress != nullptr)
            onProgress ((double) (start + count) / (double) numSamples);
    }

    return output;
}

juce::MemoryBlock withoutWrapperTrailer (const juce::MemoryBlock& componentState)
{
    const auto found = state::findStoredBlock (componentState.getData(), componentState.getSize());
    if (! found)
        throw std::runtime_error ("the plug-in's state cannot be read: " + found.refusal);
    return { componentState.getData(), found.size };
}

} // namespace vorn::host
