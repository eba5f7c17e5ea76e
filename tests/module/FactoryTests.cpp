// The built VST3 module loaded the way a host does (no JUCE involved): its entry points, factory,
// classes, buses and parameters, and the wrapper's defences against damaged states.

#include "PinnedHostView.h"
#include "module/ModuleClassIds.h"
#include "module/ModuleTestSupport.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/vsttypes.h"
#include "public.sdk/source/common/memorystream.h"

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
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
