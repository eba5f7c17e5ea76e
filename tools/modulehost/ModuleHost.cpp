#include "ModuleHost.h"

#include "public.sdk/source/common/memorystream.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <fstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using namespace Steinberg;

namespace vorn::modulehost
{
namespace
{
    template <typename Interface>
    Interface* queryFrom (FUnknown* object)
    {
        Interface* result = nullptr;
        if (object == nullptr || object->queryInterface (Interface::iid, reinterpret_cast<void**> (&result)) != kResultOk)
            return nullptr;
        return result;
    }
} // namespace

//==================================================================================================
Module::Module (const std::string& path)
{
#if defined(_WIN32)
    handle = (void*) LoadLibraryA (path.c_str());
    if (handle == nullptr)
    {
        loadError = "LoadLibrary failed with error " + std::to_string (GetLastError()) + ": " + path;
        return;
    }
    if (auto initDll = reinterpret_cast<bool (*)()> (symbol ("InitDll")))
        entered = initDll();
#else
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        loadError = dlerror();
        return;
    }
    if (auto moduleEntry = reinterpret_cast<bool (*) (void*)> (symbol ("ModuleEntry")))
        entered = moduleEntry (handle);
#endif

    if (! entered)
        loadError = "the module's entry function failed or is missing";
    else if (auto getFactory = reinterpret_cast<IPluginFactory*(PLUGIN_API*) ()> (symbol ("GetPluginFactory")))
        factory = getFactory();

    if (entered && factory == nullptr)
        loadError = "GetPluginFactory is missing or gave no factory";
}

Module::Module (const EntryPoints& linkedIn)
{
    entered = linkedIn.entry (nullptr);
    linkedInExit = linkedIn.exit;
    factory = entered ? linkedIn.getFactory() : nullptr;
    if (factory == nullptr)
        loadError = "the linked-in module did not start";
}

Module::~Module()
{
    if (factory != nullptr)
        factory->release();

    if (linkedInExit != nullptr)
        linkedInExit();

    if (handle == nullptr)
        return;

#if defined(_WIN32)
    if (auto exitDll = reinterpret_cast<bool (*)()> (symbol ("ExitDll")))
        exitDll();
    FreeLibrary ((HMODULE) handle);
#else
    if (auto moduleExit = reinterpret_cast<bool (*)()> (symbol ("ModuleExit")))
        moduleExit();
    dlclose (handle);
#endif
}

void* Module::symbol (const char* name) const
{
#if defined(_WIN32)
    return handle != nullptr ? reinterpret_cast<void*> (GetProcAddress ((HMODULE) handle, name)) : nullptr;
#else
    return handle != nullptr ? dlsym (handle, name) : nullptr;
#endif
}

bool Module::exports (const char* name) const { return symbol (name) != nullptr; }

//==================================================================================================
Instance::Instance (Module& module)
{
    auto* factory = module.getFactory();
    if (factory == nullptr || factory->countClasses() < 2)
        return;

    PClassInfo componentInfo {}, controllerInfo {};
    if (factory->getClassInfo (0, &componentInfo) != kResultOk || factory->getClassInfo (1, &controllerInfo) != kResultOk)
        return;

    if (factory->createInstance (componentInfo.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component)) != kResultOk
        || component->initialize (nullptr) != kResultOk)
        return;

    if (factory->createInstance (controllerInfo.cid, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
        || controller->initialize (nullptr) != kResultOk)
        return;

    processor = queryFrom<Vst::IAudioProcessor> (component);

    componentPoint = queryFrom<Vst::IConnectionPoint> (component);
    controllerPoint = queryFrom<Vst::IConnectionPoint> (controller);
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }
}

Instance::~Instance()
{
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
    }
    for (auto* point : { componentPoint, controllerPoint })
        if (point != nullptr)
            point->release();

    if (processor != nullptr)
        processor->release();
    if (controller != nullptr)
    {
        controller->terminate();
        controller->release();
    }
    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
}

bool Instance::setState (const Bytes& state)
{
    auto* stream = new MemoryStream();
    int32 written = 0;
    stream->write (const_cast<char*> (state.data()), (int32) state.size(), &written);

    stream->seek (0, IBStream::kIBSeekSet, nullptr);
    const bool ok = component->setState (stream) == kResultOk;
    // The controller takes the values from the component it is connected to; its base class
    // answers kNotImplemented, which hosts ignore.
    stream->seek (0, IBStream::kIBSeekSet, nullptr);
    controller->setComponentState (stream);
    stream->release();
    return ok;
}

Bytes Instance::getState()
{
    auto* stream = new MemoryStream();
    Bytes state;
    if (component->getState (stream) == kResultOk)
        state.assign (stream->getData(), stream->getData() + stream->getSize());
    stream->release();
    return state;
}

Vst::ParamID Instance::bypassParameter()
{
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) == kResultOk && (info.flags & Vst::ParameterInfo::kIsBypass) != 0)
            return info.id;
    }
    return (Vst::ParamID) -1;
}

bool Instance::arrange (int inputChannels)
{
    Vst::SpeakerArrangement in = inputChannels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
    Vst::SpeakerArrangement out = Vst::SpeakerArr::kStereo;
    return processor->setBusArrangements (&in, 1, &out, 1) == kResultTrue;
}

bool Instance::start (double sampleRate, int maxBlockSize, int32 processMode)
{
    Vst::ProcessSetup setup { processMode, Vst::kSample32, maxBlockSize, sampleRate };
    return component->activateBus (Vst::kAudio, Vst::kInput, 0, true) == kResultOk
           && component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) == kResultOk && processor->setupProcessing (setup) == kResultOk
           && component->setActive (true) == kResultOk && processor->setProcessing (true) == kResultOk;
}

void Instance::stop()
{
    processor->setProcessing (false);
    component->setActive (false);
}

tresult Instance::process (float** inputs, int inputChannels, float** outputs, int count, Vst::IParameterChanges* changes, int32 processMode,
                           uint64 inputSilence, uint64* outputSilence)
{
    Vst::AudioBusBuffers inputBus {}, outputBus {};
    inputBus.numChannels = inputChannels;
    inputBus.channelBuffers32 = inputs;
    inputBus.silenceFlags = inputSilence;
    outputBus.numChannels = 2;
    outputBus.channelBuffers32 = outputs;

    ParameterChanges none;
    Vst::ProcessData data;
    data.processMode = processMode;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = count;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = changes != nullptr ? changes : &none;
    const auto result = processor->process (data);
    if (outputSilence != nullptr)
        *outputSilence = outputBus.silenceFlags;
    return result;
}

std::vector<float> Instance::render (const Setup& setup, const std::vector<float>& input, int& latency)
{
    latency = -1;
    const int numSamples = (int) input.size() / setup.inputChannels;

    if (! arrange (setup.inputChannels) || ! start (setup.sampleRate, setup.blockSize, Vst::kOffline))
        return {};
    latency = (int) processor->getLatencySamples();

    const auto bypassId = bypassParameter();
    std::vector<float> output ((size_t) numSamples * 2, 0.0f);
    std::vector<float> inputBlock ((size_t) setup.blockSize * 2), outputBlock ((size_t) setup.blockSize * 2);

    for (int start = 0; start < numSamples; start += setup.blockSize)
    {
        const int count = std::min (setup.blockSize, numSamples - start);

        float* inputChannels[2] = { inputBlock.data(), inputBlock.data() + setup.blockSize };
        float* outputChannels[2] = { outputBlock.data(), outputBlock.data() + setup.blockSize };
        for (int c = 0; c < setup.inputChannels; ++c)
            std::memcpy (inputChannels[c], input.data() + (size_t) c * (size_t) numSamples + (size_t) start, (size_t) count * sizeof (float));

        // The host's bypass goes in as a parameter change at the start of the first block.
        ParameterChanges changes;
        if (start == 0)
        {
            int32 index = 0;
            if (auto* queue = changes.addParameterData (bypassId, index))
                queue->addPoint (0, setup.bypassed ? 1.0 : 0.0, index);
        }

        if (process (inputChannels, setup.inputChannels, outputChannels, count, &changes, Vst::kOffline) != kResultOk)
            return {};

        for (int c = 0; c < 2; ++c)
            std::memcpy (output.data() + (size_t) c * (size_t) numSamples + (size_t) start, outputChannels[c], (size_t) count * sizeof (float));
    }

    stop();
    return output;
}

//==================================================================================================
void appendUtf8 (std::string& out, std::uint32_t code)
{
    if (code < 0x80)
    {
        out += (char) code;
    }
    else if (code < 0x800)
    {
        out += (char) (0xC0 | (code >> 6));
        out += (char) (0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        out += (char) (0xE0 | (code >> 12));
        out += (char) (0x80 | ((code >> 6) & 0x3F));
        out += (char) (0x80 | (code & 0x3F));
    }
    else
    {
        out += (char) (0xF0 | (code >> 18));
        out += (char) (0x80 | ((code >> 12) & 0x3F));
        out += (char) (0x80 | ((code >> 6) & 0x3F));
        out += (char) (0x80 | (code & 0x3F));
    }
}

std::string toUtf8 (const Vst::TChar* text)
{
    std::string result;
    for (; *text != 0; ++text)
        appendUtf8 (result, (std::uint32_t) (std::uint16_t) *text);
    return result;
}

bool readFile (const std::string& path, Bytes& contents)
{
    std::ifstream file (path, std::ios::binary);
    if (! file)
        return false;
    contents.assign (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>());
    return true;
}

bool writeFile (const std::string& path, const void* data, size_t size)
{
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file.write (static_cast<const char*> (data), (std::streamsize) size);
    return (bool) file;
}
} // namespace vorn::modulehost
