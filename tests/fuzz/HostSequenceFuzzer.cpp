// Fuzzes the calls a host makes, in any order. The fuzzer's bytes are read as a sequence of host
// calls on the module, reached through nothing but its VST3 entry point and interfaces: bus
// arrangements (taken and refused) and the input bus switched off and on, setupProcessing at rates
// from 1 Hz to 768 kHz (and none, negative, not a number) with largest blocks of 0 to 8192 samples,
// setActive and setProcessing on and off, process calls of any length (0, and past the prepared
// largest) on silence, programme material, square waves, denormals, samples that are not numbers
// and huge ones, with parameter changes at any offset for every parameter (the host's bypass
// among them; at, between and past the ends of 0..1, not a number, infinite), the controller's
// setParamNormalized, states saved and restored (and damaged), the controller's
// setComponentState, and the queries a host makes (latency, tail, units, program lists,
// parameter texts).
//
// After every call it checks what a host relies on: no crash and no sanitizer report; the latency
// of 60 samples whenever the component is active, at every rate; every output sample a number,
// and no larger than the limiter allows while Analog Headroom is on, the 245F circuit runs and the
// input stays within +-1; once the host's bypass is on, the output is the input delayed by the
// latency, bit for bit; a saved state, restored into a second instance, gives the same settings;
// a refused call changes nothing it should not; and nothing allocates inside process (counted
// with the sanitizer's allocation hooks).
//
// Process calls run on a thread of their own, as a host's audio thread; the others on the fuzzer's
// thread, the module's message thread. Built with VORN_HOST_FUZZER_THREADS (under TSan), the
// audio thread goes on with its block while the next calls that hosts make while audio runs
// (states, parameters, queries) are made beside it: no data race may be reported, and the output
// stays a number.
//
// `-write_host_seeds=FOLDER` writes a sequence for each scenario of the module's host-behaviour
// tests into FOLDER and ends, before any fuzzing.

#include "ModuleHost.h"
#include "parameters/ParameterTable.h"
#include "state/StateFormat.h"

#include "pluginterfaces/vst/ivstunits.h"
#include "public.sdk/source/common/memorystream.h"

#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace vorn::modulehost;

// The module's entry points, as the VST3 wrapper defines them.
extern "C" bool ModuleEntry (void*);
extern "C" bool ModuleExit();
extern "C" IPluginFactory* PLUGIN_API GetPluginFactory();

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "host sequence fuzzer: %s\n", what);
    std::abort();
}

void check (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

#if defined(VORN_HOST_FUZZER_THREADS)
constexpr bool callsBesideTheAudio = true;
#else
constexpr bool callsBesideTheAudio = false;
#endif

//==================================================================================================
// Allocations made inside process, counted through the sanitizer's hooks on the audio thread.

thread_local bool countingAllocations = false;
std::atomic<long> allocationsInsideProcess { 0 };

void onAllocation (const volatile void*, size_t size)
{
    if (! countingAllocations)
        return;

    // The first one says where it was made (counting stops for the report, which allocates).
    countingAllocations = false;
    if (allocationsInsideProcess.fetch_add (1, std::memory_order_relaxed) == 0)
    {
        std::fprintf (stderr, "an allocation of %zu bytes inside process:\n", size);
        __sanitizer_print_stack_trace();
    }
    countingAllocations = true;
}

void onRelease (const volatile void*) {}

//==================================================================================================
// The vocabulary of a sequence: what each byte stands for. The seed writer below speaks it too.

enum class Call : std::uint8_t
{
    arrange,
    setUp,
    activate,
    setProcessing,
    process,
    setParameter,
    saveState,
    restoreState,
    controllerState,
    query,
    count
};

/** Input arrangements: mono, stereo, and what the plug-in refuses. */
enum class Arrangement : std::uint8_t
{
    mono,
    stereo,
    threeChannels,
    monoOutput,
    inputBusOff,
    inputBusOn,
    count
};

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

const double rates[] = { 48000.0, 44100.0, 96000.0, 192000.0, 8000.0, 11025.0, 22050.0, 88200.0, 176400.0, 352800.0,
                         384000.0, 768000.0, 4000.0, 1000.0, 1.0, 0.0, -48000.0, notANumber, infinity };
constexpr int numRates = (int) (sizeof (rates) / sizeof (rates[0]));

enum class Audio : std::uint8_t
{
    silence,
    noise,
    sine,
    square,
    nyquist,
    denormals,
    notNumbers,
    huge,
    count
};

/** Values a host may send a parameter: the ends, a fraction, past the ends, not a number. */
enum class Value : std::uint8_t
{
    zero,
    one,
    fraction,
    belowZero,
    aboveOne,
    notANumber,
    plusInfinity,
    minusInfinity,
    count
};

enum class Query : std::uint8_t
{
    latency,
    tail,
    units,
    programs,
    parameterTexts,
    busInfo,
    count
};

/** The fuzzer's bytes, read from the front; past their end, zeros. */
class Reader
{
public:
    Reader (const std::uint8_t* d, size_t s) : data (d), size (s) {}

    bool empty() const { return at >= size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    int u16() { return byte() | (byte() << 8); }
    template <typename Enum>
    Enum choice()
    {
        return (Enum) (byte() % (int) Enum::count);
    }

    double value()
    {
        switch (choice<Value>())
        {
            case Value::zero: return 0.0;
            case Value::one: return 1.0;
            case Value::fraction: return u16() / 65535.0;
            case Value::belowZero: return -0.5;
            case Value::aboveOne: return 1.5;
            case Value::notANumber: return notANumber;
            case Value::plusInfinity: return infinity;
            case Value::minusInfinity: return -infinity;
            case Value::count: break;
        }
        return 0.0;
    }

private:
    const std::uint8_t* data;
    size_t size, at = 0;
};

/** The bytes of a sequence, as the seed writer makes them. */
struct Writer
{
    std::vector<std::uint8_t> bytes;

    template <typename Enum>
    Writer& put (Enum e)
    {
        bytes.push_back ((std::uint8_t) e);
        return *this;
    }
    Writer& u8 (int v)
    {
        bytes.push_back ((std::uint8_t) v);
        return *this;
    }
    Writer& u16 (int v)
    {
        bytes.push_back ((std::uint8_t) (v & 0xff));
        bytes.push_back ((std::uint8_t) ((v >> 8) & 0xff));
        return *this;
    }
};

//==================================================================================================
/** The host's audio thread: each process call runs on it. */
class AudioThread
{
public:
    AudioThread() : thread ([this] { run(); }) {}

    ~AudioThread()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            quitting = true;
        }
        wake.notify_all();
        thread.join();
    }

    /** Hands a block over; returns at once. */
    void start (std::function<void()> block)
    {
        finish();
        std::lock_guard<std::mutex> lock (mutex);
        job = std::move (block);
        busy = true;
        wake.notify_all();
    }

    /** Waits for the block handed over to be done. */
    void finish()
    {
        std::unique_lock<std::mutex> lock (mutex);
        done.wait (lock, [this] { return ! busy; });
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            wake.wait (lock, [this] { return busy || quitting; });
            if (quitting)
                return;
            auto block = std::move (job);
            lock.unlock();
            block();
            lock.lock();
            busy = false;
            done.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake, done;
    std::function<void()> job;
    bool busy = false, quitting = false;
    std::thread thread;
};

//==================================================================================================
/** The plug-in's latency and limiter, as its documentation gives them to a host. */
constexpr int latency = 60;

/** How large the output may be while Analog Headroom is on, the 245F circuit runs and the input
    stays within +-1. The limiters work at four times the host rate and hold the two outputs there
    within 0.872; the host-rate output adds to what the down-sampling filters make of that (their
    gain to any signal is below 2) the difference between the gained mid, which goes around the
    oversampler, and its copy that went through it (whose filters' gain is below 2.7, so the
    difference is below 3.7 times the gained mid, at most 2.8 with Gain at 10). Such differences
    are large only for sound near the Nyquist frequency: a full-scale square there gives 1.92. */
constexpr double largestLimitedOutput = 0.872 * 2.0 + 3.7 * 2.8;

/** A session with the module, and what the host knows of it. */
struct Session
{
    Module& module;
    std::unique_ptr<Instance> instance = std::make_unique<Instance> (module);

    struct Parameter
    {
        Vst::ParamID id;
        std::string title;
        const vorn::ParameterInfo* info; // none for the wrapper's bypass
    };
    std::vector<Parameter> parameters;
    Vst::ParamID bypassId = 0, headroomId = 0;

    // What the host set up, and the plug-in took.
    int inputChannels = 2;
    bool inputBusOn = true;
    double rate = 44100.0; // JUCE's wrapper starts there
    int maxBlock = 1024;
    bool active = false;

    // What the host has asked for since, as the checks need it.
    bool bypassed = false;
    double headroom = 1.0;
    vorn::Circuit circuit = vorn::Circuit::phaseNetwork245F;
    long steadySamples = 0; // since the limiter's check may apply
    long samplesSinceNonFinite = latency; // of input, since the last that was not a number

    // The input of the last `latency` samples, per channel, as the plug-in received it.
    std::vector<float> line[2] { std::vector<float> (latency), std::vector<float> (latency) };
    int linePosition = 0;

    std::vector<Bytes> saved;

    explicit Session (Module& m) : module (m)
    {
        check (instance->isValid(), "no instance of the plug-in");
        auto* controller = instance->controller;
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            check (controller->getParameterInfo (i, info) == kResultOk, "a parameter without its info");
            parameters.push_back ({ info.id, toUtf8 (info.title), nullptr });
            for (const auto& row : vorn::parameterTable)
                if (parameters.back().title == row.name)
                    parameters.back().info = &row;
            if ((info.flags & Vst::ParameterInfo::kIsBypass) != 0)
                bypassId = info.id;
            if (parameters.back().title == "Analog Headroom")
                headroomId = info.id;
        }
        check (bypassId != 0 && headroomId != 0, "no bypass or no Analog Headroom");

        // A host switches the plug-in's buses on when it inserts it.
        for (auto direction : { Vst::kInput, Vst::kOutput })
            check (instance->component->activateBus (Vst::kAudio, direction, 0, true) == kResultOk, "a bus does not switch on");
    }

    /** The plug-in prepared itself afresh: its delay lines hold silence. */
    void prepared()
    {
        for (auto& channel : line)
            std::fill (channel.begin(), channel.end(), 0.0f);
        linePosition = 0;
        steadySamples = 0;
    }

    /** What the host's settings become after a value it sent to a parameter (through the queue
        or the controller): a value that is not a number leaves the parameter as it was. */
    void sent (Vst::ParamID id, double value)
    {
        if (std::isnan (value))
            return;
        const double limited = std::min (1.0, std::max (0.0, value));
        if (id == bypassId)
            bypassed = limited >= 0.5;
        if (id == headroomId)
        {
            steadySamples = limited == headroom ? steadySamples : 0;
            headroom = limited;
        }
    }

    /** After a state was restored, the host reads back what it holds. */
    void restored()
    {
        bypassed = instance->controller->getParamNormalized (bypassId) >= 0.5;
        headroom = instance->controller->getParamNormalized (headroomId);
        const auto state = instance->getState();
        const std::string text (state.begin(), state.end());
        circuit = vorn::legacyNetworkIf (text.find (std::string (vorn::state::circuitRevisionProperty) + "=\"1\"") != std::string::npos);
        steadySamples = 0;
    }

    /** What every call leaves as a host relies on it. */
    void checkEveryCall()
    {
        for (const auto& parameter : parameters)
        {
            const auto value = instance->controller->getParamNormalized (parameter.id);
            check (std::isfinite (value) && value >= 0.0 && value <= 1.0, "a parameter's value is not a number in 0..1");
        }
        if (active && ! callsBesideTheAudio)
            check (instance->processor->getLatencySamples() == (uint32) latency, "the latency is not 60 samples");
    }

    /** The settings a host sees: each parameter as the controller reports it, the circuit and the
        wrapper's trailer (the host's bypass) of the state the instance saves. */
    struct Settings
    {
        std::vector<double> values;
        std::string circuit, trailer;
    };

    Settings settingsOf (Instance& which) const
    {
        Settings settings;
        for (const auto& parameter : parameters)
            settings.values.push_back (which.controller->getParamNormalized (parameter.id));

        const auto state = which.getState();
        const auto found = vorn::state::findStoredBlock (state.data(), state.size());
        check ((bool) found, "a saved state is no stored block");
        const std::string text (state.data(), found.size);
        settings.circuit = text.find (std::string (vorn::state::circuitRevisionProperty) + "=\"1\"") != std::string::npos ? "legacy" : "245F";
        settings.trailer.assign (state.begin() + (std::ptrdiff_t) found.size, state.end());
        return settings;
    }

    /** What a parameter's value means to the plug-in: a switch is on from half its travel, any
        other parameter is the value in its own units that the plug-in holds as a float (and saves). */
    static double meaningOf (const Parameter& parameter, double value)
    {
        if (parameter.info == nullptr || parameter.info->isSwitch)
            return (float) value >= 0.5f ? 1.0 : 0.0;
        return parameter.info->normalisableRange().convertFrom0to1 ((float) value);
    }

    /** The same settings: each parameter means the same, to within what the float the plug-in
        holds it in keeps of its range. A value a host set through the controller (a double) may sit
        between two steps of a switch, or between two floats of the range, and restores as the
        plug-in took it. */
    bool sameSettings (const Settings& a, const Settings& b) const
    {
        if (a.circuit != b.circuit || a.trailer != b.trailer || a.values.size() != b.values.size())
            return false;
        for (size_t i = 0; i < a.values.size(); ++i)
        {
            const auto& parameter = parameters[i];
            const double span = parameter.info != nullptr ? std::max (std::abs (parameter.info->start), std::abs (parameter.info->end)) : 1.0;
            if (std::abs (meaningOf (parameter, a.values[i]) - meaningOf (parameter, b.values[i])) > span / (1 << 21))
                return false;
        }
        return true;
    }
};

struct Host
{
    Module module { Module::EntryPoints { ModuleEntry, ModuleExit, GetPluginFactory } };
    std::unique_ptr<Instance> second; // restores what the fuzzed instance saved
    Bytes freshState;
    AudioThread audio;
};

Host* host = nullptr;

//==================================================================================================
/** The audio of one block: `channels` channels of `count` samples, of a kind. */
std::vector<std::vector<float>> audioOf (Audio kind, int channels, int count, int level, long start)
{
    std::vector<std::vector<float>> audio ((size_t) channels, std::vector<float> ((size_t) std::max (count, 0), 0.0f));
    const float scale = (float) (level + 1) / 256.0f; // up to full scale
    std::uint32_t x = (std::uint32_t) start * 2654435761u + 1u;
    for (int c = 0; c < channels; ++c)
    {
        for (int i = 0; i < count; ++i)
        {
            const long n = start + i;
            x = x * 1664525u + 1013904223u;
            const float random = (float) ((std::int32_t) (x >> 8) - (1 << 23)) / (float) (1 << 23);
            float& s = audio[(size_t) c][(size_t) i];
            switch (kind)
            {
                case Audio::silence: s = 0.0f; break;
                case Audio::noise: s = scale * random; break;
                case Audio::sine: s = scale * std::sin (0.0131f * (float) n + (float) c); break;
                case Audio::square: s = (n / 7 + c) % 2 == 0 ? scale : -scale; break;
                case Audio::nyquist: s = (n + c) % 2 == 0 ? scale : -scale; break;
                case Audio::denormals: s = 1.0e-40f * random; break;
                case Audio::notNumbers:
                    s = i % 5 == 0 ? std::numeric_limits<float>::quiet_NaN() : i % 7 == 0 ? std::numeric_limits<float>::infinity() : scale * random;
                    break;
                case Audio::huge: s = 1.0e30f * random; break;
                case Audio::count: break;
            }
        }
    }
    return audio;
}

bool bitwiseEqual (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

/** One process call: what the host hands over and what comes back. It lives until the audio
    thread is done with it. */
struct Block
{
    int count = 0, inputChannels = 0;
    std::vector<std::vector<float>> input, output;
    ParameterChanges changes;
    std::vector<std::pair<Vst::ParamID, double>> lastValues;
    bool flush = false;
    bool inputFinite = true;
    tresult result = kResultOk;
};

/** One process call as the host makes it, and what it must give. */
void process (Session& session, Reader& reader)
{
    auto block = std::make_shared<Block>();
    const int code = reader.u16();
    const int shape = reader.byte();
    const bool overLong = shape % 16 == 15;
    const int count = overLong ? std::max (session.maxBlock, 0) + 1 + code % 1000 : code % (std::max (session.maxBlock, 0) + 1);
    const auto kind = reader.choice<Audio>();
    const int level = reader.byte();
    block->count = count;

    // Changes for up to three parameters, up to three points each, at rising offsets.
    const int numChanged = reader.byte() % 4;
    for (int i = 0; i < numChanged; ++i)
    {
        const auto id = session.parameters[(size_t) (reader.byte() % (int) session.parameters.size())].id;
        int32 index = 0;
        auto* queue = block->changes.addParameterData (id, index);
        const int numPoints = 1 + reader.byte() % 3;
        int offset = 0;
        double value = 0.0;
        for (int p = 0; p < numPoints; ++p)
        {
            offset = std::min (std::max (count - 1, 0), offset + reader.u16() % (count + 1));
            value = reader.value();
            queue->addPoint (offset, value, index);
        }
        block->lastValues.emplace_back (id, value);
    }

    // A block of no samples, with the shape's bit 4, is a flush: parameter changes alone, no buses.
    block->flush = count == 0 && (shape & 16) != 0;
    block->inputChannels = session.inputChannels;
    block->input = audioOf (kind, block->inputChannels, count, level, session.steadySamples);
    block->output.assign (2, std::vector<float> ((size_t) std::max (count, 0), 0.0f));
    // A host's buffers are there even for a block of no samples.
    for (auto* channels : { &block->input, &block->output })
        for (auto& channel : *channels)
            channel.reserve (1);
    // Numbers in, numbers out: but the host's bypass gives the input of `latency` samples before,
    // which may be of the blocks before.
    long sinceNonFinite = session.samplesSinceNonFinite;
    for (int i = 0; i < count; ++i)
    {
        bool finite = true;
        for (const auto& channel : block->input)
            finite = finite && std::isfinite (channel[(size_t) i]);
        sinceNonFinite = finite ? sinceNonFinite + 1 : 0;
        block->inputFinite = block->inputFinite && finite;
    }
    block->inputFinite = block->inputFinite && session.samplesSinceNonFinite >= latency;
    session.samplesSinceNonFinite = sinceNonFinite;

    const bool wasActive = session.active;
    auto* instance = session.instance.get();
    host->audio.start (
        [block, instance]
        {
            float* in[2] = { block->inputChannels > 0 ? block->input[0].data() : nullptr, block->inputChannels > 1 ? block->input[1].data() : nullptr };
            float* out[2] = { block->output[0].data(), block->output[1].data() };
            allocationsInsideProcess = 0;
            countingAllocations = true;
            if (block->flush)
            {
                Vst::ProcessData flush;
                flush.symbolicSampleSize = Vst::kSample32;
                flush.inputParameterChanges = &block->changes;
                block->result = instance->processor->process (flush);
            }
            else
            {
                block->result = instance->process (in, block->inputChannels, out, block->count, &block->changes, Vst::kRealtime);
            }
            countingAllocations = false;
            check (allocationsInsideProcess == 0, "process allocated memory");

            // Beside other calls, whatever their order: a number out of numbers in.
            if (callsBesideTheAudio && block->inputFinite)
                for (const auto& channel : block->output)
                    for (float s : channel)
                        check (std::isfinite (s), "the output is not a number");
        });

    if (callsBesideTheAudio)
        return; // the next calls run beside it

    host->audio.finish();

    // A host keeps the controller in step with the automation it plays.
    for (const auto& [id, value] : block->lastValues)
    {
        session.instance->controller->setParamNormalized (id, value);
        session.sent (id, value);
    }

    if (block->flush)
    {
        check (block->result == kResultOk, "a flush of parameter changes was refused");
        return;
    }

    if (! wasActive)
    {
        if (count > 0)
        {
            check (block->result != kResultOk, "an inactive component processed audio");
            for (const auto& channel : block->output)
                for (float s : channel)
                    check (s == 0.0f, "an inactive component's output is not silence");
        }
        return;
    }
    check (block->result == kResultOk, "an active component refused to process");

    // The bypass takes a block from its start: the block is the input, `latency` samples late.
    bool withinUnit = true;
    for (int i = 0; i < count; ++i)
    {
        for (int c = 0; c < 2; ++c)
        {
            const auto& input = block->input;
            const float in = session.inputBusOn && block->inputChannels > 0 ? input[(size_t) std::min (c, block->inputChannels - 1)][(size_t) i] : 0.0f;
            auto& slot = session.line[c][(size_t) session.linePosition];
            const float delayed = slot;
            slot = in;
            withinUnit = withinUnit && ! (std::abs (in) > 1.0f);

            const float s = block->output[(size_t) c][(size_t) i];
            if (session.bypassed)
            {
                if (! bitwiseEqual (s, delayed))
                {
                    std::fprintf (stderr, "sample %d of channel %d: %.9g where the input of 60 samples before was %.9g\n", i, c, (double) s,
                                  (double) delayed);
                    fail ("the bypassed output is not the input at the latency");
                }
            }
            else
            {
                check (std::isfinite (s), "the output is not a number");
            }
        }
        session.linePosition = (session.linePosition + 1) % latency;
    }

    // The limiter's bound, once Analog Headroom has been fully on, the 245F circuit running and the
    // input within +-1 for longer than the headroom's and the circuit switch's glides, the latency
    // and the oversampler's filters take.
    const long settled = (long) (0.03 * session.rate) + latency + 1024;
    const bool limited = session.headroom == 1.0 && session.circuit == vorn::Circuit::phaseNetwork245F && ! session.bypassed;
    if (limited && withinUnit && session.steadySamples >= settled)
        for (const auto& channel : block->output)
            for (float s : channel)
                check (std::abs (s) <= largestLimitedOutput, "the output exceeds what the headroom limiter allows");
    session.steadySamples = limited && withinUnit ? session.steadySamples + count : 0;
}

/** A state restored into a second instance gives the same settings. */
void checkRestoresElsewhere (Session& session, const Bytes& state)
{
    if (callsBesideTheAudio)
        return;
    auto& second = *host->second;
    check (second.setState (host->freshState), "a fresh state is refused");
    check (second.setState (state), "a saved state is refused");
    const auto here = session.settingsOf (*session.instance), there = session.settingsOf (second);
    if (! session.sameSettings (here, there))
    {
        for (size_t i = 0; i < here.values.size(); ++i)
            std::fprintf (stderr, "%s: %.17g saved, %.17g restored\n", session.parameters[i].title.c_str(), here.values[i], there.values[i]);
        std::fprintf (stderr, "circuit %s saved, %s restored\n", here.circuit.c_str(), there.circuit.c_str());
        fail ("a saved state restores other settings");
    }
}

/** A saved state, damaged as a host's disk or a transfer may damage it. */
Bytes damaged (Bytes state, Reader& reader)
{
    switch (reader.byte() % 5)
    {
        case 0: return state;
        case 1: state.resize ((size_t) reader.u16() % (state.size() + 1)); return state;
        case 2:
            if (! state.empty())
                state[(size_t) reader.u16() % state.size()] ^= (char) (1 + reader.byte() % 255);
            return state;
        case 3: state.insert (state.end(), (size_t) (1 + reader.byte() % 64), (char) reader.byte()); return state;
        default: return {};
    }
}

void query (Session& session, Reader& reader)
{
    auto* controller = session.instance->controller;
    switch (reader.choice<Query>())
    {
        case Query::latency:
            if (session.active)
                check (session.instance->processor->getLatencySamples() == (uint32) latency, "the latency is not 60 samples");
            break;
        case Query::tail:
        {
            const auto tail = session.instance->processor->getTailSamples();
            if (session.rate > 0.0 && std::isfinite (session.rate) && ! callsBesideTheAudio)
                check ((double) tail == std::round (0.05 * session.rate) || tail == Vst::kNoTail, "the tail is not 0.05 s");
            break;
        }
        case Query::units:
        {
            Vst::IUnitInfo* units = nullptr;
            if (controller->queryInterface (Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)) == kResultOk)
            {
                Vst::UnitInfo unit {};
                for (int32 i = 0; i < units->getUnitCount() + 1; ++i)
                    units->getUnitInfo (i, unit);
                units->release();
            }
            break;
        }
        case Query::programs:
        {
            Vst::IUnitInfo* units = nullptr;
            if (controller->queryInterface (Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)) == kResultOk)
            {
                Vst::ProgramListInfo list {};
                Vst::String128 name {};
                for (int32 i = 0; i < units->getProgramListCount() + 1; ++i)
                    if (units->getProgramListInfo (i, list) == kResultTrue)
                        for (int32 p = -1; p <= list.programCount; ++p)
                            units->getProgramName (list.id, p, name);
                units->release();
            }
            break;
        }
        case Query::parameterTexts:
        {
            const auto& parameter = session.parameters[(size_t) (reader.byte() % (int) session.parameters.size())];
            Vst::String128 text {};
            const auto value = reader.value();
            if (controller->getParamStringByValue (parameter.id, value, text) == kResultOk)
            {
                Vst::ParamValue back = 0.0;
                if (controller->getParamValueByString (parameter.id, text, back) == kResultOk)
                    check (std::isfinite (back), "a parameter's text reads back as no number");
            }
            break;
        }
        case Query::busInfo:
        {
            Vst::BusInfo info {};
            for (auto direction : { Vst::kInput, Vst::kOutput })
                for (int32 i = 0; i < session.instance->component->getBusCount (Vst::kAudio, direction) + 1; ++i)
                    session.instance->component->getBusInfo (Vst::kAudio, direction, i, info);
            break;
        }
        case Query::count: break;
    }
}

/** The calls that hosts make only while no audio runs wait for the block handed over. */
void call (Session& session, Reader& reader)
{
    const auto which = reader.choice<Call>();
    const bool besideTheAudio = which == Call::setParameter || which == Call::saveState || which == Call::restoreState
                                || which == Call::controllerState || which == Call::query;
    if (! besideTheAudio || which == Call::process)
        host->audio.finish();

    auto& instance = *session.instance;
    switch (which)
    {
        case Call::arrange:
        {
            const auto arrangement = reader.choice<Arrangement>();
            if (arrangement == Arrangement::inputBusOff || arrangement == Arrangement::inputBusOn)
            {
                const bool on = arrangement == Arrangement::inputBusOn;
                if (instance.component->activateBus (Vst::kAudio, Vst::kInput, 0, on) == kResultOk)
                    session.inputBusOn = on;
                break;
            }
            Vst::SpeakerArrangement in = arrangement == Arrangement::mono ? Vst::SpeakerArr::kMono
                                         : arrangement == Arrangement::threeChannels ? Vst::SpeakerArr::k30Cine
                                                                                     : Vst::SpeakerArr::kStereo;
            Vst::SpeakerArrangement out = arrangement == Arrangement::monoOutput ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
            const auto taken = instance.processor->setBusArrangements (&in, 1, &out, 1) == kResultTrue;
            if (arrangement == Arrangement::threeChannels || arrangement == Arrangement::monoOutput)
                check (! taken, "an arrangement the plug-in cannot take was taken");

            // The host reads back what the plug-in holds.
            Vst::SpeakerArrangement held = 0;
            check (instance.processor->getBusArrangement (Vst::kInput, 0, held) == kResultOk, "no input arrangement");
            session.inputChannels = Vst::SpeakerArr::getChannelCount (held);
            check (session.inputChannels == 1 || session.inputChannels == 2, "the plug-in holds an input it cannot take");
            break;
        }
        case Call::setUp:
        {
            // The rate, the largest block, then flags: offline (bit 0), 64 bits (bits 1-3 all
            // set), a largest block of none or below (bits 4-6: 7, 6).
            const double rate = rates[reader.byte() % numRates];
            const int code = reader.u16();
            const int flags = reader.byte();
            const int blockFlags = (flags >> 4) & 7;
            const int maxBlock = blockFlags == 7 ? 0 : blockFlags == 6 ? -1 : 1 + code % 8192;
            const bool sixtyFourBits = ((flags >> 1) & 7) == 7;
            const auto mode = (flags & 1) == 0 ? Vst::kRealtime : Vst::kOffline;
            Vst::ProcessSetup setup { mode, sixtyFourBits ? Vst::kSample64 : Vst::kSample32, maxBlock, rate };
            const auto taken = instance.processor->setupProcessing (setup) == kResultOk;
            check (! (taken && sixtyFourBits), "64-bit processing was taken by a plug-in that offers 32 bits only");
            if (taken)
            {
                session.rate = rate;
                session.maxBlock = maxBlock;
            }
            break;
        }
        case Call::activate:
        {
            const bool on = reader.byte() % 2 == 0;
            check (instance.component->setActive (on) == kResultOk, "setActive failed");
            session.active = on;
            if (on)
                session.prepared();
            break;
        }
        case Call::setProcessing: instance.processor->setProcessing (reader.byte() % 2 == 0); break;
        case Call::process: process (session, reader); break;
        case Call::setParameter:
        {
            const auto id = session.parameters[(size_t) (reader.byte() % (int) session.parameters.size())].id;
            const auto value = reader.value();
            instance.controller->setParamNormalized (id, value);
            if (! callsBesideTheAudio)
                session.sent (id, value);
            break;
        }
        case Call::saveState:
        {
            const auto state = instance.getState();
            check (! state.empty(), "no state saved");
            if (session.saved.size() == 4)
                session.saved.erase (session.saved.begin());
            session.saved.push_back (state);
            checkRestoresElsewhere (session, state);
            break;
        }
        case Call::restoreState:
        {
            const auto index = reader.byte();
            const auto& original = session.saved.empty() || index % 5 == 4 ? host->freshState : session.saved[index % session.saved.size()];
            const auto state = damaged (original, reader);
            const bool taken = instance.setState (state);
            check (taken == ! state.empty(), "the answer to setState is not what the wrapper gives for such a stream");
            if (! callsBesideTheAudio)
                session.restored();
            break;
        }
        case Call::controllerState:
        {
            const auto& state = session.saved.empty() ? host->freshState : session.saved.back();
            MemoryStream stream (const_cast<char*> (state.data()), (TSize) state.size());
            instance.controller->setComponentState (&stream);
            break;
        }
        case Call::query: query (session, reader); break;
        case Call::count: break;
    }

    if (! besideTheAudio || ! callsBesideTheAudio)
        session.checkEveryCall();
}

//==================================================================================================
// The seeds: one sequence for each scenario of the host-behaviour tests.

Writer started (double rate, int maxBlock, Arrangement arrangement = Arrangement::stereo)
{
    Writer w;
    int rateIndex = 0;
    for (int i = 0; i < numRates; ++i)
        if (rates[i] == rate)
            rateIndex = i;
    w.put (Call::arrange).put (arrangement);
    w.put (Call::setUp).u8 (rateIndex).u16 (maxBlock - 1).u8 (0);
    w.put (Call::activate).u8 (0).put (Call::setProcessing).u8 (0);
    return w;
}

Writer& block (Writer& w, int count, Audio kind = Audio::noise, int level = 127)
{
    return w.put (Call::process).u16 (count).u8 (0).put (kind).u8 (level).u8 (0);
}

/** A block past the largest the host set up: that plus one plus `beyond`. */
Writer& overLongBlock (Writer& w, int beyond) { return w.put (Call::process).u16 (beyond).u8 (15).put (Audio::noise).u8 (127).u8 (0); }

Writer& blockWithChange (Writer& w, int count, int parameter, int offset, Value value, int fraction = 0)
{
    w.put (Call::process).u16 (count).u8 (0).put (Audio::noise).u8 (127).u8 (1).u8 (parameter).u8 (0).u16 (offset).put (value);
    if (value == Value::fraction)
        w.u16 (fraction);
    return w;
}

std::vector<std::pair<std::string, Writer>> scenarios()
{
    std::vector<std::pair<std::string, Writer>> all;
    constexpr int bypassIndex = 8; // after the plug-in's eight parameters

    {
        auto w = started (48000.0, 512);
        for (int i = 0; i < 20; ++i)
            block (w, 512);
        all.emplace_back ("render", w);
    }
    {
        Writer w;
        w.put (Call::arrange).put (Arrangement::threeChannels).put (Call::arrange).put (Arrangement::monoOutput);
        w.put (Call::arrange).put (Arrangement::mono).put (Call::activate).u8 (0);
        block (w, 256);
        w.put (Call::arrange).put (Arrangement::stereo).put (Call::arrange).put (Arrangement::inputBusOff);
        block (w, 256);
        w.put (Call::arrange).put (Arrangement::inputBusOn);
        block (w, 256);
        all.emplace_back ("arrangements-refused-and-buses-switched", w);
    }
    {
        auto w = started (44100.0, 512);
        block (w, 512);
        w.put (Call::activate).u8 (1).put (Call::setUp).u8 (2).u16 (63).u8 (0).put (Call::activate).u8 (0);
        block (w, 64).put (Call::activate).u8 (1).put (Call::setUp).u8 (3).u16 (2047).u8 (1).put (Call::activate).u8 (0);
        block (w, 2048).put (Call::activate).u8 (1).put (Call::setUp).u8 (0).u16 (0).u8 (0).put (Call::activate).u8 (0);
        block (w, 1);
        all.emplace_back ("set-up-again-at-other-rates", w);
    }
    {
        auto w = started (48000.0, 512);
        for (int count : { 1, 511, 2, 300, 512, 0, 17 })
            block (w, count);
        all.emplace_back ("blocks-of-any-size", w);
    }
    {
        auto w = started (48000.0, 512);
        for (int i = 0; i < 4; ++i)
            block (w, 512, Audio::silence);
        blockWithChange (w, 512, 3, 100, Value::fraction, 16384);
        all.emplace_back ("silence-and-a-change-inside-a-block", w);
    }
    {
        Writer w;
        w.put (Call::setUp).u8 (0).u16 (511).u8 (14); // 64 bits
        w.put (Call::arrange).put (Arrangement::stereo).put (Call::setUp).u8 (0).u16 (511).u8 (0).put (Call::activate).u8 (0);
        block (w, 512);
        all.emplace_back ("sixty-four-bits-refused", w);
    }
    {
        auto w = started (48000.0, 512);
        block (w, 512);
        blockWithChange (w, 512, bypassIndex, 0, Value::one);
        block (w, 512, Audio::notNumbers);
        blockWithChange (w, 512, 2, 200, Value::fraction, 60000);
        blockWithChange (w, 512, bypassIndex, 0, Value::zero);
        block (w, 512);
        all.emplace_back ("bypass-on-and-off", w);
    }
    {
        Writer w;
        for (auto q : { Query::units, Query::programs, Query::busInfo, Query::tail, Query::latency })
            w.put (Call::query).put (q);
        all.emplace_back ("units-and-program-lists", w);
    }
    {
        Writer w;
        for (int p = 0; p < 9; ++p)
            w.put (Call::query).put (Query::parameterTexts).u8 (p).put (Value::fraction).u16 (12345);
        all.emplace_back ("parameter-texts", w);
    }
    {
        auto w = started (48000.0, 512);
        block (w, 512);
        w.put (Call::setParameter).u8 (0).put (Value::fraction).u16 (30000).put (Call::saveState);
        w.put (Call::restoreState).u8 (0).u8 (1).u16 (40); // cut short
        w.put (Call::restoreState).u8 (0).u8 (2).u16 (20).u8 (7); // a byte changed
        block (w, 512);
        w.put (Call::restoreState).u8 (0).u8 (0).put (Call::controllerState);
        block (w, 512);
        all.emplace_back ("states-while-audio-runs", w);
    }
    {
        auto w = started (48000.0, 512);
        for (int p = 0; p < 9; ++p)
        {
            blockWithChange (w, 512, p, 100, Value::notANumber);
            w.put (Call::setParameter).u8 (p).put (Value::notANumber);
            block (w, 512);
        }
        all.emplace_back ("values-that-are-not-numbers", w);
    }
    {
        auto w = started (48000.0, 64);
        overLongBlock (w, 63);
        overLongBlock (w, 999);
        block (w, 64);
        all.emplace_back ("a-block-longer-than-prepared", w);
    }
    {
        Writer w;
        w.put (Call::arrange).put (Arrangement::stereo).put (Call::setUp).u8 (0).u16 (511).u8 (0);
        block (w, 512);
        w.put (Call::activate).u8 (0);
        block (w, 512);
        all.emplace_back ("processing-before-activation", w);
    }
    return all;
}

int writeSeeds (const std::string& folder)
{
    std::error_code error;
    std::filesystem::create_directories (folder, error);
    int written = 0;
    for (const auto& [name, writer] : scenarios())
    {
        std::ofstream file (std::filesystem::path (folder) / (name + ".sequence"), std::ios::binary);
        file.write (reinterpret_cast<const char*> (writer.bytes.data()), (std::streamsize) writer.bytes.size());
        written += file ? 1 : 0;
    }
    std::printf ("wrote %d sequences into %s\n", written, folder.c_str());
    return written == (int) scenarios().size() ? 0 : 1;
}
} // namespace

// libFuzzer's entry points, called by its driver.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    const std::string seedOption = "-write_host_seeds=";
    for (int i = 1; i < *argc; ++i)
        if (std::string ((*argv)[i]).rfind (seedOption, 0) == 0)
            std::exit (writeSeeds (std::string ((*argv)[i]).substr (seedOption.size())));

    __sanitizer_install_malloc_and_free_hooks (onAllocation, onRelease);

    // The module is loaded before fuzzing starts, so that its coverage counts from the first input.
    host = new Host();
    check (host->module.isLoaded(), host->module.error().c_str());
    host->second = std::make_unique<Instance> (host->module);
    check (host->second->isValid(), "no instance of the plug-in");
    host->freshState = host->second->getState();
    check (! host->freshState.empty(), "a fresh instance saves no state");
    std::atexit ([] { delete host; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Every sequence starts with a fresh instance, as a host inserts the plug-in.
    Reader reader (data, size);
    Session session (host->module);
    for (int calls = 0; ! reader.empty() && calls < 200; ++calls)
        call (session, reader);

    host->audio.finish();
    session.instance->processor->setProcessing (false);
    session.instance->component->setActive (false);
    return 0;
}
