#include "module/ModuleTestSupport.h"

#include "state/StateFormat.h"

#include "pluginterfaces/vst/vsttypes.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/vstpresetfile.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>

using namespace Steinberg;

namespace vorn::moduletest
{
Paths& paths()
{
    static Paths instance;
    return instance;
}

std::string bundleOf (const std::string& modulePath)
{
    return std::filesystem::u8path (modulePath).parent_path().parent_path().parent_path().u8string();
}

std::string referenceFile (const std::string& name, const char* platform, const char* extension)
{
    return paths().reference + "/" + name + "." + platform + "." + extension;
}

//==================================================================================================
const std::vector<AudioCase>& audioCases()
{
    static const char* legacyXml = "<VORN_TEVRAN_STEREO circuitRevision=\"1\"><PARAM id=\"width\" value=\"120\"/>"
                                   "<PARAM id=\"range\" value=\"900\"/><PARAM id=\"mono\" value=\"0\"/></VORN_TEVRAN_STEREO>";
    static const char* tunedXml = "<VORN_TEVRAN_STEREO circuitRevision=\"2\"><PARAM id=\"gain\" value=\"6\"/><PARAM id=\"separation\" value=\"9.5\"/>"
                                  "<PARAM id=\"low\" value=\"1.5\"/><PARAM id=\"high\" value=\"9\"/><PARAM id=\"mono\" value=\"0\"/>"
                                  "<PARAM id=\"headroom\" value=\"1\"/></VORN_TEVRAN_STEREO>";

    // The tuned case is loud enough to drive the headroom limiter.
    static const std::vector<AudioCase> cases = {
        { "245f-defaults", 2, 48000.0, 512, nullptr, false, 1.0f },       { "245f-tuned-loud", 2, 44100.0, 256, tunedXml, false, 2.0f },
        { "245f-mono-input", 1, 96000.0, 480, nullptr, false, 1.0f },     { "legacy", 2, 48000.0, 512, legacyXml, false, 1.0f },
        { "legacy-mono-input", 1, 48000.0, 128, legacyXml, false, 1.0f }, { "bypassed", 2, 48000.0, 512, nullptr, true, 1.0f },
    };
    return cases;
}

std::vector<float> inputFor (const AudioCase& audioCase)
{
    std::vector<float> samples ((size_t) audioCase.channels * (size_t) caseLength);
    std::uint32_t x = 7;
    for (auto& s : samples)
    {
        x = x * 1664525u + 1013904223u;
        s = audioCase.scale * (float) ((std::int32_t) (x >> 8) - (1 << 23)) / (float) (1 << 24);
    }
    return samples;
}

Bytes storedBlock (const std::string& xml)
{
    const auto block = state::storedBlockOf (xml);
    return Bytes (block.begin(), block.end());
}

Rendered renderCase (modulehost::Module& module, const AudioCase& audioCase, const Bytes* state)
{
    Rendered result;
    modulehost::Instance instance (module);
    if (! instance.isValid() || (state != nullptr && ! instance.setState (*state)))
        return result;

    result.output =
        instance.render ({ audioCase.channels, audioCase.rate, audioCase.blockSize, audioCase.bypassed }, inputFor (audioCase), result.latency);
    result.savedState = instance.getState();
    return result;
}

//==================================================================================================
Settings settingsOf (const Bytes& saved)
{
    Settings settings;
    const auto found = state::findStoredBlock (saved.data(), saved.size());
    if (! found)
    {
        settings.refusal = found.refusal;
        return settings;
    }

    // Read with plain searches, which take no stack for a long state (a regular expression's
    // matcher recurses once per character it repeats).
    const auto headerSize = state::storedBlockHeaderSize;
    const std::string xml (saved.data() + headerSize, found.size - headerSize - 1);
    const auto rootStart = xml.find (std::string ("<") + state::treeType);
    const auto rootEnd = rootStart == std::string::npos ? std::string::npos : xml.find ('>', rootStart);
    const auto revisionName = std::string (" ") + state::circuitRevisionProperty + "=\"";
    const auto revision = rootEnd == std::string::npos ? std::string::npos : xml.find (revisionName, rootStart);
    if (revision != std::string::npos && revision < rootEnd)
    {
        const auto digits = revision + revisionName.size();
        const auto end = xml.find_first_not_of ("0123456789", digits);
        if (end != digits && end != std::string::npos && xml[end] == '"')
            settings.circuitRevision = std::stoi (xml.substr (digits, end - digits));
    }

    const auto idStart = std::string ("<") + state::parameterTag + " " + state::parameterIdProperty + "=\"";
    const auto valueStart = std::string ("\" ") + state::parameterValueProperty + "=\"";
    for (auto at = xml.find (idStart); at != std::string::npos; at = xml.find (idStart, at + 1))
    {
        const auto id = at + idStart.size();
        const auto idEnd = xml.find ('"', id);
        if (idEnd == std::string::npos || xml.compare (idEnd, valueStart.size(), valueStart) != 0)
            continue;
        const auto value = idEnd + valueStart.size();
        const auto valueEnd = xml.find ('"', value);
        if (valueEnd != std::string::npos && xml.compare (valueEnd, 3, "\"/>") == 0)
            settings.values[xml.substr (id, idEnd - id)] = std::strtod (xml.substr (value, valueEnd - value).c_str(), nullptr);
    }
    return settings;
}

bool sameSetting (double a, double b) { return a == b || std::abs (a - b) <= 2.0 * FLT_EPSILON * std::max (std::abs (a), std::abs (b)); }

//==================================================================================================
std::string parameterListing (modulehost::Instance& instance)
{
    std::ostringstream out;
    auto* controller = instance.controller;
    out << "count " << controller->getParameterCount() << "\n";

    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) != kResultOk)
        {
            out << i << " no info\n";
            continue;
        }

        auto textAt = [&] (Vst::ParamValue value)
        {
            Vst::String128 text {};
            return controller->getParamStringByValue (info.id, value, text) == kResultOk ? modulehost::toUtf8 (text) : std::string ("<none>");
        };

        // Tab-separated, numbers with every digit a double carries; a text never holds a tab.
        char defaultValue[32], current[32];
        std::snprintf (defaultValue, sizeof (defaultValue), "%.17g", info.defaultNormalizedValue);
        std::snprintf (current, sizeof (current), "%.17g", controller->getParamNormalized (info.id));

        out << i << "\tid\t" << info.id << "\ttitle\t" << modulehost::toUtf8 (info.title) << "\tshort\t" << modulehost::toUtf8 (info.shortTitle)
            << "\tunits\t" << modulehost::toUtf8 (info.units) << "\tsteps\t" << info.stepCount << "\tdefault\t" << defaultValue << "\tflags\t"
            << info.flags << "\tunit\t" << info.unitId << "\tvalue\t" << current << "\ttext\t" << textAt (controller->getParamNormalized (info.id))
            << "\ttexts";
        for (auto value : { 0.0, 0.25, 0.5, 0.75, 1.0 })
            out << "\t" << textAt (value);
        out << "\n";
    }
    return out.str();
}

std::vector<std::string> presetFiles (const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator (std::filesystem::u8path (folder), error))
        if (entry.is_regular_file() && entry.path().extension() == ".vstpreset")
            names.push_back (entry.path().filename().u8string());
    std::sort (names.begin(), names.end());
    return names;
}

Bytes stateAfterPreset (modulehost::Module& module, const std::string& path)
{
    modulehost::Instance instance (module);
    PClassInfo component {};
    if (! instance.isValid() || module.getFactory()->getClassInfo (0, &component) != kResultOk)
        return {};

    IBStream* stream = Vst::FileStream::open (path.c_str(), "rb");
    if (stream == nullptr)
        return {};
    const bool loaded = Vst::PresetFile::loadPreset (stream, FUID::fromTUID (component.cid), instance.component, instance.controller);
    stream->release();
    return loaded ? instance.getState() : Bytes();
}

Bytes stateAfterPresetHolding (modulehost::Module& module, const Bytes& componentState)
{
    modulehost::Instance instance (module);
    PClassInfo component {};
    if (! instance.isValid() || module.getFactory()->getClassInfo (0, &component) != kResultOk)
        return {};

    MemoryStream state (const_cast<char*> (componentState.data()), (TSize) componentState.size());
    MemoryStream preset;
    if (! Vst::PresetFile::savePreset (&preset, FUID::fromTUID (component.cid), &state))
        return {};

    preset.seek (0, IBStream::kIBSeekSet, nullptr);
    const bool loaded = Vst::PresetFile::loadPreset (&preset, FUID::fromTUID (component.cid), instance.component, instance.controller);
    return loaded ? instance.getState() : Bytes();
}

//==================================================================================================
Bytes readBytes (const std::string& path)
{
    Bytes bytes;
    modulehost::readFile (path, bytes);
    return bytes;
}

bool writeBytes (const std::string& path, const Bytes& bytes) { return modulehost::writeFile (path, bytes.data(), bytes.size()); }

std::vector<float> readFloats (const std::string& path)
{
    const auto bytes = readBytes (path);
    std::vector<float> samples (bytes.size() / sizeof (float));
    std::memcpy (samples.data(), bytes.data(), samples.size() * sizeof (float));
    return samples;
}

bool writeFloats (const std::string& path, const std::vector<float>& samples)
{
    return modulehost::writeFile (path, samples.data(), samples.size() * sizeof (float));
}

std::string toHex (const Bytes& bytes)
{
    std::string text;
    char two[3];
    for (auto b : bytes)
    {
        std::snprintf (two, sizeof (two), "%02X", (unsigned) (std::uint8_t) b);
        text += two;
    }
    return text;
}

Bytes fromHex (const std::string& text)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back ((char) std::stoi (text.substr (i, 2), nullptr, 16));
    return bytes;
}

//==================================================================================================
int writeReference (const std::string& folder)
{
    std::error_code error;
    std::filesystem::remove_all (std::filesystem::u8path (folder), error);
    std::filesystem::create_directories (std::filesystem::u8path (folder), error);
    paths().reference = folder;

    modulehost::Module module (paths().module);
    if (! module.isLoaded())
    {
        std::cerr << "cannot load " << paths().module << ": " << module.error() << "\n";
        return 1;
    }

    bool written = true;
    {
        modulehost::Instance fresh (module);
        written = fresh.isValid()
                  && writeBytes (referenceFile ("parameters", thisPlatform, "txt"),
                                 [&]
                                 {
                                     const auto listing = parameterListing (fresh);
                                     return Bytes (listing.begin(), listing.end());
                                 }())
                  && writeBytes (referenceFile ("default", thisPlatform, "state"), fresh.getState());
    }

    for (const auto& audioCase : audioCases())
    {
        const auto state = audioCase.stateXml != nullptr ? storedBlock (audioCase.stateXml) : Bytes();
        const auto rendered = renderCase (module, audioCase, audioCase.stateXml != nullptr ? &state : nullptr);
        written = written && ! rendered.output.empty() && writeFloats (referenceFile (audioCase.name, thisPlatform, "out"), rendered.output)
                  && writeBytes (referenceFile (audioCase.name, thisPlatform, "state"), rendered.savedState);
    }

    if (! paths().presets.empty())
    {
        std::string listing;
        for (const auto& name : presetFiles (paths().presets))
            listing += name + "\t" + toHex (stateAfterPreset (module, paths().presets + "/" + name)) + "\n";
        written = written && ! listing.empty() && writeBytes (referenceFile ("presets", thisPlatform, "txt"), Bytes (listing.begin(), listing.end()));
    }

    std::cout << (written ? "wrote" : "could not write") << " the " << thisPlatform << " module's renders, states and listings into " << folder
              << "\n";
    return written ? 0 : 1;
}
} // namespace vorn::moduletest
