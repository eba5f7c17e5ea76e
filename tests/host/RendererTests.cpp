// tevran-render as a user runs it: command lines, exit codes and the files they leave.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "CommandLineTestSupport.h"
#include "PinnedHostView.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The path comes from a compile definition and is taken as an absolute one, so the tool can be
// started from whichever folder a test works in.
const juce::File renderer { juce::String (VORN_RENDER_TOOL) };

using namespace vorn::host::test;

// The tests pass bare file names such as demo.wav and then look for them with file(), so
// workingDirectory has to be the fixture's own directory for the two to meet.
CommandResult runRenderer (const juce::StringArray& arguments, const juce::File& workingDirectory)
{
    juce::StringArray command { renderer.getFullPathName() };
    command.addArray (arguments);
    return runCommand (command, workingDirectory);
}

// Channel c carries a sine of 300 + 200 c Hz with a peak of 0.3, so left (300 Hz) and right (500
// Hz) differ and swapped or merged channels would show. At 48 kHz, sample 40 of the left channel
// is a quarter of a cycle in (300 * 40 / 48000 = 0.25) and holds the peak.
juce::AudioBuffer<float> tone (int channels, int length, double rate)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (300.0 + 200.0 * c) * i / rate));
    return buffer;
}

/** The largest difference of the mono sum from the mid, as the report prints it. */
double reportedMonoDeviation (const juce::String& output)
{
    // From "largest difference -120.5 dBFS" this cuts out "-120.5". If the phrase is not in the
    // output the text is empty and the result is 0.0, which fails the callers' limit of -100, so a
    // report without the line cannot pass unnoticed.
    const auto line = output.fromFirstOccurrenceOf ("largest difference ", false, false);
    return line.upToFirstOccurrenceOf (" dBFS", false, false).getDoubleValue();
}

// Fixture for the tool's tests: the folder named by directory is where the tool runs, where the
// tests put their input files and where they look for what it wrote.
class Renderer : public TestInFolder
{
protected:
    Renderer() : TestInFolder ("tevran-render-test") {}

    /** Nothing half-written: no partial file is ever left behind. */
    void expectNoPartialFiles()
    {
        // The search goes into subfolders and uses EXPECT, so one call names every leftover. It
        // has to come after the runs it is meant to check.
        for (const auto& entry : juce::RangedDirectoryIterator (directory, true, "*", juce::File::findFiles))
            EXPECT_FALSE (entry.getFile().getFileName().endsWith (".partial")) << entry.getFile().getFullPathName();
    }
};
} // namespace

TEST_F (Renderer, DemoRenderWithReportAndPlot)
{
    // No input file is named, so the tool renders its own demo signal. Switching headroom off
    // makes the circuit linear, which the limit on the mono deviation further down depends on.
    const auto run = runRenderer ({ "-o", "demo.wav", "--set", "headroom=off", "--plot", "phase.png" }, directory);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    EXPECT_TRUE (run.output.contains ("Plug-in:   VORN Tevran Stereo")) << run.output;
    EXPECT_TRUE (run.output.contains ("Vendor:    VORN Audio Lab"));
    // A literal, whereas the describe test compares with VORN_PROJECT_VERSION: a new version
    // number has to be entered here by hand.
    EXPECT_TRUE (run.output.contains ("Version:   0.3.1"));
    // The same 60 samples appear as the extra length of the --keep-latency case and as
    // latencySamples in the describe test; a change of latency touches all three.
    EXPECT_TRUE (run.output.contains ("Latency:   60 samples"));
    EXPECT_TRUE (run.output.contains ("Low Dimension     171.9 Hz")) << run.output;
    EXPECT_TRUE (run.output.contains ("Analog Headroom   Off"));
    EXPECT_TRUE (run.output.contains ("Correlation of left and right"));

    // The demo is six seconds at 48 kHz; the latency is cut off, so the length is the input's.
    const auto audio = readWav (file ("demo.wav"));
    // Neither a rate nor --bits was given, so this line and the next also pin the tool's defaults,
    // 48 kHz and 24 bits.
    EXPECT_EQ (audio.rate, 48000.0);
    EXPECT_EQ (audio.bits, 24u);
    EXPECT_EQ (audio.samples.getNumChannels(), 2);
    EXPECT_EQ (audio.samples.getNumSamples(), 6 * 48000);
    EXPECT_GT (audio.samples.getMagnitude (0, 0, 2400), 0.05f); // no leading latency silence

    // Mono compatibility with the linear circuit: the mono sum is the gained mid to the noise
    // floor of float arithmetic.
    EXPECT_LT (reportedMonoDeviation (run.output), -100.0) << run.output;

    auto plot = juce::ImageFileFormat::loadFrom (file ("phase.png"));
    ASSERT_TRUE (plot.isValid());
    EXPECT_EQ (plot.getWidth(), 1200);
    EXPECT_EQ (plot.getHeight(), 760);
    expectNoPartialFiles();
}

TEST_F (Renderer, InputFilesLatencyAndBypass)
{
    writeWav (file ("mono44.wav"), tone (1, 22050, 44100.0), 44100.0, 16);
    writeWav (file ("stereo96.wav"), tone (2, 9600, 96000.0), 96000.0, 32);

    struct Case
    {
        // The output name has to stay the third argument, because the loop opens args[2] to read
        // the result.
        std::vector<const char*> args;
        double rate;
        int length;
        int bits;
    };
    // Without an option the output is as long as the input and has 24 bits. With --keep-latency it
    // grows by the latency, 22050 + 60 = 22110 samples. The last case uses a block size of 100,
    // which does not divide 9600 into an odd remainder, and still must give 9600 samples.
    const Case cases[] = {
        { { "mono44.wav", "-o", "a.wav" }, 44100.0, 22050, 24 },
        { { "mono44.wav", "-o", "b.wav", "--keep-latency", "--bits", "16" }, 44100.0, 22050 + 60, 16 },
        { { "stereo96.wav", "-o", "c.wav", "--bits", "32", "--block-size", "100" }, 96000.0, 9600, 32 },
    };

    for (const auto& c : cases)
    {
        juce::StringArray args;
        for (auto* a : c.args)
            args.add (a);
        const auto run = runRenderer (args, directory);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto audio = readWav (file (c.args[2]));
        EXPECT_EQ (audio.rate, c.rate) << c.args[2];
        // Two channels are expected for the mono input as well: the tool writes stereo whatever it
        // reads.
        EXPECT_EQ (audio.samples.getNumChannels(), 2);
        EXPECT_EQ (audio.samples.getNumSamples(), c.length) << c.args[2];
        EXPECT_EQ ((int) audio.bits, c.bits);
    }

    // Bypassed and with the latency removed, float output is the input itself.
    const auto run = runRenderer ({ "stereo96.wav", "-o", "bypassed.wav", "--bypass", "--bits", "32" }, directory);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The input is read back from its file instead of being generated again, so both sides of the
    // comparison have gone through the same WAV reader.
    const auto input = readWav (file ("stereo96.wav"));
    const auto output = readWav (file ("bypassed.wav"));
    // This has to stop the test on a mismatch, since the loop below indexes both buffers by the
    // input's length.
    ASSERT_EQ (output.samples.getNumSamples(), input.samples.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.samples.getNumSamples(); ++i)
            ASSERT_EQ (output.samples.getSample (c, i), input.samples.getSample (c, i)) << c << ", " << i;
    EXPECT_TRUE (run.output.contains ("bypassed"));
    expectNoPartialFiles();
}

TEST_F (Renderer, StatesAndTheLegacyCircuit)
{
    // The two runs are separate processes, so the settings can reach the second one only through
    // saved.state.
    auto run = runRenderer ({ "--no-render", "--set", "gain=6", "--set", "mono=on", "--save-state", "saved.state" }, directory);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (file ("saved.state").existsAsFile());

    run = runRenderer ({ "--no-render", "--load-state", "saved.state" }, directory);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("Gain              6.00")) << run.output;
    EXPECT_TRUE (run.output.contains ("Mono              On"));
    // The circuit is stored with the state: one saved by the current plug-in comes back as 245F,
    // in contrast to the state without a revision below.
    EXPECT_TRUE (run.output.contains ("Circuit:   245F phase network"));

    // A state of circuit revision 1, as the earlier circuit saved it, selects the legacy network.
    juce::MemoryBlock legacy;
    // The element has no circuitRevision attribute, and that absence is what stands for revision 1
    // here; the reference renders below write the attribute out instead. copyXmlToBinary adds the
    // header that JUCE's getXmlFromBinary looks for, so the bare XML text in the file would not
    // do.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<VORN_TEVRAN_STEREO><PARAM id=\"width\" value=\"50\"/></VORN_TEVRAN_STEREO>"), legacy);
    file ("legacy.state").replaceWithData (legacy.getData(), legacy.getSize());

    run = runRenderer ({ "-o", "legacy.wav", "--load-state", "legacy.state", "--plot", "legacy.png" }, directory);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("Circuit:   legacy network")) << run.output;
    EXPECT_TRUE (run.output.contains ("Width             50.0 %"));
    // The demo test had to switch headroom off for this limit. Here that is not needed, as
    // headroom acts on the 245F circuit only (see the places table in the next test).
    EXPECT_LT (reportedMonoDeviation (run.output), -100.0) << run.output;
    EXPECT_TRUE (file ("legacy.png").existsAsFile());
}

TEST_F (Renderer, DescribeGivesWhatTheHostSeesInThePluginsOwnTexts)
{
    // A state of the earlier circuit with one changed setting: the description follows it.
    juce::MemoryBlock legacy;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<VORN_TEVRAN_STEREO><PARAM id=\"width\" value=\"50\"/></VORN_TEVRAN_STEREO>"), legacy);
    file ("legacy.state").replaceWithData (legacy.getData(), legacy.getSize());

    // The first pass describes a fresh instance, with the 245F circuit and every value at its
    // default; the second describes the legacy circuit with width at 50. Both write host.json, so
    // the second run has to replace the first one's file.
    for (const bool withLegacyState : { false, true })
    {
        juce::StringArray args { "--no-render", "--describe", "host.json" };
        if (withLegacyState)
            args.addArray ({ "--load-state", "legacy.state" });
        const auto run = runRenderer (args, directory);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        // If the file is missing or is not JSON, parse gives an empty value whose members are
        // empty too, so the comparisons below fail with a message instead of crashing.
        const auto json = juce::JSON::parse (file ("host.json"));
        EXPECT_EQ (json["name"].toString(), "VORN Tevran Stereo");
        EXPECT_EQ (json["vendor"].toString(), "VORN Audio Lab");
        EXPECT_EQ (json["version"].toString(), VORN_PROJECT_VERSION);
        EXPECT_EQ ((int) json["latencySamples"], 60);
        EXPECT_EQ (json["circuit"].toString(), withLegacyState ? "legacy" : "245F");

        // The pinned host view, and beside it the circuits each parameter acts on and its row and
        // column on the panel.
        struct Placed
        {
            // The circuits' names joined with spaces, in the order in which the description lists
            // them.
            const char* circuits;
            const char* row;
            int column;
        };
        // Entry i belongs to hostView[i]. The assertion below checks only the count, so a change
        // of order in the pinned view has to be made here as well. One place may occur twice, as
        // knobs column 1 does, when the entries belong to different circuits.
        const Placed places[] = {
            { "legacy", "knobs", 1 }, { "legacy", "knobs", 2 }, { "245F", "knobs", 0 },           { "245F", "knobs", 1 },
            { "245F", "knobs", 2 },   { "245F", "knobs", 3 },   { "245F legacy", "switches", 1 }, { "245F", "switches", 0 },
        };
        static_assert (std::size (places) == vorn::pinned::numPinnedParameters);
        // The pointer leads into json's own data, so json has to outlive it. It is null when the
        // member is not an array, and the size is asserted before the loop because the two tables
        // are indexed with the same i.
        const auto* parameters = json["parameters"].getArray();
        ASSERT_NE (parameters, nullptr);
        ASSERT_EQ (parameters->size(), vorn::pinned::numPinnedParameters);
        for (int i = 0; i < parameters->size(); ++i)
        {
            const auto& p = parameters->getReference (i);
            const auto& pin = vorn::pinned::hostView[i];
            const auto& e = places[i];
            SCOPED_TRACE (pin.id);
            EXPECT_EQ (p["id"].toString(), pin.id);
            EXPECT_EQ (p["name"].toString(), pin.name);
            EXPECT_EQ (p["label"].toString(), pin.unit);
            EXPECT_EQ ((bool) p["switch"], pin.isSwitch());
            EXPECT_EQ (p["minimum"].toString(), pin.textAtMinimum);
            EXPECT_EQ (p["maximum"].toString(), pin.textAtMaximum);
            EXPECT_EQ (p["default"].toString(), pin.textAtDefault);
            // The legacy state names width alone, so the other parameters must still show their
            // default texts.
            const bool changed = withLegacyState && juce::String (pin.id) == "width";
            // The text comes without its unit, which the description gives separately as the
            // label; the tool's printed report shows the same setting as "50.0 %".
            EXPECT_EQ (p["value"].toString(), changed ? "50.0" : pin.textAtDefault);
            juce::StringArray circuits;
            // A missing list leaves circuits empty, and the comparison after it then fails.
            if (const auto* list = p["circuits"].getArray())
                for (const auto& circuit : *list)
                    circuits.add (circuit.toString());
            EXPECT_EQ (circuits.joinIntoString (" "), e.circuits);
            EXPECT_EQ (p["panel"]["row"].toString(), e.row);
            EXPECT_EQ ((int) p["panel"]["column"], e.column);
        }

        // Each circuit, with the revision its states record and its panel in reading order (the
        // order of the keyboard's focus and of the manual's tables).
        struct ExpectedCircuit
        {
            const char* name;
            const char* fullName;
            int revision;
            const char* panel;
        };
        // The order of the circuits counts, since they are compared by index. The panel strings
        // follow from the places above, row by row: for 245F the knobs in columns 0 to 3, then
        // headroom in switch column 0 and mono in column 1. A control that is moved has to be
        // changed in both tables.
        const ExpectedCircuit circuits[] = {
            { "245F", "245F phase network", 2, "gain separation low high headroom mono" },
            { "legacy", "legacy network", 1, "width range mono" },
        };
        const auto* described = json["circuits"].getArray();
        ASSERT_NE (described, nullptr);
        ASSERT_EQ (described->size(), (int) std::size (circuits));
        for (int i = 0; i < described->size(); ++i)
        {
            const auto& c = described->getReference (i);
            SCOPED_TRACE (circuits[i].name);
            EXPECT_EQ (c["name"].toString(), circuits[i].name);
            EXPECT_EQ (c["fullName"].toString(), circuits[i].fullName);
            EXPECT_EQ ((int) c["revision"], circuits[i].revision);
            juce::StringArray panel;
            if (const auto* list = c["panel"].getArray())
                for (const auto& id : *list)
                    panel.add (id.toString());
            EXPECT_EQ (panel.joinIntoString (" "), circuits[i].panel);
        }
    }
}

TEST_F (Renderer, ReferenceRendersThroughTheModuleAreBitIdentical)
{
    // The module's sound as a user renders it, pinned to the sample bits: the demo signal through
    // both circuits, bypass, a mono input file, several rates and host block sizes.
    writeWav (file ("mono44.wav"), tone (1, 22050, 44100.0), 44100.0, 32);
    juce::MemoryBlock legacy;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<VORN_TEVRAN_STEREO circuitRevision=\"1\"/>"), legacy);
    file ("legacy.state").replaceWithData (legacy.getData(), legacy.getSize());

    // A 64-bit FNV-1a hash over the samples' bytes, the whole first channel before the second.
    // Swapped channels or a single changed bit therefore give another value, and an empty buffer
    // gives the starting value.
    auto hashOf = [] (const juce::AudioBuffer<float>& samples)
    {
        std::uint64_t hash = 0xcbf29ce484222325ull;
        for (int c = 0; c < samples.getNumChannels(); ++c)
        {
            for (int i = 0; i < samples.getNumSamples(); ++i)
            {
                const float value = samples.getSample (c, i);
                std::uint32_t bits;
                // Copying the bits keeps apart what a comparison of floats would call equal, such
                // as 0.0 and -0.0.
                std::memcpy (&bits, &value, sizeof (bits));
                for (int b = 0; b < 4; ++b)
                {
                    // Shifting takes the lowest byte first whatever the machine's byte order: 1.0f
                    // has the bits 0x3f800000 and goes in as 00, 00, 80, 3f. The multiplication
                    // after it wraps modulo 2^64, which is well defined for an unsigned type.
                    hash ^= (bits >> (8 * b)) & 0xffu;
                    hash *= 0x100000001b3ull;
                }
            }
        }
        return hash;
    };

    struct Case
    {
        std::vector<const char*> args;
        std::uint64_t expectedHash;
    };
    // The hashes are tied to the exact output, so an intended change to the sound, the demo signal
    // or a default setting needs new values. A failing case prints the hash it found in
    // hexadecimal, ready for this table.
    const Case cases[] = {
        { {}, 0x9c8508dc38e9a326ull },
        { { "--demo-rate", "44100", "--set", "low=6", "--set", "high=2", "--set", "gain=7" }, 0x8a075549938d71f3ull },
        { { "--demo-rate", "96000", "--block-size", "7", "--set", "headroom=off", "--set", "mono=on" }, 0x3a47660aa80b16faull },
        { { "--load-state", "legacy.state", "--set", "range=1000", "--set", "width=150" }, 0x8e35dedd80711809ull },
        { { "--load-state", "legacy.state", "--demo-rate", "192000", "--block-size", "4096" }, 0x99028f2e167373baull },
        { { "--bypass", "--keep-latency" }, 0xd4ddd9665a521b3dull },
        { { "mono44.wav", "--set", "separation=10" }, 0x1ea7e049fe34ca56ull },
        { { "mono44.wav", "--load-state", "legacy.state" }, 0x2d1877d3d1c9a3d8ull },
    };

    for (const auto& c : cases)
    {
        // With 32 bits the file holds the float samples themselves; 16 or 24 bits would round them
        // and hide small differences from the hash.
        juce::StringArray args { "-o", "render.wav", "--bits", "32", "-q" };
        for (auto* a : c.args)
            args.add (a);
        const auto run = runRenderer (args, directory);
        // All cases write the same render.wav, so a failed run has to end the test here, before
        // the file of an earlier case is hashed in its place.
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto hash = hashOf (readWav (file ("render.wav")).samples);
        EXPECT_EQ (hash, c.expectedHash) << args.joinIntoString (" ") << ": 0x" << std::hex << hash;
    }
}

TEST_F (Renderer, SameSamplesOnAProcessorWithoutAvx)
{
    // The module runs on every 64-bit x86 processor and takes wider vector instructions only where
    // the processor offers them. QEMU's baseline processor has SSE2 and no AVX, and stops a
    // program at the first AVX instruction: there the module must render the same samples as on
    // this machine, with whatever it offers.
    const juce::File emulator ("/usr/bin/qemu-x86_64");
    if (! emulator.existsAsFile())
        GTEST_SKIP() << "QEMU's user-mode emulator (Debian's qemu-user) is not installed";

    // Between them the two command lines cover the default rate and 96 kHz, and the default block
    // size and blocks of 7 samples, which are shorter than a vector loop's usual stride.
    const juce::StringArray commandLines[] = {
        { "--set", "low=6", "--set", "headroom=on" },
        { "--demo-rate", "96000", "--block-size", "7", "--set", "mono=on" },
    };

    for (const auto& arguments : commandLines)
    {
        juce::StringArray here { renderer.getFullPathName(), "-o", "here.wav", "--bits", "32", "-q" };
        // The emulator's own options come first, then the program to run, then that program's
        // arguments. The output name differs from the native run's so that both files are there to
        // compare.
        juce::StringArray baseline {
            emulator.getFullPathName(), "-cpu", "qemu64", renderer.getFullPathName(), "-o", "baseline.wav", "--bits", "32", "-q"
        };
        here.addArray (arguments);
        baseline.addArray (arguments);

        const auto nativeRun = runCommand (here, directory);
        const auto emulatedRun = runCommand (baseline, directory);
        ASSERT_EQ (nativeRun.exitCode, 0) << nativeRun.output;
        ASSERT_EQ (emulatedRun.exitCode, 0) << emulatedRun.output;

        const auto expected = readWav (file ("here.wav")).samples;
        const auto actual = readWav (file ("baseline.wav")).samples;
        // The lengths have to agree before memcmp, which reads expected's length from both
        // buffers; the check after it keeps two empty renders from counting as equal.
        ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());
        ASSERT_GT (expected.getNumSamples(), 0);
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (actual.getReadPointer (c), expected.getReadPointer (c), sizeof (float) * (size_t) expected.getNumSamples()), 0)
                << arguments.joinIntoString (" ") << ", channel " << c;
    }
}

TEST_F (Renderer, SamplesThatAreNotNumbersAreReported)
{
    // A float file with a NaN and an infinity in it: the render is written and finite (the
    // plug-in takes them as silence), the report says where they were, and the exit code says
    // that something was wrong. Bypassed, they pass through to the output and are reported there.
    auto samples = tone (2, 9600, 48000.0);
    // The NaN is the earlier of the two, so the report must name it as the first: sample 1000,
    // left, at 1000 / 48000 = 0.0208 s, printed as 0.021 s.
    samples.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
    samples.setSample (1, 2000, -std::numeric_limits<float>::infinity());
    // The file needs 32-bit float samples, because integer formats cannot hold a NaN or an
    // infinity.
    writeWav (file ("broken.wav"), samples, 48000.0, 32);

    struct Case
    {
        const char* bypass;
        const char* report;
        bool outputFinite;
    };
    const Case cases[] = {
        { "", "input 2, the first at sample 1000 (0.021 s, left); output none", true },
        { "--bypass", "input 2, the first at sample 1000 (0.021 s, left); output 2, the first at sample 1000 (0.021 s, left)", false },
    };

    for (const auto& c : cases)
    {
        juce::StringArray args { "broken.wav", "-o", "out.wav", "--bits", "32" };
        if (*c.bypass != 0)
            args.add (c.bypass);
        const auto run = runRenderer (args, directory);
        // Code 3 is separate from the 1 and 2 of the error cases below: here the output file is
        // complete and can be read, which the following lines rely on.
        EXPECT_EQ (run.exitCode, 3) << run.output;
        EXPECT_TRUE (run.output.contains (juce::String ("Samples that are not numbers (NaN or infinite): ") + c.report)) << run.output;
        EXPECT_TRUE (run.output.contains ("holds samples that are not numbers")) << run.output;

        const auto audio = readWav (file ("out.wav"));
        ASSERT_EQ (audio.samples.getNumSamples(), 9600);
        int nonFinite = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.samples.getNumSamples(); ++i)
                nonFinite += std::isfinite (audio.samples.getSample (ch, i)) ? 0 : 1;
        // Bypassed, both samples come through, one in each channel; through the circuit none may
        // remain, so a bad sample must not linger in the filters either.
        EXPECT_EQ (nonFinite, c.outputFinite ? 0 : 2);
    }

    // A clean render says so and ends with 0.
    const auto clean = runRenderer ({ "-o", "clean.wav" }, directory);
    EXPECT_EQ (clean.exitCode, 0) << clean.output;
    EXPECT_TRUE (clean.output.contains ("Samples that are not numbers (NaN or infinite): input none; output none")) << clean.output;
}

TEST_F (Renderer, ErrorsLeaveNothingBehind)
{
    // These three files exist but have the wrong content, so their cases get past the check for a
    // missing file and reach the messages about what is inside.
    file ("not-audio.wav").replaceWithText ("this is text, not audio");
    file ("fake.vst3").replaceWithText ("not a module");
    file ("plain.txt").replaceWithText ("not a module either");

    struct Case
    {
        std::vector<const char*> args;
        int exitCode;
        const char* message;
    };
    // Exit code 2 goes with a command line that is wrong in itself, such as an unknown ID or a
    // value out of range; 1 goes with files that cannot be read, loaded or written. The --scale
    // cases expect 2 with or without a display, so the arguments have to be checked before a
    // window is tried.
    const Case cases[] = {
        { { "missing.wav", "-o", "out.wav" }, 1, "no such input file" },
        { { "not-audio.wav", "-o", "out.wav" }, 1, "cannot read" },
        { { "-o", "out.wav", "--plugin", "plain.txt" }, 1, "not a VST3 module" },
        { { "-o", "out.wav", "--plugin", "fake.vst3" }, 1, "no VST3 plug-in" },
        { { "-o", "out.wav", "--plugin", "nowhere.vst3" }, 1, "no such file" },
        { { "-o", "out.wav", "--set", "loudness=3" }, 2, "unknown parameter 'loudness'" },
        { { "-o", "out.wav", "--set", "low=11" }, 2, "out of range" },
        { { "-o", "out.wav", "--set", "range=200" }, 2, "out of range" },
        { { "-o", "out.wav", "--set", "low=three" }, 2, "not a number" },
        { { "-o", "out.wav", "--set", "headroom=maybe" }, 2, "switch" },
        { { "-o", "out.wav", "--set", "low" }, 2, "ID=VALUE" },
        { { "-o", "out.wav", "--bits", "20" }, 2, "16, 24 or 32" },
        { { "-o", "out.wav", "--frobnicate" }, 2, "unknown option" },
        { { "-o", "out.wav", "--screenshot", "window.png", "--scale", "0.5" }, 2, "--scale takes a number from 1 to 4" },
        { { "-o", "out.wav", "--screenshot", "window.png", "--scale", "big" }, 2, "--scale takes a number from 1 to 4" },
        { { "-o", "out.wav", "--scale", "2" }, 2, "--scale goes with --screenshot" },
        { { "-o", "out.wav", "--load-state", "missing.state" }, 1, "cannot read the state file" },
        { { "-o", "no/such/folder/out.wav" }, 1, "cannot write" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray args;
        for (auto* a : c.args)
            args.add (a);
        const auto run = runRenderer (args, directory);
        EXPECT_EQ (run.exitCode, c.exitCode) << args.joinIntoString (" ") << "\n" << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << args.joinIntoString (" ") << "\n" << run.output;
        // No case may leave out.wav, and the name is shared, so one leftover would also fail the
        // cases after it; the first failure in the list is the one to look at.
        EXPECT_FALSE (file ("out.wav").exists()) << args.joinIntoString (" ");
    }

    expectNoPartialFiles();

    const auto help = runRenderer ({ "--help" }, directory);
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("Usage: tevran-render"));
}

TEST_F (Renderer, ScreenshotOfThePluginsOwnWindow)
{
    // Run before the display is looked for, because both outcomes are tested: a picture with a
    // display, a refusal without one. An unset and an empty DISPLAY count the same.
    const auto run = runRenderer ({ "--no-render", "--screenshot", "window.png" }, directory);

    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        // Without a display the tool says so and writes nothing.
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains ("needs a display")) << run.output;
        EXPECT_FALSE (file ("window.png").exists());
        return;
    }

    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto image = juce::ImageFileFormat::loadFrom (file ("window.png"));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 740);
    EXPECT_EQ (image.getHeight(), 330);

    // The window as the plug-in paints it: amber rule, cream panel, dark footer.
    EXPECT_EQ (image.getPixelAt (5, 91).getARGB(), 0xFFEAB974u);
    // The colours are compared exactly, so the sampled points have to lie on flat areas; a layout
    // change that puts text or an edge there breaks the test.
    EXPECT_EQ (image.getPixelAt (5, 200).getARGB(), 0xFFE6E3D7u);
    EXPECT_EQ (image.getPixelAt (5, 320).getARGB(), 0xFF192523u);
    expectNoPartialFiles();
}

TEST_F (Renderer, ScreenshotAtTheHostsContentScale)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (scripts/test.sh runs the tests under Xvfb)";

    // The host asks the open view for content scale 2 through VST3's content-scale interface;
    // the picture is of the plug-in's own window inside the host's.
    const auto one = runRenderer ({ "--no-render", "--screenshot", "window.png" }, directory);
    const auto two = runRenderer ({ "--no-render", "--screenshot", "window-2x.png", "--scale", "2" }, directory);
    ASSERT_EQ (one.exitCode, 0) << one.output;
    ASSERT_EQ (two.exitCode, 0) << two.output;
    EXPECT_TRUE (two.output.contains ("(1480 x 660 pixels at content scale 2)")) << two.output;

    const auto atOne = juce::ImageFileFormat::loadFrom (file ("window.png"));
    const auto atTwo = juce::ImageFileFormat::loadFrom (file ("window-2x.png"));
    // The sizes are asserted because the loops below rely on them: the last square reads column 2
    // * 739 + 1 = 1479 and row 2 * 329 + 1 = 659.
    ASSERT_EQ (atOne.getWidth(), 740);
    ASSERT_EQ (atTwo.getWidth(), 1480);
    ASSERT_EQ (atTwo.getHeight(), 660);

    // Painted, at twice the rows: amber rule, cream panel, dark footer, edge to edge.
    for (int x : { 5, 1474 })
    {
        // Columns 5 and 1474 lie equally far from the left and right edges, so a window painted
        // only in its 1x area of 740 columns would fail at the second.
        EXPECT_EQ (atTwo.getPixelAt (x, 182).getARGB(), 0xFFEAB974u) << x;
        EXPECT_EQ (atTwo.getPixelAt (x, 400).getARGB(), 0xFFE6E3D7u) << x;
        EXPECT_EQ (atTwo.getPixelAt (x, 650).getARGB(), 0xFF192523u) << x;
    }

    // Drawn afresh rather than blown up: detail inside 2 x 2 squares of pixels; and averaged
    // down, the window at 1x.
    int squaresWithDetail = 0;
    double difference = 0.0;
    for (int y = 0; y < 330; ++y)
    {
        for (int x = 0; x < 740; ++x)
        {
            // The four pixels at scale 2 that cover pixel (x, y) of the picture at scale 1.
            const juce::Colour square[] = { atTwo.getPixelAt (2 * x, 2 * y), atTwo.getPixelAt (2 * x + 1, 2 * y), atTwo.getPixelAt (2 * x, 2 * y + 1),
                                            atTwo.getPixelAt (2 * x + 1, 2 * y + 1) };
            int spread = 0, red = 0, green = 0, blue = 0;
            for (const auto& c : square)
            {
                // The largest difference in one colour channel from the square's first pixel. A
                // picture enlarged by repeating pixels would give 0 everywhere.
                spread = std::max ({ spread, std::abs (c.getRed() - square[0].getRed()), std::abs (c.getGreen() - square[0].getGreen()),
                                     std::abs (c.getBlue() - square[0].getBlue()) });
                red += c.getRed();
                green += c.getGreen();
                blue += c.getBlue();
            }
            squaresWithDetail += spread > 16 ? 1 : 0;

            const auto p = atOne.getPixelAt (x, y);
            // Adding 2 before dividing by 4 rounds the average to the nearest whole number: a sum
            // of 402 gives 101, where plain division would give 100.
            difference += std::abs ((red + 2) / 4 - p.getRed()) + std::abs ((green + 2) / 4 - p.getGreen()) + std::abs ((blue + 2) / 4 - p.getBlue());
        }
    }
    EXPECT_GT (squaresWithDetail, 5000);
    // The mean difference per pixel and colour channel, in steps of 0 to 255. It leaves room for
    // edges and text that are smoothed differently at the two scales, while a shifted or wrongly
    // scaled layout would add up to far more.
    EXPECT_LT (difference / (3.0 * 740 * 330), 1.5);
    expectNoPartialFiles();
}
