#include "HostSession.h"

namespace vorn::host
{

std::unique_ptr<HostSession> HostSession::load (const juce::File& module, juce::String& error)
{
    if (! module.exists())
    {
        error = "no such file or folder: " + module.getFullPathName();
        return nullptr;
    }

    std::unique_ptr<HostSession> session (new HostSession());

    if (! session->format.fileMightContainThisPluginType (module.getFullPathName()))
    {
        error = "not a VST3 module (expected a .vst3 bundle or file): " + module.getFullPathName();
        return nullptr;
    }

    juce::OwnedArray<juce::PluginDescription> types;
    session->format.findAllTypesForFile (types, module.getFullPathName());

    if (types.isEmpty())
    {
        error = "the module holds no VST3 plug-in that could be loaded: " + module.getFullPathName();
        return nullptr;
    }

    session->pluginDescription = *types.getFirst();
    session->instance = session->format.createInstanceFromDescription (session->pluginDescription, 48000.0, 512, error);

    if (session->instance == nullptr)
    {
        if (error.isEmpty())
            error = "the plug-in could not be created";
        return nullptr;
    }

    return session;
}

HostSession::~HostSession()
{
    if (instance != nullptr)
        instance->releaseResources();
}

bool HostSession::setInputChannels (int numChannels)
{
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
    runMessageLoop (50);
}

void HostSession::runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::String HostSession::hostParameterId (const juce::String& id)
{
    // JUCE's VST3 wrapper hashes the string ID and clears the top bit.
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

juce::AudioProcessorParameter* HostSession::parameter (const juce::String& id) const
{
    const auto hostId = hostParameterId (id);

    for (auto* candidate : instance->getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (candidate))
            if (withId->getParameterID() == hostId)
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
    if (auto* bypass = instance->getBypassParameter())
        bypass->setValueNotifyingHost (shouldBeBypassed ? 1.0f : 0.0f);
}

juce::MemoryBlock HostSession::componentState()
{
    juce::MemoryBlock hostState;
    instance->getStateInformation (hostState);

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

void HostSession::setComponentState (const juce::MemoryBlock& state)
{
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
    // The stored block announces its own length: magic, length, text, a zero byte.
    if (componentState.getSize() <= 8)
        return componentState;

    const auto* bytes = static_cast<const juce::uint8*> (componentState.getData());
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto total = (size_t) length + 9;

    if (total > componentState.getSize())
        return componentState;

    return { componentState.getData(), total };
}

} // namespace vorn::host
