// Checks the built module from the outside, as a host sees it, with nothing but the VST3
// interface headers. The same program builds for Linux and for Windows:
//
//   vorn_module_checks reference MODULE DIR [PRESETS]
//       renders the reference cases through MODULE (the Linux module) and writes audio, saved
//       states and parameter listings into DIR; with a folder of factory presets, also what the
//       module saves after loading each of them
//   vorn_module_checks check MODULE DIR GROUP [PRESETS]
//       runs one group of checks against MODULE, comparing with what DIR holds
//
// Groups: factory, parameters, audio, state, editor (Windows only), back (run with the Linux
// module: it loads the states that the Windows module saved in the audio group), and presets
// (loads each .vstpreset of the folder PRESETS, as a host does, and saves what the Linux module
// saved after loading the same file).
// Each group prints what failed and a summary line; the exit code is non-zero when anything failed.

#include "ModuleHost.h"
#include "../ModuleClassIds.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/vsttypes.h"
#include "public.sdk/source/vst/vstpresetfile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <iostream>
#include <sstream>

#if defined(_WIN32)
 #include <windows.h>
#endif

using namespace Steinberg;
using namespace vorn::modulehost;
namespace classids = vorn::classids;
using classids::bytesOf;

namespace
{
// The plug-in delays every path by its oversampler's latency.
constexpr int expectedLatency = 60;

// Both modules are built from the same sources with the same compiler family, SSE2 arithmetic
// and no contraction into fused multiply-adds: their audio is the same bit for bit. A difference
// is a fault to be found (a C library function that rounds differently, code generation), never
// a tolerance to be widened.

//==================================================================================================
struct Checker
{
    // The group name reappears in the summary line that finish() prints, so output from several
    // runs can be told apart.
    explicit Checker (std::string groupName) : group (std::move (groupName)) {}

    // Records one check and hands its result back, so that callers can write "if (! check.expect
    // (...)) return" where later steps depend on it. A failure is printed at once but does not
    // stop the group, so one run shows as many faults as it can reach.
    bool expect (bool ok, const std::string& what)
    {
        ++checks;
        if (! ok)
        {
            ++failures;
            std::cout << "  FAILED: " << what << "\n";
        }
        return ok;
    }

    // Goes through expect(), so it counts as one check. The operands are compared with their own
    // ==, so text must arrive as std::string on at least one side: two char pointers would be
    // compared by address. Both types also need an ostream operator, since the message is built
    // even when the check passes.
    template <typename A, typename B>
    bool equal (const A& actual, const B& expected, const std::string& what)
    {
        std::ostringstream message;
        message << what << ": got '" << actual << "', expected '" << expected << "'";
        return expect (actual == expected, message.str());
    }

    void note (const std::string& text) { std::cout << "  " << text << "\n"; }

    // The result becomes the exit code of the process. A group that made no checks at all counts
    // as failed, so a loop that ran over nothing cannot pass for success.
    int finish() const
    {
        std::cout << "[" << group << "] " << checks << " checks, " << failures << " failed\n";
        return failures == 0 && checks > 0 ? 0 : 1;
    }

    std::string group;
    int checks = 0, failures = 0;
};

// Turns the zero-terminated char arrays of the factory structures into std::string, so that
// Checker::equal compares the characters and not the addresses.
std::string text128 (const char* chars) { return chars; }

std::string pathIn (const std::string& directory, const std::string& name) { return directory + "/" + name; }

//==================================================================================================
// The audio cases: the same input, settings and state on both platforms.

/** White noise from integer arithmetic, so that both platforms get bit-identical input. */
std::vector<float> noise (int channels, int numSamples, std::uint32_t seed, float scale)
{
    // The samples are planar: all of channel 0, then all of channel 1. Sample i of channel ch is
    // at ch * numSamples + i, the layout that checkAudio relies on when it checks the bypass.
    std::vector<float> samples ((size_t) channels * (size_t) numSamples);
    std::uint32_t x = seed;
    for (auto& s : samples)
    {
        // Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence depends on the seed
        // alone. Seed 7 gives 7 * 1664525 + 1013904223 = 1025555898 as the first x.
        x = x * 1664525u + 1013904223u;
        // The upper 24 bits of x, less 2^23, lie in -8388608..8388607, which a float holds
        // exactly. Dividing by 2^24 gives -0.5 up to just below 0.5, times scale. For the first x,
        // 1025555898 >> 8 is 4006077, less 8388608 is -4382531, so the sample is about -0.2612 at
        // scale 1. The scales in use, 1 and 2, are powers of two and add no rounding.
        s = scale * (float) ((std::int32_t) (x >> 8) - (1 << 23)) / (float) (1 << 24);
    }
    return samples;
}

/** The plug-in's stored block: magic, length of the text, the XML on one line, a zero byte. */
Bytes storedBlock (const std::string& xml)
{
    // The first eight bytes are the header that the loop below fills in; the text is appended
    // after them.
    Bytes block (8);
    // The length counts the XML alone, without the zero byte that ends the block.
    const std::uint32_t magic = 0x21324356, length = (std::uint32_t) xml.size();
    for (int i = 0; i < 4; ++i)
    {
        // Both numbers are stored lowest byte first, whatever the byte order of the machine. A
        // length of 300 (0x12C) becomes 2C 01 00 00. checkState puts them together again in the
        // opposite direction.
        block[(size_t) i] = (char) (magic >> (8 * i));
        block[(size_t) (4 + i)] = (char) (length >> (8 * i));
    }
    block.insert (block.end(), xml.begin(), xml.end());
    block.push_back (0);
    return block;
}

// One rendering set-up, shared by makeReference, checkAudio, checkState and checkBack. The name is
// also the stem of the files in DIR, so it must be unique and valid as a file name, and changing
// any entry calls for a new reference run.
struct AudioCase
{
    const char* name;
    // Channels of the input only; the output is stereo in the mono cases too.
    int channels;
    double rate;
    int blockSize;
    // A null pointer means that the instance renders with the state it was created with.
    // checkState and checkBack pass over such cases, because they are about loading a state.
    const char* stateXml;   // the state a host restores first, or none
    bool bypassed;
    float scale;
};

// A state with circuitRevision 1 and just three parameters, whereas a fresh instance saves
// revision 2 (see checkState). It is on one line because the stored text holds no line breaks.
const char* legacyXml = "<VORN_TEVRAN_STEREO circuitRevision=\"1\"><PARAM id=\"width\" value=\"120\"/>"
                        "<PARAM id=\"range\" value=\"900\"/><PARAM id=\"mono\" value=\"0\"/></VORN_TEVRAN_STEREO>";
// Sets the revision 2 parameters away from their fresh values, for example separation 9.5 and
// headroom 1, with input at twice the usual scale.
const char* tunedXml = "<VORN_TEVRAN_STEREO circuitRevision=\"2\"><PARAM id=\"gain\" value=\"6\"/><PARAM id=\"separation\" value=\"9.5\"/>"
                       "<PARAM id=\"low\" value=\"1.5\"/><PARAM id=\"high\" value=\"9\"/><PARAM id=\"mono\" value=\"0\"/>"
                       "<PARAM id=\"headroom\" value=\"1\"/></VORN_TEVRAN_STEREO>";

// The tuned case is loud enough to drive the headroom limiter.
const AudioCase audioCases[] = {
    { "245f-defaults", 2, 48000.0, 512, nullptr, false, 1.0f },
    { "245f-tuned-loud", 2, 44100.0, 256, tunedXml, false, 2.0f },
    { "245f-mono-input", 1, 96000.0, 480, nullptr, false, 1.0f },
    { "legacy", 2, 48000.0, 512, legacyXml, false, 1.0f },
    { "legacy-mono-input", 1, 48000.0, 128, legacyXml, false, 1.0f },
    { "bypassed", 2, 48000.0, 512, nullptr, true, 1.0f },
};

// Samples per channel, in each case. 24000 is half a second at 48 kHz and a quarter at 96 kHz. It
// is no multiple of most block sizes used: 46 blocks of 512 leave 448 samples over, while 50
// blocks of 480 fit exactly.
constexpr int caseLength = 24000;

// The fixed seed matters: the reference run, the comparison run and the bypass check each generate
// the input anew and must get the same samples.
std::vector<float> inputFor (const AudioCase& c) { return noise (c.channels, caseLength, 7, c.scale); }

//==================================================================================================
std::string parameterListing (Instance& instance)
{
    // The listing is both written to a file by the reference run and built again by the checks, so
    // any change to its format makes existing references in DIR useless until they are rendered
    // again.
    std::ostringstream out;
    auto* controller = instance.controller;
    out << "count " << controller->getParameterCount() << "\n";

    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) != kResultOk)
        {
            // The index still gets its line, so the lines after it stay level with those of the
            // other listing.
            out << i << " no info\n";
            continue;
        }

        auto textAt = [&] (Vst::ParamValue value)
        {
            Vst::String128 text {};
            return controller->getParamStringByValue (info.id, value, text) == kResultOk ? toUtf8 (text) : std::string ("<none>");
        };

        char defaultValue[32], current[32];
        // Nine significant digits, where an ostream would give six by default. Smaller differences
        // than that between two modules do not show in the listing.
        std::snprintf (defaultValue, sizeof (defaultValue), "%.9g", info.defaultNormalizedValue);
        std::snprintf (current, sizeof (current), "%.9g", controller->getParamNormalized (info.id));

        out << i << " id " << info.id << " title '" << toUtf8 (info.title) << "' short '" << toUtf8 (info.shortTitle)
            << "' units '" << toUtf8 (info.units) << "' steps " << info.stepCount << " default " << defaultValue
            << " flags " << info.flags << " unit " << info.unitId << " value " << current << " '" << textAt (controller->getParamNormalized (info.id))
            << "' texts";
        // The ends and three points between them, so that a different value curve shows even where
        // the default and the current value agree.
        for (auto value : { 0.0, 0.25, 0.5, 0.75, 1.0 })
            out << " '" << textAt (value) << "'";
        out << "\n";
    }
    return out.str();
}

/** Compares two listings line by line, so that a failure names the parameter. */
void compareListings (Checker& check, const std::string& actual, const std::string& expected, const std::string& what)
{
    std::istringstream a (actual), e (expected);
    std::string lineA, lineE;
    int line = 0;
    while (true)
    {
        const bool moreA = (bool) std::getline (a, lineA), moreE = (bool) std::getline (e, lineE);
        if (! moreA && ! moreE)
            break;
        ++line;
        // The line strings are compared only when both reads succeeded, since a string left over
        // from an earlier line says nothing.
        check.expect (moreA && moreE && lineA == lineE,
                      what + ", line " + std::to_string (line) + ":\n      this module:  " + (moreA ? lineA : "<missing>")
                          + "\n      Linux module: " + (moreE ? lineE : "<missing>"));
    }
}

//==================================================================================================
bool writeFloats (const std::string& path, const std::vector<float>& samples)
{
    // Raw floats with no header, in the machine's own byte order, so that no bit is lost on the
    // way through the file.
    return writeFile (path, samples.data(), samples.size() * sizeof (float));
}

// A file that cannot be read gives an empty vector, which compareAudio then reports as a wrong
// length. Bytes left over after the last whole float are dropped.
std::vector<float> readFloats (const std::string& path)
{
    Bytes bytes;
    std::vector<float> samples;
    if (readFile (path, bytes))
    {
        samples.resize (bytes.size() / sizeof (float));
        std::memcpy (samples.data(), bytes.data(), samples.size() * sizeof (float));
    }
    return samples;
}

// The initial values stand for a render that did not happen: empty output and a latency of -1,
// which no check takes for a result.
struct Rendered
{
    std::vector<float> output;
    int latency = -1;
    Bytes savedState;
};

// Uses a new Instance for each render, so nothing carries over from one case to the next. When
// state is given it is loaded before rendering; a null pointer leaves the instance as created. If
// creation or loading fails, the untouched Rendered is returned and the caller's checks on it
// fail.
Rendered renderCase (Module& module, const AudioCase& c, const Bytes* state)
{
    Rendered result;
    Instance instance (module);
    if (! instance.isValid() || (state != nullptr && ! instance.setState (*state)))
        return result;

    result.output = instance.render ({ c.channels, c.rate, c.blockSize, c.bypassed }, inputFor (c), result.latency);
    // Taken after the render, so the comparison of states also shows whether processing audio
    // altered what is saved.
    result.savedState = instance.getState();
    return result;
}

/** Output equal to the reference bit for bit, and not silent, so that equality means
    something. */
void compareAudio (Checker& check, const std::string& name, const std::vector<float>& output, const std::vector<float>& reference)
{
    // The loop below indexes both vectors with the same i, so different lengths must end the
    // comparison here. Two empty vectors would be equal and prove nothing, hence the second
    // condition.
    if (! check.expect (output.size() == reference.size() && ! output.empty(), name + ": output has the reference's length"))
        return;

    float largest = 0.0f, peak = 0.0f;
    size_t inexact = 0;
    for (size_t i = 0; i < output.size(); ++i)
    {
        const float difference = std::abs (output[i] - reference[i]);
        // With a NaN in the difference std::max keeps the previous value, so NaN does not appear
        // in this figure. It is caught by the count below, because NaN is unequal to everything,
        // itself included.
        largest = std::max (largest, difference);
        peak = std::max (peak, std::abs (reference[i]));
        inexact += output[i] != reference[i] ? 1 : 0;
    }

    std::ostringstream summary;
    // Printed whether or not the samples match: the count and the size of the largest difference
    // help to tell a rounding difference from a wrong signal.
    summary << name << ": " << inexact << " of " << output.size() << " samples differ from the Linux module's, largest difference "
            << largest;
    check.note (summary.str());
    check.expect (inexact == 0, name + ": output equals the Linux module's bit for bit");
    check.expect (peak > 0.1f, name + ": the reference is not silence");
}

// Gives names such as legacy.linux.state and legacy.windows.state. The platform is that of the
// module that saved the file, not of the one that reads it.
std::string stateFile (const std::string& directory, const AudioCase& c, const char* platform)
{
    return pathIn (directory, std::string (c.name) + "." + platform + ".state");
}

//==================================================================================================
// Factory presets, loaded as a host loads a .vstpreset: the SDK's PresetFile reads it and hands its
// component chunk to the component and the controller.

std::vector<std::string> presetFiles (const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // With an error_code the iterator does not throw on a folder that cannot be opened; it equals
    // the end iterator, and the list stays empty. Paths go in and names come out as UTF-8, so the
    // names are the same text on both platforms.
    for (const auto& entry : std::filesystem::directory_iterator (std::filesystem::u8path (folder), error))
        if (entry.is_regular_file() && entry.path().extension() == ".vstpreset")
            names.push_back (entry.path().filename().u8string());
    // Directory order is unspecified and differs between file systems. The listings are compared
    // line by line, so the order has to be fixed here.
    std::sort (names.begin(), names.end());
    return names;
}

/** What an instance saves after loading the preset file, or nothing when it could not load it. */
Bytes stateAfterPreset (Module& module, const std::string& path)
{
    Instance instance (module);
    PClassInfo component {};
    // PresetFile needs the class ID of the component. It is read from class 0 of the factory,
    // which checkFactory requires to be the Audio Module Class.
    if (! instance.isValid() || module.getFactory()->getClassInfo (0, &component) != kResultOk)
        return {};

    IBStream* stream = Vst::FileStream::open (path.c_str(), "rb");
    if (stream == nullptr)
        return {};
    const bool loaded = Vst::PresetFile::loadPreset (stream, FUID::fromTUID (component.cid), instance.component, instance.controller);
    // open() hands over a reference that belongs to this function. It is given back as soon as
    // loading ends, whether or not loading worked.
    stream->release();
    return loaded ? instance.getState() : Bytes();
}

/** One line a preset: its file name and, in hexadecimal, what the module saves after loading it. */
std::string presetListing (Checker& check, Module& module, const std::string& folder)
{
    std::string listing;
    for (const auto& name : presetFiles (folder))
    {
        const auto state = stateAfterPreset (module, pathIn (folder, name));
        // A preset that fails to load still gets its line, with nothing after the tab. The
        // comparison therefore names that file and the lines below it stay level.
        check.expect (! state.empty(), name + ": loads through the SDK's PresetFile");
        listing += name + "\t";
        char two[3];
        for (auto b : state)
        {
            // The step through uint8_t prevents sign extension. Where char is signed, the byte F0
            // is -16 and would print as FFFFFFF0, cut to FF by the three-character buffer.
            std::snprintf (two, sizeof (two), "%02X", (unsigned) (std::uint8_t) b);
            listing += two;
        }
        listing += "\n";
    }
    return listing;
}

// Compares with presets.linux.txt, so makeReference must have run with the same set of preset
// files in its folder. File names are part of the lines, and an added or renamed preset shows as a
// difference.
int checkPresets (Module& module, const std::string& directory, const std::string& folder)
{
    std::error_code error;
    if (! std::filesystem::is_directory (std::filesystem::u8path (folder), error))
    {
        // A build without presets (no VST3 SDK archive when it was configured) has none to check.
        std::cout << "[presets] skipped: no folder of factory presets at " << folder << "\n";
        // Differs from 0, 1 and 2, the codes for passed, failed and wrong usage, so that a caller
        // can tell a skipped group from one that passed.
        return 77;
    }

    Checker check ("presets");
    Bytes linuxListing;
    check.expect (readFile (pathIn (directory, "presets.linux.txt"), linuxListing) && ! linuxListing.empty(),
                  "the Linux module's listing of the presets");
    const auto listing = presetListing (check, module, folder);
    // presetListing writes one line per file, so the line breaks count the presets. Without a
    // lower limit, a folder that lost files would be noticed only through the comparison with the
    // reference.
    check.expect (std::count (listing.begin(), listing.end(), '\n') >= 8, "at least eight presets in " + folder);
    compareListings (check, listing, std::string (linuxListing.begin(), linuxListing.end()),
                     "each preset loads to what the Linux module saves after loading it");
    return check.finish();
}

//==================================================================================================
int makeReference (Module& module, const std::string& directory, const std::string& presets)
{
    // This run uses the same Checker, so a reference that could not be rendered or written ends
    // with a non-zero exit code instead of leaving later checks to find out.
    Checker check ("reference");
    {
        // The inner block ends this instance before the cases create theirs. Nothing is loaded or
        // rendered before the listing and the state are taken, since both stand for the defaults.
        Instance fresh (module);
        check.expect (fresh.isValid(), "a fresh instance");
        const auto listing = parameterListing (fresh);
        const auto state = fresh.getState();
        check.expect (writeFile (pathIn (directory, "parameters.txt"), listing.data(), listing.size())
                          && writeFile (pathIn (directory, "default.linux.state"), state.data(), state.size()),
                      "write the fresh instance's parameters and state");
    }

    for (const auto& c : audioCases)
    {
        Bytes state;
        // The hand-written XML is wrapped and loaded only in the reference run. The file written
        // below holds what the module saves after rendering from it, and that saved state is what
        // the checks load.
        if (c.stateXml != nullptr)
            state = storedBlock (c.stateXml);
        const auto rendered = renderCase (module, c, c.stateXml != nullptr ? &state : nullptr);
        check.expect (! rendered.output.empty(), std::string (c.name) + ": rendered");
        check.expect (writeFloats (pathIn (directory, std::string (c.name) + ".linux.out"), rendered.output)
                          && writeFile (stateFile (directory, c, "linux"), rendered.savedState.data(), rendered.savedState.size()),
                      std::string (c.name) + ": written");

        if (c.stateXml != nullptr)
        {
            // The listing is taken from a second instance that loads the saved state, not the XML,
            // because checkState loads that same state from its file before it compares
            // parameters.
            Instance loaded (module);
            const auto listing = loaded.setState (rendered.savedState) ? parameterListing (loaded) : std::string();
            check.expect (writeFile (pathIn (directory, std::string (c.name) + ".parameters.txt"), listing.data(), listing.size()),
                          std::string (c.name) + ": parameters after loading written");
        }
    }

    if (! presets.empty())
    {
        const auto listing = presetListing (check, module, presets);
        // An empty listing means that the folder had no presets or could not be opened; it must
        // not become a reference.
        check.expect (! listing.empty() && writeFile (pathIn (directory, "presets.linux.txt"), listing.data(), listing.size()),
                      "the presets' listing written");
    }
    return check.finish();
}

//==================================================================================================
std::string hex (const std::array<std::uint8_t, 16>& bytes)
{
    // Upper-case digits without separators, two for each byte, so a class ID is always 32
    // characters and a mismatch can be read in the message.
    std::string text;
    char two[3];
    for (auto b : bytes)
    {
        std::snprintf (two, sizeof (two), "%02X", b);
        text += two;
    }
    return text;
}

// Works from the outside in: exported names, factory, classes, then a live instance with its
// buses. It stops early where the following checks would have nothing valid to work on.
int checkFactory (Module& module)
{
    Checker check ("factory");
   #if defined(_WIN32)
    for (auto* name : { "InitDll", "ExitDll", "GetPluginFactory" })
        check.expect (module.exports (name), std::string ("the module exports ") + name);
   #endif
    check.expect (! module.exports ("createPluginFilter"), "the plug-in's own creation function stays inside");

    auto* factory = module.getFactory();
    PFactoryInfo info {};
    check.expect (factory->getFactoryInfo (&info) == kResultOk, "getFactoryInfo");
    check.equal (text128 (info.vendor), "VORN Audio Lab", "factory vendor");
    check.equal (text128 (info.url), "", "factory URL");
    check.equal (text128 (info.email), "", "factory e-mail");
    check.equal (info.flags, 16, "factory flags (Unicode)");

    // The loop below calls the factory for classes 0 and 1 and indexes the expected table with the
    // same number, so any other count ends the group here.
    if (! check.equal (factory->countClasses(), 2, "class count"))
        return check.finish();

    IPluginFactory2* factory2 = nullptr;
    // A successful queryInterface adds a reference, which is released after the loop over the
    // classes. The early return in this branch comes before there is anything to release.
    if (! check.expect (factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)) == kResultOk && factory2 != nullptr,
                        "IPluginFactory2"))
        return check.finish();

    struct Expected { const char* category; std::array<std::uint8_t, 16> cid; };
    // The order is part of the check: entry i is compared with class i of the factory, and entry 1
    // serves again below as the ID that the component must name.
    const Expected expected[] = {
        { "Audio Module Class", classids::processorClass() },
        { "Component Controller Class", classids::controllerClass() },
    };

    for (int32 i = 0; i < 2; ++i)
    {
        const auto prefix = "class " + std::to_string (i) + ": ";
        PClassInfo2 info2 {};
        if (! check.expect (factory2->getClassInfo2 (i, &info2) == kResultOk, prefix + "getClassInfo2"))
            continue;
        check.equal (text128 (info2.category), expected[i].category, prefix + "category");
        check.equal (text128 (info2.name), "VORN Tevran Stereo", prefix + "name");
        check.equal (info2.cardinality, 0x7FFFFFFF, prefix + "cardinality");
        check.equal (hex (bytesOf (info2.cid)), hex (expected[i].cid), prefix + "class ID");
        check.equal (text128 (info2.subCategories), "Fx", prefix + "subcategories");
        check.equal (info2.classFlags, 0u, prefix + "class flags");
        check.equal (text128 (info2.vendor), "VORN Audio Lab", prefix + "vendor");
        check.equal (text128 (info2.version), "0.3.1", prefix + "version");
        // The SDK version names the VST3 SDK that the JUCE tree carries.
        check.equal (text128 (info2.sdkVersion), kVstVersionString, prefix + "SDK version");

        PClassInfo info1 {};
        // The older call must agree with getClassInfo2, as hosts may use either one;
        // stateAfterPreset here takes its class ID from getClassInfo.
        check.expect (factory->getClassInfo (i, &info1) == kResultOk && bytesOf (info1.cid) == expected[i].cid,
                      prefix + "getClassInfo gives the same class ID");
    }
    factory2->release();

    Instance instance (module);
    if (check.expect (instance.isValid(), "creates component and controller, connected both ways"))
    {
        // The bus checks come before the arrangements are tried further down, because an accepted
        // mono arrangement can change the channel count that is checked here as the default.
        check.equal (instance.component->getBusCount (Vst::kAudio, Vst::kInput), 1, "audio input buses");
        check.equal (instance.component->getBusCount (Vst::kAudio, Vst::kOutput), 1, "audio output buses");
        check.equal (instance.component->getBusCount (Vst::kEvent, Vst::kInput), 0, "event input buses");

        Vst::BusInfo bus {};
        instance.component->getBusInfo (Vst::kAudio, Vst::kInput, 0, bus);
        check.equal (toUtf8 (bus.name), "Input", "input bus name");
        check.equal (bus.channelCount, 2, "input bus channels by default");
        instance.component->getBusInfo (Vst::kAudio, Vst::kOutput, 0, bus);
        check.equal (toUtf8 (bus.name), "Output", "output bus name");

        TUID controllerId {};
        instance.component->getControllerClassId (controllerId);
        // A host finds the controller through this ID, so it has to be the one under which the
        // factory offers the controller class.
        check.equal (hex (bytesOf (controllerId)), hex (expected[1].cid), "the component names its controller");

        // Mono or stereo in, stereo out; nothing else.
        struct Arrangement { Vst::SpeakerArrangement in, out; bool accepted; const char* what; };
        // Both outcomes are listed, since accepting too much is as wrong as refusing a supported
        // layout. Mono in with mono out is the case that separates a check of the input alone from
        // a check of the pair.
        const Arrangement arrangements[] = {
            { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, true, "stereo in, stereo out" },
            { Vst::SpeakerArr::kMono, Vst::SpeakerArr::kStereo, true, "mono in, stereo out" },
            { Vst::SpeakerArr::kMono, Vst::SpeakerArr::kMono, false, "mono in, mono out" },
            { Vst::SpeakerArr::k30Cine, Vst::SpeakerArr::kStereo, false, "three channels in" },
        };
        // The loop copies each entry because setBusArrangements takes pointers to non-const
        // values, while the table is const.
        for (auto a : arrangements)
            check.equal (instance.processor->setBusArrangements (&a.in, 1, &a.out, 1) == kResultTrue, a.accepted,
                         std::string ("bus arrangement accepted: ") + a.what);
    }
    return check.finish();
}

// First checks titles, units and texts against values written down here, then the full listing
// against the Linux module's. The first part catches a fault that both modules share, the second a
// difference between them.
int checkParameters (Module& module, const std::string& directory)
{
    Checker check ("parameters");
    Instance instance (module);
    if (! check.expect (instance.isValid(), "an instance"))
        return check.finish();

    auto* controller = instance.controller;
    // The expected table below has nine entries in the same order, with the bypass last at index
    // 8.
    check.equal (controller->getParameterCount(), 9, "eight parameters and the host's bypass");

    struct Expected { const char* title; const char* units; const char* defaultText; };
    const Expected expected[] = {
        { "Width", "%", "100.0" }, { "Range", "Hz", "630" }, { "Gain", "", "3.58" }, { "Separation", "%", "80.0" },
        { "Low Dimension", "Hz", "171.9" }, { "High Dimension", "Hz", "4007.4" }, { "Mono", "", "Off" },
        { "Analog Headroom", "", "On" }, { "Bypass", "", nullptr },
    };

    // Bounded by both the table and the actual count, so a module with fewer or more parameters
    // fails the check above without reading past either.
    for (int32 i = 0; i < std::min<int32> (9, controller->getParameterCount()); ++i)
    {
        Vst::ParameterInfo info {};
        controller->getParameterInfo (i, info);
        const auto& e = expected[i];
        check.equal (toUtf8 (info.title), e.title, "parameter " + std::to_string (i) + " title");
        check.equal (toUtf8 (info.units), e.units, std::string (e.title) + " units");
        // Checked for all nine, so it also fails when another parameter carries the bypass flag.
        check.equal ((info.flags & Vst::ParameterInfo::kIsBypass) != 0, i == 8, std::string (e.title) + " is the bypass");
        // The bypass has no expected text here; its text is covered by the comparison of the
        // listings.
        if (e.defaultText != nullptr)
        {
            Vst::String128 text {};
            // Uses the value that the fresh instance holds now, not the default that ParameterInfo
            // states. The listing prints both.
            controller->getParamStringByValue (info.id, controller->getParamNormalized (info.id), text);
            check.equal (toUtf8 (text), e.defaultText, std::string (e.title) + " text in a fresh instance");
        }
    }

    // The corner frequencies at both ends of the Low and High Dimension knobs.
    struct TextCase { int index; double normalised; const char* text; };
    // The indices are those of the expected table, 4 for Low Dimension and 5 for High Dimension.
    // At normalised 0 the Low knob has to read 124.5, at 1 it has to read 1539.2.
    const TextCase texts[] = { { 4, 0.0, "124.5" }, { 4, 1.0, "1539.2" }, { 5, 0.0, "1245.0" }, { 5, 1.0, "15392.2" } };
    for (auto t : texts)
    {
        Vst::ParameterInfo info {};
        controller->getParameterInfo (t.index, info);
        Vst::String128 text {};
        controller->getParamStringByValue (info.id, t.normalised, text);
        check.equal (toUtf8 (text), t.text, toUtf8 (info.title) + " text at " + std::to_string (t.normalised));
    }

    Bytes linuxListing;
    if (check.expect (readFile (pathIn (directory, "parameters.txt"), linuxListing), "the Linux module's parameter listing"))
        compareListings (check, parameterListing (instance), std::string (linuxListing.begin(), linuxListing.end()),
                         "IDs, flags, defaults and texts match the Linux module's");
    return check.finish();
}

// Needs the files of makeReference, and writes the Windows states that checkBack reads later, so
// it has to run before the back group.
int checkAudio (Module& module, const std::string& directory)
{
    Checker check ("audio");

    for (const auto& c : audioCases)
    {
        const std::string name = c.name;
        Bytes linuxState;
        // For a case without a state the first condition is false and no file is read. For the
        // others a missing file skips the case, as there is nothing to load.
        if (c.stateXml != nullptr && ! check.expect (readFile (stateFile (directory, c, "linux"), linuxState), name + ": the Linux module's state"))
            continue;

        // Cases with a state run from the state the Linux module saved.
        const auto rendered = renderCase (module, c, c.stateXml != nullptr ? &linuxState : nullptr);
        check.equal (rendered.latency, expectedLatency, name + ": latency");
        compareAudio (check, name, rendered.output, readFloats (pathIn (directory, name + ".linux.out")));

        // The index arithmetic below assumes two channels of caseLength samples, so an output of
        // any other size, already reported by compareAudio, must not get in here.
        if (c.bypassed && rendered.output.size() == (size_t) caseLength * 2)
        {
            // Bypassed, the output is the input, late by exactly the latency.
            const auto input = inputFor (c);
            size_t wrong = 0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < caseLength; ++i)
                {
                    // In each channel the first 60 samples must be zero. For channel 1, i = 59
                    // expects 0 and i = 60 expects input[24000], the first sample of that channel;
                    // without the test on i, channel 1 would take its start from the end of
                    // channel 0.
                    const float expected = i < expectedLatency ? 0.0f : input[(size_t) (ch * caseLength + i - expectedLatency)];
                    wrong += rendered.output[(size_t) (ch * caseLength + i)] != expected ? 1 : 0;
                }
            check.equal (wrong, (size_t) 0, name + ": samples that are not the input delayed by the latency");
        }

        // Written before the comparison below and regardless of its result, so the back group can
        // still run on a state that differs.
        check.expect (writeFile (stateFile (directory, c, "windows"), rendered.savedState.data(), rendered.savedState.size()),
                      name + ": state written for the Linux module");
        Bytes linuxAfter;
        readFile (stateFile (directory, c, "linux"), linuxAfter);
        // In cases with a state, the instance loaded this very file before the render, so equality
        // shows that loading, rendering and saving leave it unchanged.
        check.expect (! rendered.savedState.empty() && rendered.savedState == linuxAfter,
                      name + ": the state saved after the render is byte for byte the Linux module's");
    }
    return check.finish();
}

// Covers states without any audio: first the block that a fresh instance saves, then the saved
// Linux states, loaded, saved again and listed.
int checkState (Module& module, const std::string& directory)
{
    Checker check ("state");

    {
        Instance fresh (module);
        Bytes linuxDefault;
        readFile (pathIn (directory, "default.linux.state"), linuxDefault);
        const auto state = fresh.getState();
        check.expect (! state.empty() && state == linuxDefault, "a fresh instance saves byte for byte what the Linux module saves");

        // The stored block: magic, the length of the text, the tree on one line.
        if (check.expect (state.size() > 9, "the stored block has a header"))
        {
            std::uint32_t magic = 0, length = 0;
            // Runs from the highest byte down, since the lowest is stored first. The bytes 2C 01
            // 00 00 give 0, 0, 1 and then 0x12C, which is 300. The cast keeps bytes above 7F from
            // being sign-extended into the result.
            for (int i = 3; i >= 0; --i)
            {
                magic = (magic << 8) | (std::uint8_t) state[(size_t) i];
                length = (length << 8) | (std::uint8_t) state[(size_t) (4 + i)];
            }
            check.equal (magic, 0x21324356u, "stored block magic");
            // The stored length is limited to the bytes that are there, so a wrong length cannot
            // make the string read past the block.
            const std::string text (state.data() + 8, std::min<size_t> (length, state.size() - 8));
            const auto tree = text.find ("<VORN_TEVRAN_STEREO ");
            // The tree may open the text or follow an XML declaration; anything else before it
            // fails.
            check.expect ((tree == 0 || (tree != std::string::npos && text.rfind ("<?xml ", 0) == 0))
                              && text.find ("circuitRevision=\"2\"") != std::string::npos && text.find ('\n') == std::string::npos,
                          "the tree VORN_TEVRAN_STEREO of circuit revision 2 on one line: " + text.substr (0, 60));
        }
    }

    for (const auto& c : audioCases)
    {
        if (c.stateXml == nullptr)
            continue;

        const std::string name = c.name;
        Bytes linuxState, linuxListing;
        readFile (stateFile (directory, c, "linux"), linuxState);
        readFile (pathIn (directory, name + ".parameters.txt"), linuxListing);

        Instance instance (module);
        check.expect (instance.setState (linuxState), name + ": the Linux module's state loads");
        // Compared before any render, so a difference here comes from loading and saving alone.
        check.expect (instance.getState() == linuxState, name + ": and is saved back unchanged");
        compareListings (check, parameterListing (instance), std::string (linuxListing.begin(), linuxListing.end()),
                         name + ": parameters after loading the Linux state");
    }
    return check.finish();
}

/** Run with the Linux module: the states that the Windows module saved load and sound as the
    Linux module's own. */
int checkBack (Module& module, const std::string& directory)
{
    Checker check ("state from the Windows module");

    for (const auto& c : audioCases)
    {
        if (c.stateXml == nullptr)
            continue;

        const std::string name = c.name;
        Bytes windowsState;
        if (! check.expect (readFile (stateFile (directory, c, "windows"), windowsState) && ! windowsState.empty(),
                            name + ": the Windows module's state"))
            continue;

        // Rendered from the Windows state but compared with the output that the Linux module made
        // in the reference run, so a state that loads with altered values is heard as a
        // difference.
        const auto rendered = renderCase (module, c, &windowsState);
        compareAudio (check, name, rendered.output, readFloats (pathIn (directory, name + ".linux.out")));
        check.expect (rendered.savedState == windowsState, name + ": saved again unchanged");
    }
    return check.finish();
}

#if defined(_WIN32)
/** Opens the editor in a window of our own, as a Windows host does, and closes it again. */
int checkEditor (Module& module)
{
    Checker check ("editor");
    Instance instance (module);
    if (! check.expect (instance.isValid(), "an instance"))
        return check.finish();

    // The caller owns the view that createView returns and releases it further down, after
    // removed() and while the controller still exists.
    auto* view = instance.controller->createView (Vst::ViewType::kEditor);
    if (! check.expect (view != nullptr, "createView gives the editor"))
        return check.finish();

    check.expect (view->isPlatformTypeSupported (kPlatformTypeHWND) == kResultTrue, "the editor attaches to an HWND");
    // Any answer other than kResultTrue counts as not resizable.
    check.expect (view->canResize() != kResultTrue, "the editor is not resizable");

    ViewRect size {};
    check.expect (view->getSize (&size) == kResultOk, "getSize");
    check.equal (size.getWidth(), 740, "editor width");
    check.equal (size.getHeight(), 330, "editor height");

    // The W functions are named outright, so the wide strings fit whether or not UNICODE is
    // defined. DefWindowProcW suffices, as the parent only has to exist and hold the editor.
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.lpszClassName = L"VornTestHostWindow";
    RegisterClassW (&windowClass);
    HWND parent = CreateWindowExW (0, windowClass.lpszClassName, L"VORN Tevran Stereo", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                   0, 0, 800, 400, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (! check.expect (parent != nullptr, "the host window"))
        return check.finish();

    // The editor's window lives on this thread, so its messages are handled only while this loop
    // dispatches them. It empties the queue, sleeps 10 ms so as not to spin, and goes on until the
    // time is up.
    auto pump = [] (DWORD milliseconds)
    {
        const auto end = GetTickCount() + milliseconds;
        MSG message;
        while (GetTickCount() < end)
        {
            while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
            {
                TranslateMessage (&message);
                DispatchMessageW (&message);
            }
            Sleep (10);
        }
    };

    if (check.expect (view->attached (parent, kPlatformTypeHWND) == kResultOk, "attached"))
    {
        // Gives the editor half a second to handle its first messages before its window is
        // examined.
        pump (500);
        HWND child = GetWindow (parent, GW_CHILD);
        if (check.expect (child != nullptr, "the editor put its window into the host's"))
        {
            RECT client {};
            GetClientRect (child, &client);
            // GetClientRect works in coordinates of the child itself, so left and top are 0 and
            // the differences are the size. It must match what getSize reported above. The
            // literals are long because the RECT fields are.
            check.equal (client.right - client.left, 740L, "editor window width");
            check.equal (client.bottom - client.top, 330L, "editor window height");
            check.expect (IsWindowVisible (child) != 0, "the editor window is visible");
        }
        // Called only after a successful attached(), and before the parent is destroyed, so the
        // editor can take its window out while the parent still exists. The short pump after it
        // lets remaining messages arrive.
        check.expect (view->removed() == kResultOk, "removed");
        pump (100);
    }

    view->release();
    DestroyWindow (parent);
    pump (100);
    return check.finish();
}
#endif
} // namespace

int main (int argc, char* argv[])
{
    const std::string usage = "usage: vorn_module_checks reference MODULE DIR [PRESETS] | check MODULE DIR GROUP [PRESETS]\n";
    // The program name, the command, MODULE and DIR are needed by both commands; the checks
    // further down settle the rest.
    if (argc < 4)
    {
        std::cerr << usage;
        return 2;
    }

    const std::string command = argv[1], modulePath = argv[2], directory = argv[3];
    // Declared before any Instance is created and destroyed after the last one, because the
    // instances run code from this module.
    Module module (modulePath);
    if (! module.isLoaded())
    {
        std::cout << "cannot load " << modulePath << ": " << module.error() << "\n";
        return 1;
    }

    // The optional fifth argument is the preset folder. Without it makeReference gets an empty
    // string and writes no preset listing.
    if (command == "reference" && (argc == 4 || argc == 5))
        return makeReference (module, directory, argc == 5 ? argv[4] : "");

    // A sixth argument is accepted with the presets group alone; with any other group it is a
    // usage error.
    const bool withPresets = argc == 6 && std::string (argv[4]) == "presets";
    if (command != "check" || (argc != 5 && ! withPresets))
    {
        std::cerr << usage;
        return 2;
    }

    const std::string group = argv[4];
    // The lambdas capture by reference and run before main returns, so what they refer to is still
    // alive. argv[5] is read only when withPresets is true; the presets group without a folder
    // returns 2. On other platforms than Windows the editor group is not in the map and is
    // reported as unknown.
    const std::map<std::string, std::function<int()>> groups = {
        { "factory", [&] { return checkFactory (module); } },
        { "parameters", [&] { return checkParameters (module, directory); } },
        { "audio", [&] { return checkAudio (module, directory); } },
        { "state", [&] { return checkState (module, directory); } },
        { "back", [&] { return checkBack (module, directory); } },
        { "presets", [&] { return withPresets ? checkPresets (module, directory, argv[5]) : 2; } },
       #if defined(_WIN32)
        { "editor", [&] { return checkEditor (module); } },
       #endif
    };

    const auto found = groups.find (group);
    if (found == groups.end())
    {
        std::cerr << "unknown group " << group << "\n" << usage;
        return 2;
    }
    // Passes on the group's own code: 0 for passed, 1 for failed, 77 for skipped presets, 2 for a
    // missing preset folder argument.
    return found->second();
}
