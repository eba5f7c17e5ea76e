// What a VST3 host asks of the module beyond loading and rendering it, asked as a host asks it,
// through the VST3 interfaces alone: buses switched on and off, the processing set up again at
// other rates and block sizes, blocks of every size, the host's bypass, the controller's units and
// program lists, parameter texts both ways, and states handed over in awkward streams.

#include "AllocationCounter.h"
#include "module/ModuleTestSupport.h"

#include "pluginterfaces/vst/ivstunits.h"
#include "public.sdk/source/common/memorystream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

using namespace Steinberg;
using namespace vorn::moduletest;
using vorn::modulehost::Instance;
using vorn::modulehost::ParameterChanges;

namespace
{
/** One instance of the module this run tests, with the processing steps a host takes. */
struct Host
{
    vorn::modulehost::Module module { paths().module };
    Instance instance { module };

    bool arrange (int inputChannels) { return instance.arrange (inputChannels); }
    bool start (double rate, int maxBlock) { return instance.start (rate, maxBlock, Vst::kRealtime); }
    void stop() { instance.stop(); }

    /** One process call on `count` samples of stereo input from `input` (left, then right,
        each `stride` samples long) at `offset`, into `output` likewise. */
    tresult process (const std::vector<float>& input, std::vector<float>& output, int stride, int offset, int count,
                     ParameterChanges* changes = nullptr, uint64 inputSilence = 0, uint64* outputSilence = nullptr)
    {
        float* in[2] = { const_cast<float*> (input.data()) + offset, const_cast<float*> (input.data()) + stride + offset };
        float* out[2] = { output.data() + offset, output.data() + stride + offset };
        return instance.process (in, 2, out, count, changes, Vst::kRealtime, inputSilence, outputSilence);
    }

    /** Renders the whole input in blocks of the sizes given, over and over. */
    std::vector<float> render (const std::vector<float>& input, int stride, const std::vector<int>& blockSizes)
    {
        std::vector<float> output (input.size(), 0.0f);
        size_t next = 0;
        for (int offset = 0; offset < stride;)
        {
            const int count = std::min (blockSizes[next++ % blockSizes.size()], stride - offset);
            if (process (input, output, stride, offset, count) != kResultOk)
                return {};
            offset += count;
        }
        return output;
    }

    Vst::ParamID idOf (const char* title)
    {
        for (int32 i = 0; i < instance.controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            if (instance.controller->getParameterInfo (i, info) == kResultOk && vorn::modulehost::toUtf8 (info.title) == title)
                return info.id;
        }
        ADD_FAILURE() << "no parameter titled " << title;
        return 0;
    }
};

constexpr int length = 9600;

std::vector<float> noise (float scale = 0.5f)
{
    std::vector<float> samples (2 * length);
    std::uint32_t x = 11;
    for (auto& s : samples)
    {
        x = x * 1664525u + 1013904223u;
        s = scale * (float) ((std::int32_t) (x >> 8) - (1 << 23)) / (float) (1 << 24);
    }
    return samples;
}

/** The render of a fresh instance, started at this rate and maximum block size. */
std::vector<float> freshRender (const std::vector<float>& input, double rate, int maxBlock, const std::vector<int>& blockSizes)
{
    Host host;
    EXPECT_TRUE (host.instance.isValid() && host.arrange (2) && host.start (rate, maxBlock));
    auto output = host.render (input, length, blockSizes);
    host.stop();
    return output;
}

size_t samplesThatDiffer (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return std::max (a.size(), b.size());
    size_t count = 0;
    for (size_t i = 0; i < a.size(); ++i)
        count += a[i] != b[i] ? 1 : 0;
    return count;
}

/** A host's stream that hands out a few bytes a read, as some hosts' file streams do. */
class TrickleStream final : public IBStream
{
public:
    explicit TrickleStream (Bytes contents = {}) : data (std::move (contents)) {}

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto count = std::min<int64> ({ (int64) numBytes, (int64) 3, (int64) data.size() - position });
        if (count > 0)
            std::memcpy (buffer, data.data() + position, (size_t) count);
        position += std::max<int64> (count, 0);
        if (numBytesRead != nullptr)
            *numBytesRead = (int32) std::max<int64> (count, 0);
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        const auto count = numBytes;
        if ((size_t) position + (size_t) count > data.size())
            data.resize ((size_t) position + (size_t) count);
        std::memcpy (data.data() + position, buffer, (size_t) count);
        position += count;
        if (numBytesWritten != nullptr)
            *numBytesWritten = count;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) data.size();
        if (base + pos < 0)
            return kInvalidArgument;
        position = base + pos;
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    Bytes data;
    int64 position = 0;
};
} // namespace

/** Arrangements the plug-in cannot take are refused; as VST3 asks of a plug-in, it then holds the
    nearest arrangement it can take, which the host reads back and which is accepted when proposed.
    Buses switch off and on. */
TEST (ModuleHosting, ArrangementsRefusedAndBusesSwitchedOnAndOff)
{
    Host host;
    ASSERT_TRUE (host.instance.isValid()) << host.module.error();

    auto channels = [&] (Vst::BusDirection direction)
    {
        Vst::BusInfo bus {};
        EXPECT_EQ (host.instance.component->getBusInfo (Vst::kAudio, direction, 0, bus), kResultOk);
        return bus.channelCount;
    };

    // Accepted: mono in, stereo out (Module.BusesAndTheArrangementsItAccepts lists the others).
    ASSERT_TRUE (host.arrange (1));
    EXPECT_EQ (channels (Vst::kInput), 1);

    const Vst::SpeakerArrangement refused[][2] = {
        { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kMono },
        { Vst::SpeakerArr::k30Cine, Vst::SpeakerArr::kStereo },
        { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::k51 },
        { Vst::SpeakerArr::kEmpty, Vst::SpeakerArr::kStereo },
    };
    for (auto arrangement : refused)
    {
        Vst::SpeakerArrangement in = arrangement[0], out = arrangement[1];
        EXPECT_NE (host.instance.processor->setBusArrangements (&in, 1, &out, 1), kResultTrue) << in << " -> " << out;

        Vst::SpeakerArrangement heldIn = 0, heldOut = 0;
        ASSERT_EQ (host.instance.processor->getBusArrangement (Vst::kInput, 0, heldIn), kResultOk);
        ASSERT_EQ (host.instance.processor->getBusArrangement (Vst::kOutput, 0, heldOut), kResultOk);
        EXPECT_TRUE (heldIn == Vst::SpeakerArr::kMono || heldIn == Vst::SpeakerArr::kStereo) << "after refusing " << in << " -> " << out;
        EXPECT_EQ (heldOut, Vst::SpeakerArr::kStereo) << "after refusing " << in << " -> " << out;
        EXPECT_EQ (channels (Vst::kInput), heldIn == Vst::SpeakerArr::kMono ? 1 : 2);
        EXPECT_EQ (channels (Vst::kOutput), 2);
        EXPECT_EQ (host.instance.processor->setBusArrangements (&heldIn, 1, &heldOut, 1), kResultTrue) << "what it holds, proposed";
        ASSERT_TRUE (host.arrange (1));
    }

    // The two buses are switched off and on again; there is no second bus of either kind.
    for (auto direction : { Vst::kInput, Vst::kOutput })
    {
        EXPECT_EQ (host.instance.component->activateBus (Vst::kAudio, direction, 0, false), kResultOk);
        EXPECT_EQ (host.instance.component->activateBus (Vst::kAudio, direction, 0, true), kResultOk);
        EXPECT_NE (host.instance.component->activateBus (Vst::kAudio, direction, 1, true), kResultOk);
    }

    // And it still processes, at the latency.
    ASSERT_TRUE (host.arrange (2));
    ASSERT_TRUE (host.start (48000.0, 512));
    EXPECT_EQ (host.instance.processor->getLatencySamples(), (uint32) expectedLatency);
    EXPECT_EQ (host.render (noise(), length, { 512 }).size(), (size_t) 2 * length);
    host.stop();
}

/** A host sets the processing up again whenever the project's rate or its buffer size changes; each
    time the instance starts afresh, exactly as a new instance would, at the same latency. */
TEST (ModuleHosting, ProcessingSetUpAgainAtOtherRatesAndBlockSizesStartsAfresh)
{
    Host host;
    ASSERT_TRUE (host.instance.isValid() && host.arrange (2)) << host.module.error();
    const auto input = noise();

    struct Setup
    {
        double rate;
        int maxBlock;
    };
    for (auto setup : { Setup { 44100.0, 512 }, Setup { 96000.0, 64 }, Setup { 192000.0, 2048 }, Setup { 48000.0, 1 }, Setup { 44100.0, 512 } })
    {
        ASSERT_TRUE (host.start (setup.rate, setup.maxBlock)) << setup.rate << " Hz, " << setup.maxBlock;
        EXPECT_EQ (host.instance.processor->getLatencySamples(), (uint32) expectedLatency) << setup.rate << " Hz";
        const auto output = host.render (input, length, { setup.maxBlock });
        host.stop();

        const auto reference = freshRender (input, setup.rate, setup.maxBlock, { setup.maxBlock });
        EXPECT_EQ (samplesThatDiffer (output, reference), 0u) << setup.rate << " Hz, blocks of " << setup.maxBlock;
    }
}

/** Blocks of 1 sample, of the maximum, and of every size between, in any order: the same samples as
    blocks of one size. A block of 0 samples carries parameter changes alone. */
TEST (ModuleHosting, BlocksOfAnySizeGiveTheSameSamples)
{
    const auto input = noise();
    const auto reference = freshRender (input, 48000.0, 512, { 512 });
    ASSERT_EQ (reference.size(), (size_t) 2 * length);

    for (const auto& sizes : std::vector<std::vector<int>> { { 1 }, { 1, 511, 2, 300, 512, 0, 17 }, { 37 }, { 512, 0, 0, 64 } })
        EXPECT_EQ (samplesThatDiffer (freshRender (input, 48000.0, 512, sizes), reference), 0u) << "blocks of " << ::testing::PrintToString (sizes);

    // A flush: no audio, one change (Mono on), which the instance then holds.
    Host host;
    ASSERT_TRUE (host.instance.isValid() && host.arrange (2) && host.start (48000.0, 512));
    const auto mono = host.idOf ("Mono");
    ParameterChanges changes;
    int32 index = 0;
    changes.addParameterData (mono, index)->addPoint (0, 1.0, index);
    Vst::ProcessData flush;
    flush.symbolicSampleSize = Vst::kSample32;
    flush.inputParameterChanges = &changes;
    EXPECT_EQ (host.instance.processor->process (flush), kResultOk);
    host.stop();
    const auto settings = settingsOf (host.instance.getState());
    EXPECT_EQ (settings.values.at ("mono"), 1.0);
}

/** Input the host flags as silent, and a change of a parameter at a sample offset inside a block:
    the output flags never claim silence that is not there, and the change is taken. */
TEST (ModuleHosting, SilenceFlagsAndChangesInsideABlock)
{
    Host host;
    ASSERT_TRUE (host.instance.isValid() && host.arrange (2) && host.start (48000.0, 512));

    std::vector<float> input (2 * 512, 0.0f), output (2 * 512, 1.0f);
    uint64 outputSilence = 0;
    for (int block = 0; block < 4; ++block)
    {
        ASSERT_EQ (host.process (input, output, 512, 0, 512, nullptr, 3, &outputSilence), kResultOk);
        for (int channel = 0; channel < 2; ++channel)
        {
            const bool flagged = (outputSilence & (1ull << channel)) != 0;
            const bool silent =
                std::all_of (output.begin() + channel * 512, output.begin() + (channel + 1) * 512, [] (float s) { return s == 0.0f; });
            EXPECT_TRUE (silent) << "silence in, silence out (channel " << channel << ")";
            EXPECT_TRUE (! flagged || silent) << "channel " << channel << " is flagged silent but is not";
        }
    }

    // Sound again, with the separation moved at sample 100 of the block.
    const auto sound = noise();
    std::vector<float> out (sound.size());
    ParameterChanges changes;
    int32 index = 0;
    changes.addParameterData (host.idOf ("Separation"), index)->addPoint (100, 0.25, index);
    ASSERT_EQ (host.process (sound, out, length, 0, 512, &changes, 0, &outputSilence), kResultOk);
    EXPECT_EQ (outputSilence & 3u, 0u) << "sound is not flagged silent";
    ASSERT_EQ (host.process (sound, out, length, 512, 512), kResultOk);
    host.stop();
    EXPECT_TRUE (std::all_of (out.begin(), out.begin() + 1024, [] (float s) { return std::isfinite (s); }));
    EXPECT_NEAR (settingsOf (host.instance.getState()).values.at ("separation"), 2.5, 1e-6);
}

/** A host may hand a parameter a value that is not a number (a damaged automation lane, a script's
    division by zero), in the processor's parameter queue or through the controller: the parameter
    stays where it was and the output stays a number. Infinities and values past both ends of 0..1
    are limited to the range. */
TEST (ModuleHosting, ValuesThatAreNotNumbersLeaveTheParametersWhereTheyWere)
{
    Host host;
    ASSERT_TRUE (host.instance.isValid() && host.arrange (2) && host.start (48000.0, 512)) << host.module.error();
    const auto input = noise();
    std::vector<float> output (input.size());
    auto* controller = host.instance.controller;
    const double notANumber = std::numeric_limits<double>::quiet_NaN(), infinity = std::numeric_limits<double>::infinity();

    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (controller->getParameterInfo (i, info), kResultOk);
        const auto title = vorn::modulehost::toUtf8 (info.title);
        SCOPED_TRACE (title);

        for (const double value : { notANumber, infinity, -infinity, 1.5, -0.5 })
        {
            // Through the queue, at a sample offset, and through the controller.
            const auto before = controller->getParamNormalized (info.id);
            ParameterChanges changes;
            int32 index = 0;
            changes.addParameterData (info.id, index)->addPoint (100, value, index);
            ASSERT_EQ (host.process (input, output, length, 0, 512, &changes), kResultOk);
            controller->setParamNormalized (info.id, value);
            for (int block = 1; block < 12; ++block)
                ASSERT_EQ (host.process (input, output, length, block * 512, 512), kResultOk);

            EXPECT_TRUE (std::all_of (output.begin(), output.begin() + 12 * 512, [] (float s) { return std::isfinite (s); })) << value;
            const auto after = controller->getParamNormalized (info.id);
            if (std::isnan (value))
                EXPECT_EQ (after, before);
            else
                EXPECT_TRUE (after >= 0.0 && after <= 1.0) << value << " gives " << after;

            // Back to the factory setting for the next value.
            controller->setParamNormalized (info.id, info.defaultNormalizedValue);
        }
    }
    host.stop();
}

/** A host that hands over more samples than it announced (VST3 forbids it, but some do): the block
    is processed in pieces of the announced size, with the same samples as blocks of that size. */
TEST (ModuleHosting, BlocksLongerThanPreparedAreProcessedInPieces)
{
    const auto input = noise();
    const auto reference = freshRender (input, 48000.0, 64, { 64 });
    for (const auto& sizes : std::vector<std::vector<int>> { { 128 }, { 65, 1000, 63, 4097 } })
        EXPECT_EQ (samplesThatDiffer (freshRender (input, 48000.0, 64, sizes), reference), 0u) << "blocks of " << ::testing::PrintToString (sizes);

    // A largest block of none is taken as one sample.
    EXPECT_EQ (samplesThatDiffer (freshRender (input, 48000.0, 0, { 512 }), freshRender (input, 48000.0, 1, { 1 })), 0u);
}

/** Processing is for an active component: before setActive, a process call is refused and its
    output is silence, whatever the host's buffers held. */
TEST (ModuleHosting, ProcessingBeforeActivationIsRefusedWithSilence)
{
    Host host;
    ASSERT_TRUE (host.instance.isValid() && host.arrange (2)) << host.module.error();
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 512, 48000.0 };
    ASSERT_EQ (host.instance.processor->setupProcessing (setup), kResultTrue);

    const auto input = noise();
    std::vector<float> output (input.size(), 0.25f);
    EXPECT_NE (host.process (input, output, length, 0, 512), kResultOk);
    EXPECT_TRUE (std::all_of (output.begin(), output.begin() + 512, [] (float s) { return s == 0.0f; }));
    EXPECT_TRUE (std::all_of (output.begin() + length, output.begin() + length + 512, [] (float s) { return s == 0.0f; }));

    // Active, it processes.
    ASSERT_TRUE (host.start (48000.0, 512));
    EXPECT_EQ (host.process (input, output, length, 0, 512), kResultOk);
    host.stop();
}

TEST (ModuleHosting, SixtyFourBitProcessingIsRefused)
{
    Host host;
    ASSERT_TRUE (host.instance.isValid()) << host.module.error();
    EXPECT_EQ (host.instance.processor->canProcessSampleSize (Vst::kSample32), kResultTrue);
    EXPECT_NE (host.instance.processor->canProcessSampleSize (Vst::kSample64), kResultTrue);
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample64, 512, 48000.0 };
    EXPECT_NE (host.instance.processor->setupProcessing (setup), kResultOk);
    // Still fine for 32 bits afterwards.
    ASSERT_TRUE (host.arrange (2) && host.start (48000.0, 512));
    EXPECT_EQ (host.render (noise(), length, { 512 }).size(), (size_t) 2 * length);
    host.stop();
}

/** The host's bypass: one parameter, flagged as bypass, a switch of two steps. Switched on and off
    at block boundaries, each block is either the processed block or the input at the latency,
    with nothing in between; a saved state keeps it. */
TEST (ModuleHosting, TheHostsBypassSwitchesWithoutAGapAndIsKeptInTheState)
{
    Host host;
    ASSERT_TRUE (host.instance.isValid()) << host.module.error();
    const auto bypass = host.instance.bypassParameter();
    Vst::ParameterInfo info {};
    for (int32 i = 0; i < host.instance.controller->getParameterCount(); ++i)
        if (host.instance.controller->getParameterInfo (i, info) == kResultOk && info.id == bypass)
            break;
    ASSERT_EQ (info.id, bypass);
    EXPECT_NE (info.flags & Vst::ParameterInfo::kIsBypass, 0);
    EXPECT_EQ (info.stepCount, 1);
    EXPECT_EQ (info.defaultNormalizedValue, 0.0);

    const auto input = noise();
    const auto processed = freshRender (input, 48000.0, 512, { 512 });
    ASSERT_TRUE (host.arrange (2) && host.start (48000.0, 512));
    std::vector<float> output (input.size());
    const bool bypassedBlocks[] = { false, true, true,  false, true, false, false, true, false, false,
                                    true,  true, false, false, true, false, false, true, false };
    for (int block = 0; block * 512 < length; ++block)
    {
        const bool bypassed = bypassedBlocks[block % std::size (bypassedBlocks)];
        ParameterChanges changes;
        int32 index = 0;
        changes.addParameterData (bypass, index)->addPoint (0, bypassed ? 1.0 : 0.0, index);
        const int count = std::min (512, length - block * 512);
        ASSERT_EQ (host.process (input, output, length, block * 512, count, &changes), kResultOk);

        size_t wrong = 0;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = block * 512; i < block * 512 + count; ++i)
            {
                const auto at = (size_t) (channel * length + i);
                const float expected = bypassed ? (i >= expectedLatency ? input[at - expectedLatency] : 0.0f) : processed[at];
                wrong += output[at] != expected ? 1 : 0;
            }
        EXPECT_EQ (wrong, 0u) << "block " << block << (bypassed ? " (bypassed)" : " (processed)");
    }

    // Left bypassed, saved, and restored into another instance: bypassed there too.
    ParameterChanges on;
    int32 index = 0;
    on.addParameterData (bypass, index)->addPoint (0, 1.0, index);
    ASSERT_EQ (host.process (input, output, length, 0, 0, &on), kResultOk);
    host.stop();
    const auto state = host.instance.getState();

    Host restored;
    ASSERT_TRUE (restored.instance.setState (state));
    EXPECT_EQ (restored.instance.controller->getParamNormalized (bypass), 1.0);
    ASSERT_TRUE (restored.arrange (2) && restored.start (48000.0, 512));
    const auto output2 = restored.render (input, length, { 512 });
    restored.stop();
    ASSERT_EQ (output2.size(), input.size());
    EXPECT_EQ (output2[(size_t) expectedLatency + 1000], input[1000]) << "the restored instance is bypassed";
}

/** One unit, the root, and one program list of one program ("Default"), as hosts list them. */
TEST (ModuleHosting, UnitsAndProgramLists)
{
    Host host;
    ASSERT_TRUE (host.instance.isValid()) << host.module.error();
    Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (host.instance.controller->queryInterface (Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)), kResultOk);

    ASSERT_EQ (units->getUnitCount(), 1);
    Vst::UnitInfo unit {};
    ASSERT_EQ (units->getUnitInfo (0, unit), kResultTrue);
    EXPECT_EQ (unit.id, Vst::kRootUnitId);
    EXPECT_EQ (unit.parentUnitId, Vst::kNoParentUnitId);

    ASSERT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultTrue);
    EXPECT_EQ (unit.programListId, list.id);
    EXPECT_EQ (list.programCount, 1);
    Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), kResultTrue);
    EXPECT_EQ (vorn::modulehost::toUtf8 (name), "Default");
    EXPECT_NE (units->getProgramListInfo (1, list), kResultTrue);
    units->release();
}

/** Every parameter's text at both ends and the middle of its range reads back to the same value,
    the way a host turns typed text into a value. */
TEST (ModuleHosting, ParameterTextsReadBackToTheirValues)
{
    Host host;
    ASSERT_TRUE (host.instance.isValid()) << host.module.error();
    auto* controller = host.instance.controller;

    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (controller->getParameterInfo (i, info), kResultOk);
        const auto title = vorn::modulehost::toUtf8 (info.title);
        for (double value : { 0.0, 0.5, 1.0 })
        {
            Vst::String128 text {};
            ASSERT_EQ (controller->getParamStringByValue (info.id, value, text), kResultOk) << title;
            Vst::ParamValue back = -1.0;
            ASSERT_EQ (controller->getParamValueByString (info.id, text, back), kResultOk) << title << " '" << vorn::modulehost::toUtf8 (text) << "'";

            // The text shows the value to its last shown digit: read back, it gives the same text.
            Vst::String128 again {};
            ASSERT_EQ (controller->getParamStringByValue (info.id, back, again), kResultOk);
            EXPECT_EQ (vorn::modulehost::toUtf8 (again), vorn::modulehost::toUtf8 (text)) << title << " at " << value;
            // A switch's text names one of its steps; a knob's text is rounded to the digits it shows.
            const double expected = info.stepCount > 0 ? std::round (value * info.stepCount) / info.stepCount : value;
            EXPECT_NEAR (back, expected, info.stepCount > 0 || value != 0.5 ? 1e-3 : 0.01) << title << " '" << vorn::modulehost::toUtf8 (text) << "'";
        }
    }
}

/** The texts of values a host may hold that are no settings (not a number, infinite, past the ends
    of 0..1) read back as numbers in 0..1: a host that turns them back gets a value it can set. */
TEST (ModuleHosting, TextsOfValuesThatAreNoSettingsReadBackAsNumbers)
{
    Host host;
    ASSERT_TRUE (host.instance.isValid()) << host.module.error();
    auto* controller = host.instance.controller;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (controller->getParameterInfo (i, info), kResultOk);
        for (double value : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1.0, 2.0 })
        {
            Vst::String128 text {};
            if (controller->getParamStringByValue (info.id, value, text) != kResultOk)
                continue;
            Vst::ParamValue back = -1.0;
            if (controller->getParamValueByString (info.id, text, back) == kResultOk)
            {
                EXPECT_TRUE (back >= 0.0 && back <= 1.0) << vorn::modulehost::toUtf8 (info.title) << ": '" << vorn::modulehost::toUtf8 (text)
                                                          << "' gives " << back;
            }
        }
    }
}

/** A sample rate that is no rate (none, below zero, infinite, not a number) is refused by
    setupProcessing: the set-up stays as it was, and the plug-in then sounds as set up before. */
TEST (ModuleHosting, SampleRatesThatAreNoRatesAreRefused)
{
    const auto input = noise();
    Host host;
    ASSERT_TRUE (host.instance.isValid() && host.arrange (2)) << host.module.error();
    Vst::ProcessSetup valid { Vst::kRealtime, Vst::kSample32, 512, 44100.0 };
    ASSERT_EQ (host.instance.processor->setupProcessing (valid), kResultTrue);
    for (double rate : { 0.0, -48000.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 512, rate };
        EXPECT_NE (host.instance.processor->setupProcessing (setup), kResultTrue) << rate;
    }

    // Activated now, it runs at 44.1 kHz.
    for (auto direction : { Vst::kInput, Vst::kOutput })
        ASSERT_EQ (host.instance.component->activateBus (Vst::kAudio, direction, 0, true), kResultOk);
    ASSERT_EQ (host.instance.component->setActive (true), kResultOk);
    EXPECT_EQ (host.instance.processor->getLatencySamples(), (uint32) expectedLatency);
    const auto output = host.render (input, length, { 512 });
    host.instance.component->setActive (false);
    EXPECT_EQ (samplesThatDiffer (output, freshRender (input, 44100.0, 512, { 512 })), 0u);
}

/** Nothing allocates memory inside process: blocks of every size, parameter changes (the host's
    bypass among them), a block past the largest set up, which goes in pieces. The counter sees
    the module's allocations where it shares the test program's C library (Linux). */
TEST (ModuleHosting, NothingAllocatesInsideProcess)
{
#if defined(_WIN32)
    GTEST_SKIP() << "the Windows module carries its own C runtime, whose allocations the test program cannot count";
#else
    Host host;
    ASSERT_TRUE (host.instance.isValid() && host.arrange (2) && host.start (48000.0, 512)) << host.module.error();
    const auto input = noise();
    std::vector<float> output (input.size());
    const auto bypass = host.instance.bypassParameter();
    const auto gain = host.idOf ("Gain");
    int offset = 0;
    for (int count : { 512, 1, 300, 0, 512, 2000, 64 })
    {
        ParameterChanges changes;
        int32 index = 0;
        changes.addParameterData (gain, index)->addPoint (0, (double) count / 2000.0, index);
        changes.addParameterData (bypass, index)->addPoint (0, count == 300 ? 1.0 : 0.0, index);
        if (offset + count > length)
            offset = 0;
        vorn::test::ScopedAllocationCounter counter;
        ASSERT_EQ (host.process (input, output, length, offset, count, &changes), kResultOk);
        EXPECT_EQ (counter.count(), 0u) << "a block of " << count << " samples";
        offset += count;
    }
    host.stop();
#endif
}

/** States through a host's stream that moves a few bytes a call; empty, cut short or random
    states refused with the settings left as they were; the same state twice; the component's
    and the controller's states each alone. */
TEST (ModuleHosting, StatesThroughAwkwardStreamsAndDamagedStates)
{
    Host host;
    ASSERT_TRUE (host.instance.isValid()) << host.module.error();
    const auto tuned = storedBlock ("<VORN_TEVRAN_STEREO circuitRevision=\"2\"><PARAM id=\"gain\" value=\"6\"/>"
                                    "<PARAM id=\"separation\" value=\"9.5\"/><PARAM id=\"low\" value=\"1.5\"/></VORN_TEVRAN_STEREO>");
    ASSERT_TRUE (host.instance.setState (tuned));
    const auto saved = host.instance.getState();

    // Saved into a host's own stream: the same bytes. Read back from it three bytes a call: the
    // same settings, saved the same way.
    TrickleStream out;
    ASSERT_EQ (host.instance.component->getState (&out), kResultOk);
    EXPECT_EQ (out.data, saved);

    Host other;
    TrickleStream in (out.data);
    ASSERT_EQ (other.instance.component->setState (&in), kResultOk);
    EXPECT_EQ (other.instance.getState(), saved);

    // The same state twice in a row.
    ASSERT_TRUE (other.instance.setState (saved));
    ASSERT_TRUE (other.instance.setState (saved));
    EXPECT_EQ (other.instance.getState(), saved);

    // Damaged states change nothing. (JUCE's wrapper answers a readable stream with success
    // whatever the plug-in makes of it; what counts for the host is that nothing changed.)
    Bytes random (300);
    std::uint32_t x = 5;
    for (auto& b : random)
        b = (char) ((x = x * 1103515245u + 12345u) >> 16);
    struct Damaged
    {
        const char* what;
        Bytes bytes;
    };
    const Damaged damaged[] = {
        { "empty", {} },
        { "the header alone", Bytes (saved.begin(), saved.begin() + 8) },
        { "cut in the middle of the text", Bytes (saved.begin(), saved.begin() + 60) },
        { "random bytes", random },
    };
    for (const auto& d : damaged)
    {
        auto* stream = new MemoryStream();
        int32 written = 0;
        if (! d.bytes.empty())
            stream->write (const_cast<char*> (d.bytes.data()), (int32) d.bytes.size(), &written);
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        other.instance.component->setState (stream);
        stream->release();
        EXPECT_EQ (other.instance.getState(), saved) << d.what << ": the settings are as they were";
    }

    // The component's state on its own: restored without the controller being told, it is
    // the component's all the same, and the controller shows it (both halves share one instance).
    Host componentOnly;
    auto* stream = new MemoryStream();
    int32 written = 0;
    stream->write (const_cast<char*> (saved.data()), (int32) saved.size(), &written);
    stream->seek (0, IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ (componentOnly.instance.component->setState (stream), kResultOk);
    stream->release();
    EXPECT_EQ (componentOnly.instance.getState(), saved);

    // The controller's state on its own: it holds nothing of the settings (the component's state
    // holds them all), and saving or restoring it leaves the component's state alone.
    auto* controllerState = new MemoryStream();
    const auto savedController = host.instance.controller->getState (controllerState);
    EXPECT_TRUE (savedController == kResultOk || savedController == kNotImplemented) << savedController;
    controllerState->seek (0, IBStream::kIBSeekSet, nullptr);
    const auto restoredController = other.instance.controller->setState (controllerState);
    EXPECT_TRUE (restoredController == kResultOk || restoredController == kNotImplemented) << restoredController;
    controllerState->release();
    EXPECT_EQ (other.instance.getState(), saved) << "the controller's state leaves the component's alone";
}
