// A minimal VST3 host built on nothing but the VST3 interface headers: it loads a module file,
// creates the plug-in's component and controller, connects them, and renders audio through the
// component block by block. The same source builds for Linux and for Windows, so that both
// modules are driven by exactly the same sequence of calls.

#pragma once

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vorn::modulehost
{
using Bytes = std::vector<char>;

/** One parameter's changes within a process call, at sample offsets. */
class ValueQueue final : public Steinberg::Vst::IParamValueQueue
{
public:
    explicit ValueQueue (Steinberg::Vst::ParamID parameterId) : id (parameterId) {}

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) points.size(); }

    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset, Steinberg::Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return Steinberg::kInvalidArgument;
        sampleOffset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value, Steinberg::int32& index) override
    {
        index = getPointCount();
        points.emplace_back (sampleOffset, value);
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (interfaceId, Steinberg::Vst::IParamValueQueue::iid)
            || Steinberg::FUnknownPrivate::iidEqual (interfaceId, Steinberg::FUnknown::iid))
        {
            *object = this;
            return Steinberg::kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    Steinberg::Vst::ParamID id;
    std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points;
};

/** Parameter changes that a host hands to one process call. Lives on the host's stack for
    the call, so reference counting has nothing to do. */
class ParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &queues[(size_t) index] : nullptr;
    }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override
    {
        index = getParameterCount();
        queues.emplace_back (id);
        return &queues.back();
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (interfaceId, Steinberg::Vst::IParameterChanges::iid)
            || Steinberg::FUnknownPrivate::iidEqual (interfaceId, Steinberg::FUnknown::iid))
        {
            *object = this;
            return Steinberg::kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<ValueQueue> queues;
};

/** The module file, entered as the platform's hosts enter it (InitDll/ExitDll on Windows,
    ModuleEntry/ModuleExit on Linux). */
class Module
{
public:
    explicit Module (const std::string& path);

    /** The module's entry points linked into this program instead of loaded from a file (the
        fuzzer does so, to have the sanitizers and its coverage inside the module's code). */
    struct EntryPoints
    {
        bool (*entry) (void*);
        bool (*exit)();
        Steinberg::IPluginFactory*(PLUGIN_API* getFactory)();
    };

    explicit Module (const EntryPoints& linkedIn);
    ~Module();

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    bool isLoaded() const { return entered && factory != nullptr; }
    const std::string& error() const { return loadError; }
    Steinberg::IPluginFactory* getFactory() const { return factory; }

    /** Whether the module exports a function of this name. */
    bool exports (const char* name) const;

private:
    void* symbol (const char* name) const;

    void* handle = nullptr;
    bool (*linkedInExit)() = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;
    std::string loadError;
};

/** One plug-in instance: its component and controller, connected both ways as a host does. */
class Instance
{
public:
    explicit Instance (Module& module);
    ~Instance();

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    bool isValid() const { return component != nullptr && controller != nullptr && processor != nullptr; }

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;

    /** Restores a stored state into the component and hands it to the controller, as a host
        does when it opens a project. */
    bool setState (const Bytes& state);
    Bytes getState();

    /** The parameter the controller marks as the host's bypass, or -1. */
    Steinberg::Vst::ParamID bypassParameter();

    struct Setup
    {
        int inputChannels = 2;
        double sampleRate = 48000.0;
        int blockSize = 512;
        bool bypassed = false;
    };

    /** Arranges the buses (mono or stereo in, stereo out), as a host does before it starts. */
    bool arrange (int inputChannels);

    /** Switches the buses on, sets the processing up for 32-bit audio at this rate and largest
        block size, activates the component and starts processing, as a host starts playback. */
    bool start (double sampleRate, int maxBlockSize, Steinberg::int32 processMode);

    /** Stops processing and deactivates the component, as a host stops playback. */
    void stop();

    /** One process call on 32-bit audio, as a host makes it: `count` samples from the input
        channels into the two output channels, with the changes given (or none). The input bus
        carries the silence flags given; the output bus's come back in outputSilence. */
    Steinberg::tresult process (float** inputs, int inputChannels, float** outputs, int count, Steinberg::Vst::IParameterChanges* changes,
                                Steinberg::int32 processMode, Steinberg::uint64 inputSilence = 0, Steinberg::uint64* outputSilence = nullptr);

    /** Arranges the buses, activates the component and processes the input (channels one after
        the other, inputChannels of them) in blocks of blockSize. Gives the two output channels
        one after the other, or nothing when the plug-in refused a step. latency receives what
        the plug-in reported once active. */
    std::vector<float> render (const Setup& setup, const std::vector<float>& input, int& latency);

private:
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
};

std::string toUtf8 (const Steinberg::Vst::TChar* text);

/** Appends one code point to a UTF-8 text. */
void appendUtf8 (std::string& out, std::uint32_t codePoint);

bool readFile (const std::string& path, Bytes& contents);
bool writeFile (const std::string& path, const void* data, size_t size);
} // namespace vorn::modulehost
