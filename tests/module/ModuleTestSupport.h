#pragma once

// What the module tests share: where the module and its companions are, the audio cases that both
// platforms' modules render, and the forms in which the two modules' results are compared.
//
// The same tests run on the Linux module and, cross-built, on the Windows module under Wine. The
// cross-platform tests compare the two through a folder (the reference folder) in which each
// module leaves its renders, saved states and listings, named after its platform.

#include "ModuleHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace vorn::moduletest
{
using modulehost::Bytes;

/** Where the tests find what they load, set from the test program's command line (main.cpp). */
struct Paths
{
    std::string module;    // the module file, inside its bundle
    std::string presets;   // a folder of factory presets (.vstpreset), or empty
    std::string reference; // the folder of the two platforms' results, or empty
    std::string other;     // the platform whose results the cross-platform tests compare with
};

Paths& paths();

/** The bundle folder around a module file: BUNDLE/Contents/ARCHITECTURE/FILE. */
std::string bundleOf (const std::string& modulePath);

/** This platform's name in the reference folder, and the other platform's unless the command
    line names another: the Windows and the arm64 modules compare with the x86-64 Linux module,
    which compares with the Windows module or, when told, with the arm64 one. */
#if defined(_WIN32)
inline constexpr const char* thisPlatform = "windows";
inline constexpr const char* defaultOtherPlatform = "linux";
#elif defined(__aarch64__)
inline constexpr const char* thisPlatform = "linux-aarch64";
inline constexpr const char* defaultOtherPlatform = "linux";
#else
inline constexpr const char* thisPlatform = "linux";
inline constexpr const char* defaultOtherPlatform = "windows";
#endif

inline const char* otherPlatform() { return paths().other.c_str(); }

/** A file of the reference folder: NAME.PLATFORM.EXTENSION. */
std::string referenceFile (const std::string& name, const char* platform, const char* extension);

/** The plug-in delays every path by its oversampler's latency. */
inline constexpr int expectedLatency = 60;

//==================================================================================================
/** One render that both platforms make: the same input, settings and state. */
struct AudioCase
{
    const char* name;
    int channels;
    double rate;
    int blockSize;
    const char* stateXml; // the state a host restores first, or none
    bool bypassed;
    float scale;
};

/** For GoogleTest's messages: a case by its name. */
inline void PrintTo (const AudioCase& audioCase, std::ostream* out) { *out << audioCase.name; }

/** The cases: both circuits (the legacy one from a state of the first circuit revision), mono and
    stereo input, three rates, four block sizes, the headroom limiter driven, and the host's
    bypass. */
const std::vector<AudioCase>& audioCases();

/** Samples per channel of every case. */
inline constexpr int caseLength = 24000;

/** White noise from integer arithmetic, so that both platforms get bit-identical input: the
    channels one after the other. */
std::vector<float> inputFor (const AudioCase& audioCase);

/** The plug-in's stored block around a state's XML: magic, length of the text, the text on one
    line, a zero byte. */
Bytes storedBlock (const std::string& xml);

struct Rendered
{
    std::vector<float> output; // left, then right
    int latency = -1;
    Bytes savedState; // what the instance saves after the render
};

/** A fresh instance restores the state (when there is one), renders the case's input and saves
    its state. The output is empty when the instance refused a step. */
Rendered renderCase (modulehost::Module& module, const AudioCase& audioCase, const Bytes* state);

//==================================================================================================
/** What a saved state sets: its circuit revision and each parameter's value, read from the stored
    block's XML. */
struct Settings
{
    int circuitRevision = 0;
    std::map<std::string, double> values;
    std::string refusal; // why the state could not be read (then nothing else is set)
};

/** The settings in a saved state (a component state: the stored block and the wrapper's trailer,
    or a stored block alone), or none (circuitRevision 0, with the refusal) when it cannot be read. */
Settings settingsOf (const Bytes& state);

/** Whether a value saved again is the setting a state gave. The plug-in holds a restored value as
    the float its parameter rounds it to, and saves that float again with every digit (a range of
    900 Hz comes back as "899.9999389648438"): the same setting, a float's last place apart.
    Anything further apart is another setting. */
bool sameSetting (double a, double b);

//==================================================================================================
/** Every parameter as the controller lists it to a host: ID, titles, units, steps, default, flags,
    unit, value and the texts at five positions, one line a parameter. */
std::string parameterListing (modulehost::Instance& instance);

/** The .vstpreset files of a folder, by name. */
std::vector<std::string> presetFiles (const std::string& folder);

/** What a fresh instance saves after loading the preset file as a host does (the SDK's PresetFile
    hands its component state to the component and the controller), or nothing when it could not
    load it. */
Bytes stateAfterPreset (modulehost::Module& module, const std::string& path);

/** What a fresh instance saves after loading, as a host loads a .vstpreset file, a preset that
    holds this component state (made with the SDK's PresetFile, as the preset writer makes ours). */
Bytes stateAfterPresetHolding (modulehost::Module& module, const Bytes& componentState);

//==================================================================================================
Bytes readBytes (const std::string& path);
bool writeBytes (const std::string& path, const Bytes& bytes);
std::vector<float> readFloats (const std::string& path);
bool writeFloats (const std::string& path, const std::vector<float>& samples);

std::string toHex (const Bytes& bytes);
Bytes fromHex (const std::string& text);

/** Writes this module's renders, states and listings into the reference folder (emptied first):
    what the other platform's cross-platform tests compare with. Gives the program's exit code. */
int writeReference (const std::string& folder);
} // namespace vorn::moduletest
