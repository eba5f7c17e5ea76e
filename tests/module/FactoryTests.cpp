// The built VST3 module loaded the way a host does (no JUCE involved): its entry points, factory,
// classes, buses and parameters, and the wrapper's defences against damaged states.

#include "PinnedHostView.h"
#include "module/Json5.h"
#include "module/ModuleClassIds.h"
#include "module/ModuleTestSupport.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/vsttypes.h"
#include "public.sdk/source/common/memorystream.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>

using namespace Steinberg;
namespace classids = vorn::classids;
using classids::bytesOf;
using vorn::moduletest::paths;

namespace
{
/** The module of this test run, entered as this platform's hosts enter it. */
struct LoadedModule
{
    LoadedModule() : module (paths().module), factory (module.getFactory()) {}

    vorn::modulehost::Module module;
    IPluginFactory* factory;
};
} // namespace

TEST (Module, ExportsTheEntryPointsAndOnlyThem)
{
    LoadedModule loaded;
    ASSERT_TRUE (loaded.module.isLoaded()) << loaded.module.error();

#if defined(_WIN32)
    const char* entryPoints[] = { "InitDll", "ExitDll", "GetPluginFactory" };
#else
    const char* entryPoints[] = { "ModuleEntry", "ModuleExit", "GetPluginFactory" };
#endif
    for (auto* name : entryPoints)
        EXPECT_TRUE (loaded.module.exports (name)) << name;

    // Our own classes stay inside the module.
    EXPECT_FALSE (loaded.module.exports ("createPluginFilter"));
    EXPECT_FALSE (loaded.module.exports ("_Z18createPluginFilterv"));
}

TEST (Module, FactoryInfo)
{
    LoadedModule module;
    ASSERT_NE (module.factory, nullptr) << module.module.error();

    PFactoryInfo info {};
    ASSERT_EQ (module.factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "VORN Audio Lab");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, 16);
}

TEST (Module, TwoClassesWithTheirIdsNamesAndVersions)
{
    LoadedModule module;
    ASSERT_NE (module.factory, nullptr) << module.module.error();
    ASSERT_EQ (module.factory->countClasses(), 2);

    FUnknown* unknown = module.factory;
    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (unknown->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)), kResultOk);
    ASSERT_NE (factory2, nullptr);

    struct Expected
    {
        const char* category;
        std::array<std::uint8_t, 16> cid;
    };
    const Expected expected[] = {
        { kVstAudioEffectClass, classids::processorClass() },
        { kVstComponentControllerClass, classids::controllerClass() },
    };

    EXPECT_STREQ (kVstAudioEffectClass, "Audio Module Class");
    EXPECT_STREQ (kVstComponentControllerClass, "Component Controller Class");

    for (int32 i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        PClassInfo info {};
        ASSERT_EQ (module.factory->getClassInfo (i, &info), kResultOk);
        EXPECT_STREQ (info.category, expected[i].category);
        EXPECT_STREQ (info.name, "VORN Tevran Stereo");
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (bytesOf (info.cid), expected[i].cid);

        PClassInfo2 info2 {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info2), kResultOk);
        EXPECT_STREQ (info2.category, expected[i].category);
        EXPECT_STREQ (info2.name, "VORN Tevran Stereo");
        EXPECT_STREQ (info2.subCategories, "Fx");
        EXPECT_EQ (info2.classFlags, 0u);
        EXPECT_STREQ (info2.vendor, "VORN Audio Lab");
        EXPECT_STREQ (info2.version, "0.3.1");
        // The SDK version string is the one of the VST3 SDK the module was built with.
        EXPECT_STREQ (info2.sdkVersion, kVstVersionString);
        EXPECT_EQ (bytesOf (info2.cid), expected[i].cid);
    }

    factory2->release();
}

namespace
{
std::string contentsOf (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

/** A class ID as moduleinfo.json writes it, 32 hexadecimal digits of its four words, laid out as
    this platform lays out a TUID; none where the text is not one. */
std::optional<classids::Bytes> classIdFromText (const std::string& text)
{
    if (text.size() != 32 || text.find_first_not_of ("0123456789ABCDEFabcdef") != std::string::npos)
        return std::nullopt;
    std::uint32_t words[4];
    for (int w = 0; w < 4; ++w)
        words[w] = (std::uint32_t) std::stoul (text.substr ((size_t) (8 * w), 8), nullptr, 16);
    return classids::fromWords (words[0], words[1], words[2], words[3]);
}

/** A PNG file's width and height (its header chunk); none where the file is no PNG. */
std::optional<std::pair<std::uint32_t, std::uint32_t>> pngSize (const std::string& bytes)
{
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    if (bytes.size() < 24 || bytes.compare (0, 8, signature, 8) != 0 || bytes.compare (12, 4, "IHDR") != 0)
        return std::nullopt;
    const auto word = [&bytes] (size_t at)
    {
        return ((std::uint32_t) (std::uint8_t) bytes[at] << 24) | ((std::uint32_t) (std::uint8_t) bytes[at + 1] << 16)
               | ((std::uint32_t) (std::uint8_t) bytes[at + 2] << 8) | (std::uint32_t) (std::uint8_t) bytes[at + 3];
    };
    return std::make_pair (word (16), word (20));
}
} // namespace

// The bundle's moduleinfo.json, read as a host reads it (JSON5), says what the factory says; the
// snapshots it names are in the bundle, as PNG pictures at their scales, and the bundle has no
// others. The build's bundle has none; the shipped ones have the processor's editor at 1 and 2.
TEST (Module, ModuleInfoAgreesWithTheFactory)
{
    LoadedModule loaded;
    ASSERT_TRUE (loaded.module.isLoaded()) << loaded.module.error();

    namespace fs = std::filesystem;
    const auto bundle = fs::u8path (vorn::moduletest::bundleOf (paths().module));
    const auto resources = bundle / "Contents" / "Resources";
    const auto text = contentsOf (resources / "moduleinfo.json");
    ASSERT_FALSE (text.empty()) << "no moduleinfo.json in " << resources.u8string();

    // Where the file came from, as its first line says (the module itself, under Wine or QEMU
    // where it was cross-built).
    std::cout << "moduleinfo.json of " << bundle.u8string() << ": " << text.substr (0, text.find ('\n')) << "\n";

    vorn::json5::Value info;
    try
    {
        info = vorn::json5::parse (text);
    }
    catch (const std::exception& error)
    {
        FAIL() << error.what();
    }

    using Kind = vorn::json5::Value::Kind;
    try
    {
        PFactoryInfo factoryInfo {};
        ASSERT_EQ (loaded.factory->getFactoryInfo (&factoryInfo), kResultOk);
        const auto& factory = info["Factory Info"];
        EXPECT_EQ (factory["Vendor"].string, factoryInfo.vendor);
        EXPECT_EQ (factory["URL"].string, factoryInfo.url);
        EXPECT_EQ (factory["E-Mail"].string, factoryInfo.email);
        const auto& flags = factory["Flags"];
        EXPECT_EQ (flags["Unicode"].boolean, (factoryInfo.flags & PFactoryInfo::kUnicode) != 0);
        EXPECT_EQ (flags["Classes Discardable"].boolean, (factoryInfo.flags & PFactoryInfo::kClassesDiscardable) != 0);
        EXPECT_EQ (flags["Component Non Discardable"].boolean, (factoryInfo.flags & PFactoryInfo::kComponentNonDiscardable) != 0);

        // The module's name is the bundle's; its version the processor's.
        EXPECT_EQ (info["Name"].string + ".vst3", bundle.filename().u8string());
        EXPECT_EQ (info["Compatibility"].kind, Kind::array);
        EXPECT_TRUE (info["Compatibility"].items.empty()) << "the plug-in replaces no other";

        IPluginFactory2* factory2 = nullptr;
        ASSERT_EQ (loaded.factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)), kResultOk);
        const auto& classes = info["Classes"].items;
        ASSERT_EQ ((int32) classes.size(), loaded.factory->countClasses());

        std::set<std::string> snapshotsNamed;
        for (int32 i = 0; i < (int32) classes.size(); ++i)
        {
            SCOPED_TRACE (i);
            PClassInfo2 expected {};
            ASSERT_EQ (factory2->getClassInfo2 (i, &expected), kResultOk);
            const auto& written = classes[(size_t) i];

            const auto cid = classIdFromText (written["CID"].string);
            ASSERT_TRUE (cid.has_value()) << written["CID"].string;
            EXPECT_EQ (*cid, bytesOf (expected.cid));
            EXPECT_EQ (written["Category"].string, expected.category);
            EXPECT_EQ (written["Name"].string, expected.name);
            EXPECT_EQ (written["Vendor"].string, expected.vendor);
            EXPECT_EQ (written["Version"].string, expected.version);
            EXPECT_EQ (written["SDKVersion"].string, expected.sdkVersion);
            std::string subCategories;
            for (const auto& item : written["Sub Categories"].items)
                subCategories += (subCategories.empty() ? "" : "|") + item.string;
            EXPECT_EQ (subCategories, expected.subCategories);
            EXPECT_EQ (written["Class Flags"].number, (double) expected.classFlags);
            EXPECT_EQ (written["Cardinality"].number, (double) expected.cardinality);
            if (i == 0)
            {
                EXPECT_EQ (info["Version"].string, expected.version);
            }

            const auto& snapshots = written["Snapshots"].items;
            if (std::strcmp (expected.category, kVstAudioEffectClass) != 0)
            {
                EXPECT_TRUE (snapshots.empty()) << "only the processor has an editor to picture";
                continue;
            }

            std::optional<std::pair<std::uint32_t, std::uint32_t>> atScaleOne;
            for (const auto& snapshot : snapshots)
            {
                const double scale = snapshot["Scale Factor"].number;
                const auto& path = snapshot["Path"].string;
                SCOPED_TRACE (path);
                const std::string name = written["CID"].string + (scale == 1.0 ? "_snapshot.png" : "_snapshot_2.0x.png");
                EXPECT_TRUE (scale == 1.0 || scale == 2.0) << scale;
                EXPECT_EQ (path, "Snapshots/" + name) << "where hosts look for it";
                snapshotsNamed.insert (name);

                const auto size = pngSize (contentsOf (resources / fs::u8path (path)));
                ASSERT_TRUE (size.has_value()) << "no PNG picture at " << path;
                EXPECT_GT (size->first * size->second, 0u);
                if (scale == 1.0)
                {
                    atScaleOne = size;
                }
                else if (atScaleOne.has_value())
                {
                    EXPECT_EQ (*size, std::make_pair (2 * atScaleOne->first, 2 * atScaleOne->second)) << "twice the size at scale 2";
                }
            }
            if (! snapshots.empty())
            {
                EXPECT_EQ (snapshots.size(), 2u) << "the pictures at scale 1 and 2";
            }
        }
        factory2->release();

        // Nothing in the bundle's Snapshots that the file does not name.
        std::error_code error;
        if (fs::is_directory (resources / "Snapshots", error))
        {
            for (const auto& entry : fs::directory_iterator (resources / "Snapshots"))
                EXPECT_EQ (snapshotsNamed.count (entry.path().filename().u8string()), 1u) << entry.path().u8string();
        }
    }
    catch (const std::exception& error)
    {
        FAIL() << "moduleinfo.json: " << error.what();
    }
}

// What the hosts' JSON5 readers take beside JSON, so that the test above reads the file as they
// would whatever way it is written.
TEST (Module, ModuleInfoReaderTakesJson5)
{
    const auto value = vorn::json5::parse (
        "// a comment\n{ unquoted: 'single', \"list\": [1, 0x10, +.5, 2.,], /* inside */ nested: { a: true, b: null, }, }");
    EXPECT_EQ (value["unquoted"].string, "single");
    ASSERT_EQ (value["list"].items.size(), 4u);
    EXPECT_EQ (value["list"].items[1].number, 16.0);
    EXPECT_EQ (value["list"].items[2].number, 0.5);
    EXPECT_EQ (value["list"].items[3].number, 2.0);
    EXPECT_TRUE (value["nested"]["a"].boolean);
    EXPECT_EQ (value["nested"]["b"].kind, vorn::json5::Value::Kind::null);

    for (const char* broken : { "{ a: 1", "[1 2]", "{ 'a' 1 }", "\"open", "/* open", "{} extra" })
        EXPECT_THROW (vorn::json5::parse (broken), std::runtime_error) << broken;
}

TEST (Module, CreatesComponentAndController)
{
    LoadedModule module;
    ASSERT_NE (module.factory, nullptr) << module.module.error();

    PClassInfo componentInfo {}, controllerInfo {};
    ASSERT_EQ (module.factory->getClassInfo (0, &componentInfo), kResultOk);
    ASSERT_EQ (module.factory->getClassInfo (1, &controllerInfo), kResultOk);

    Vst::IComponent* component = nullptr;
    ASSERT_EQ (module.factory->createInstance (componentInfo.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component)), kResultOk);
    ASSERT_NE (component, nullptr);
    ASSERT_EQ (component->initialize (nullptr), kResultOk);

    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kInput), 1);
    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kInput), 0);

    TUID controllerId {};
    ASSERT_EQ (component->getControllerClassId (controllerId), kResultOk);
    EXPECT_EQ (bytesOf (controllerId), bytesOf (controllerInfo.cid));

    Vst::IEditController* controller = nullptr;
    ASSERT_EQ (module.factory->createInstance (controllerInfo.cid, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)), kResultOk);
    ASSERT_NE (controller, nullptr);
    ASSERT_EQ (controller->initialize (nullptr), kResultOk);

    // A host connects the two halves both ways; the controller then lists the parameters.
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    ASSERT_EQ (component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint)), kResultOk);
    ASSERT_EQ (controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint)), kResultOk);
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);

    // Eight parameters and the host's bypass (their details: Module.ParametersAsAHostListsThem).
    EXPECT_EQ (controller->getParameterCount(), 9);

    componentPoint->disconnect (controllerPoint);
    controllerPoint->disconnect (componentPoint);
    componentPoint->release();
    controllerPoint->release();

    controller->terminate();
    controller->release();
    component->terminate();
    component->release();
}

TEST (Module, BusesAndTheArrangementsItAccepts)
{
    LoadedModule module;
    vorn::modulehost::Instance instance (module.module);
    ASSERT_TRUE (instance.isValid()) << module.module.error();

    Vst::BusInfo bus {};
    ASSERT_EQ (instance.component->getBusInfo (Vst::kAudio, Vst::kInput, 0, bus), kResultOk);
    EXPECT_EQ (vorn::modulehost::toUtf8 (bus.name), "Input");
    EXPECT_EQ (bus.channelCount, 2) << "the input is stereo until the host asks otherwise";
    ASSERT_EQ (instance.component->getBusInfo (Vst::kAudio, Vst::kOutput, 0, bus), kResultOk);
    EXPECT_EQ (vorn::modulehost::toUtf8 (bus.name), "Output");
    EXPECT_EQ (bus.channelCount, 2);

    // Mono or stereo in, stereo out; nothing else.
    struct Arrangement
    {
        Vst::SpeakerArrangement in, out;
        bool accepted;
        const char* what;
    };
    const Arrangement arrangements[] = {
        { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, true, "stereo in, stereo out" },
        { Vst::SpeakerArr::kMono, Vst::SpeakerArr::kStereo, true, "mono in, stereo out" },
        { Vst::SpeakerArr::kMono, Vst::SpeakerArr::kMono, false, "mono in, mono out" },
        { Vst::SpeakerArr::k30Cine, Vst::SpeakerArr::kStereo, false, "three channels in" },
    };
    for (auto a : arrangements)
        EXPECT_EQ (instance.processor->setBusArrangements (&a.in, 1, &a.out, 1) == kResultTrue, a.accepted) << a.what;
}

TEST (Module, ParametersAsAHostListsThem)
{
    LoadedModule module;
    vorn::modulehost::Instance instance (module.module);
    ASSERT_TRUE (instance.isValid()) << module.module.error();
    auto* controller = instance.controller;
    ASSERT_EQ (controller->getParameterCount(), vorn::pinned::numPinnedParameters + 1) << "the pinned parameters and the host's bypass";

    auto textAt = [controller] (Vst::ParamID id, Vst::ParamValue value)
    {
        Vst::String128 text {};
        EXPECT_EQ (controller->getParamStringByValue (id, value, text), kResultOk) << id;
        return vorn::modulehost::toUtf8 (text);
    };

    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (controller->getParameterInfo (i, info), kResultOk);
        const bool isBypass = i == vorn::pinned::numPinnedParameters;
        EXPECT_EQ ((info.flags & Vst::ParameterInfo::kIsBypass) != 0, isBypass) << "parameter " << i;
        EXPECT_NE (info.flags & Vst::ParameterInfo::kCanAutomate, 0) << "parameter " << i;
        if (isBypass)
        {
            EXPECT_EQ (vorn::modulehost::toUtf8 (info.title), "Bypass");
            EXPECT_EQ (info.stepCount, 1);
            continue;
        }

        const auto& pin = vorn::pinned::hostView[i];
        SCOPED_TRACE (pin.id);
        EXPECT_EQ (vorn::modulehost::toUtf8 (info.title), pin.name);
        EXPECT_EQ (vorn::modulehost::toUtf8 (info.units), pin.unit);
        EXPECT_EQ (info.stepCount, pin.stepCount);
        EXPECT_EQ (controller->getParamNormalized (info.id), info.defaultNormalizedValue) << "a fresh instance is at its defaults";
        EXPECT_EQ (textAt (info.id, 0.0), pin.textAtMinimum);
        EXPECT_EQ (textAt (info.id, 1.0), pin.textAtMaximum);
        EXPECT_EQ (textAt (info.id, info.defaultNormalizedValue), pin.textAtDefault);
        if (pin.isSwitch())
        {
            EXPECT_EQ (info.defaultNormalizedValue, pin.defaultValue);
        }
    }
}

TEST (Module, DamagedWrapperTrailersAreRefusedOrIgnored)
{
    // JUCE's VST3 wrapper keeps data of its own in a trailer behind the plug-in's state:
    // [state][int64 0][private data][int64 its size]["JUCEPrivateData"]. Fuzzing the module's
    // setState found two kinds of damage there that took the host down. A trailer that claims
    // more private data than the whole state holds: the state is refused, nothing is read beyond
    // it, and the instance keeps its settings.
    LoadedModule module;
    ASSERT_NE (module.factory, nullptr) << module.module.error();
    PClassInfo componentInfo {};
    ASSERT_EQ (module.factory->getClassInfo (0, &componentInfo), kResultOk);
    Vst::IComponent* component = nullptr;
    ASSERT_EQ (module.factory->createInstance (componentInfo.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component)), kResultOk);
    ASSERT_EQ (component->initialize (nullptr), kResultOk);

    auto stateOf = [component]
    {
        auto* stream = new MemoryStream();
        EXPECT_EQ (component->getState (stream), kResultOk);
        std::string bytes (stream->getData(), (size_t) stream->getSize());
        stream->release();
        return bytes;
    };

    auto load = [component] (const std::string& bytes)
    {
        auto* stream = new MemoryStream();
        int32 written = 0;
        stream->write (const_cast<char*> (bytes.data()), (int32) bytes.size(), &written);
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        component->setState (stream);
        stream->release();
    };

    const auto fresh = stateOf();
    const std::string magic = "JUCEPrivateData";
    ASSERT_EQ (fresh.substr (fresh.size() - magic.size()), magic);

    // A state that would change the circuit and a parameter, were it read.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VORN_TEVRAN_STEREO circuitRevision=\"1\">"
                            "<PARAM id=\"width\" value=\"12\"/></VORN_TEVRAN_STEREO>";
    std::string state = "VC2!";
    for (int b = 0; b < 4; ++b)
        state += (char) ((xml.size() >> (8 * b)) & 0xff);
    state += xml;
    state += '\0';

    auto withTrailer = [&] (std::uint64_t claimedSize, const std::string& privateData = "private")
    {
        std::string bytes = state + std::string (8, '\0') + privateData;
        for (int b = 0; b < 8; ++b)
            bytes += (char) ((claimedSize >> (8 * b)) & 0xff);
        return bytes + magic;
    };

    const std::uint64_t claims[] = { 7 + 200, 7 + 8 + state.size() + 1, (1ull << 32) + 7, 1ull << 63, ~0ull };
    for (auto claim : claims)
    {
        load (withTrailer (claim));
        EXPECT_EQ (stateOf(), fresh) << claim;
    }

    std::ifstream found (VORN_TEST_SOURCE_DIR "/fuzz/module-corpus/trailer-claims-too-much.state", std::ios::binary);
    ASSERT_TRUE (found.good());
    load (std::string (std::istreambuf_iterator<char> (found), {}));
    EXPECT_EQ (stateOf(), fresh);

    // The same state with an honest trailer loads.
    load (withTrailer (7));
    EXPECT_NE (stateOf(), fresh);

    // The private data itself is one of the two value trees the wrapper writes: its bypass off or
    // on (in JUCE's binary form: the type, one property "Bypass" holding a bool, no children).
    // Anything else is ignored, however it is built: ValueTree's reader would trust its counts.
    auto privateTree = [&] (const std::string& properties) { return magic + std::string (1, '\0') + properties + std::string (1, '\0'); };
    const auto bypassProperty = [] (char marker) { return std::string ("Bypass") + '\0' + "\x01\x01" + marker; };
    const auto bypassOff = privateTree ("\x01\x01" + bypassProperty ('\x03'));
    const auto bypassOn = privateTree ("\x01\x01" + bypassProperty ('\x02'));

    auto savedBypass = [&]
    {
        const auto saved = stateOf();
        const auto at = saved.rfind (std::string ("Bypass") + '\0');
        return at == std::string::npos ? '?' : saved[at + 7 + 2];
    };

    load (withTrailer (bypassOn.size(), bypassOn));
    EXPECT_EQ (savedBypass(), '\x02');
    load (withTrailer (bypassOff.size(), bypassOff));
    EXPECT_EQ (savedBypass(), '\x03');

    struct Damaged
    {
        const char* what;
        std::string privateData;
    };
    const Damaged damaged[] = {
        { "bypass on beside another property", privateTree ("\x01\x02" + bypassProperty ('\x02') + "Other" + '\0' + "\x01\x01\x02") },
        { "two thousand million properties", privateTree ("\x04\xff\xff\xff\x7f" + bypassProperty ('\x02')) },
        { "two thousand million children",
          privateTree ("\x01\x01" + bypassProperty ('\x02')).replace (bypassOn.size() - 1, 1, "\x04\xff\xff\xff\x7f") },
    };

    for (const auto& d : damaged)
    {
        load (withTrailer (d.privateData.size(), d.privateData));
        EXPECT_EQ (savedBypass(), '\x03') << d.what;
        EXPECT_NE (stateOf(), fresh) << d.what; // the plug-in's own state before the trailer loads
    }

    std::ifstream foundToo (VORN_TEST_SOURCE_DIR "/fuzz/module-corpus/private-data-with-huge-counts.state", std::ios::binary);
    ASSERT_TRUE (foundToo.good());
    load (std::string (std::istreambuf_iterator<char> (foundToo), {}));
    EXPECT_EQ (savedBypass(), '\x03');

    component->terminate();
    component->release();
}
