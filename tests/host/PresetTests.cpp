// The factory presets as hosts meet them. Each .vstpreset is loaded through the built VST3 module
// as a host loads one (JUCE's VST3 hosting reads the file with the SDK's PresetFile and hands its
// component chunk to the component and the controller); each LV2 preset is listed and applied by
// JUCE's LV2 hosting, which does both through lilv. Both must give exactly the table's values and
// circuit, and sound the same.

#include "dsp/ExactComparison.h"
#include "CommandLineTestSupport.h"
#include "host/HostSession.h"
#include "parameters/FactoryPresets.h"

#include <gtest/gtest.h>

#include <random>

namespace vorn::host
{
namespace
{
    const juce::File vst3Bundle { juce::String (VORN_DEFAULT_PLUGIN) };
    const juce::File lv2Bundle { juce::String (VORN_LV2_BUNDLE) };
    const juce::String lv2Uri { VORN_LV2_URI };
    const juce::File presetsFolder { juce::String (VORN_PRESETS_DIR) };

    juce::File vst3PresetFile (const FactoryPreset& preset)
    {
        return presetsFolder.getChildFile ("vst3").getChildFile (juce::String (presetFileName (preset.name)) + ".vstpreset");
    }

    bool presetsWereMade() { return presetsFolder.getChildFile ("written.stamp").existsAsFile(); }

    std::unique_ptr<HostSession> loadVst3()
    {
        juce::String error;
        auto session = HostSession::load (vst3Bundle, error);
        EXPECT_NE (session, nullptr) << error;
        return session;
    }

    std::unique_ptr<HostSession> loadLv2()
    {
        juce::String error;
        auto session = HostSession::loadLv2 (lv2Bundle, lv2Uri, error);
        EXPECT_NE (session, nullptr) << error;
        return session;
    }

    bool loadVst3Preset (HostSession& session, const juce::File& file)
    {
        juce::MemoryBlock data;
        return file.loadFileAsData (data) && session.loadVst3Preset (data);
    }

    /** What the plug-in holds, as it saves it: the circuit revision and the values. Empty when
        its state cannot be read. */
    juce::StringPairArray heldSettings (HostSession& session)
    {
        // From an LV2 plug-in the component state is its own stored block, without a trailer.
        const auto block = withoutWrapperTrailer (session.componentState());
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        juce::StringPairArray held;
        if (xml == nullptr)
            return held;
        held.set ("circuitRevision", xml->getStringAttribute ("circuitRevision"));
        for (const auto* parameter : xml->getChildWithTagNameIterator ("PARAM"))
            held.set (parameter->getStringAttribute ("id"), juce::String ((float) parameter->getDoubleAttribute ("value"), 9));
        return held;
    }

    /** The table's settings, in the same form. */
    juce::StringPairArray tableSettings (const FactoryPreset& preset)
    {
        juce::StringPairArray settings;
        settings.set ("circuitRevision", juce::String (revisionOf (preset.circuit)));
        for (const auto& info : parameterTable)
            settings.set (info.id, juce::String (preset.value (info.parameter), 9));
        return settings;
    }

    juce::String describe (const juce::StringPairArray& settings)
    {
        juce::StringArray parts;
        for (const auto& key : settings.getAllKeys())
            parts.add (key + "=" + settings[key]);
        return parts.joinIntoString (" ");
    }

    juce::AudioBuffer<float> noise (int length)
    {
        juce::AudioBuffer<float> buffer (2, length);
        std::mt19937 generator (2450);
        std::uniform_real_distribution<float> distribution (-0.7f, 0.7f);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample (c, i, distribution (generator));
        return buffer;
    }

    /** The meta information chunk of a .vstpreset: the XML text that the file carries among its
        binary chunks. */
    std::unique_ptr<juce::XmlElement> metaInfo (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        const std::string bytes (static_cast<const char*> (data.getData()), data.getSize());
        const auto start = bytes.find ("<MetaInfo");
        const auto end = bytes.find ("</MetaInfo>");
        if (start == std::string::npos || end == std::string::npos || end < start)
            return nullptr;
        return juce::parseXML (juce::String::fromUTF8 (bytes.data() + start, (int) (end + 11 - start)));
    }

    juce::String metaValue (const juce::XmlElement& meta, const char* id)
    {
        const auto* attribute = meta.getChildByAttribute ("id", id);
        return attribute != nullptr ? attribute->getStringAttribute ("value") : juce::String();
    }

    class Presets : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! presetsWereMade())
                GTEST_SKIP() << "this build made no factory presets (no VST3 SDK archive when it was configured): nothing to check";
        }
    };
} // namespace

TEST_F (Presets, EachVst3PresetLoadsTheTableValuesAndCircuit)
{
    for (const auto& preset : factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        const auto file = vst3PresetFile (preset);
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

        // Loaded into an instance whose settings differ from every preset's.
        auto session = loadVst3();
        ASSERT_NE (session, nullptr);
        session->setNormalisedParameter ("gain", 0.123f);
        session->setNormalisedParameter ("width", 0.321f);
        ASSERT_TRUE (loadVst3Preset (*session, file));
        EXPECT_EQ (describe (heldSettings (*session)), describe (tableSettings (preset)));

        const auto meta = metaInfo (file);
        ASSERT_NE (meta, nullptr) << "no meta information in " << file.getFullPathName();
        EXPECT_EQ (metaValue (*meta, "Name"), juce::String::fromUTF8 (preset.name));
        EXPECT_EQ (metaValue (*meta, "MediaComment"), juce::String::fromUTF8 (preset.description));
        EXPECT_EQ (metaValue (*meta, "PlugInName"), "VORN Tevran Stereo");
        EXPECT_EQ (metaValue (*meta, "PlugInVendor"), "VORN Audio Lab");
        EXPECT_EQ (metaValue (*meta, "PlugInCategory"), "Fx");
    }

    // Nothing in the folder but the table's presets.
    EXPECT_EQ (presetsFolder.getChildFile ("vst3").getNumberOfChildFiles (juce::File::findFiles), (int) std::size (factoryPresets));
}

TEST_F (Presets, APresetSavedFromAChangedInstanceLoadsBackEqual)
{
    auto first = loadVst3();
    ASSERT_NE (first, nullptr);
    ASSERT_TRUE (loadVst3Preset (*first, vst3PresetFile (factoryPresets[0])));
    first->setNormalisedParameter ("separation", 0.37f);
    first->setNormalisedParameter ("low", 0.81f);
    first->setNormalisedParameter ("mono", 1.0f);

    // The preset file a host writes for the instance, through the SDK's PresetFile in JUCE's hosting.
    const auto preset = first->vst3Preset();
    ASSERT_GT (preset.getSize(), 0u);

    auto second = loadVst3();
    ASSERT_NE (second, nullptr);
    ASSERT_TRUE (second->loadVst3Preset (preset));
    EXPECT_EQ (first->componentState(), second->componentState());
    EXPECT_EQ (heldSettings (*second)["separation"], juce::String (3.7f, 9));
    EXPECT_EQ (heldSettings (*second)["mono"], juce::String (1.0f, 9));
}

TEST_F (Presets, EachLv2PresetIsListedAndAppliesTheTableValues)
{
    auto session = loadLv2();
    ASSERT_NE (session, nullptr);

    // JUCE's LV2 hosting lists the plug-in's presets as its programs ("Default" among them) and
    // applies one with lilv's state API (lilv_state_new_from_world, lilv_state_restore).
    juce::StringArray programs;
    for (int i = 0; i < session->plugin().getNumPrograms(); ++i)
        programs.add (session->plugin().getProgramName (i));
    EXPECT_TRUE (programs.contains ("Default")) << programs.joinIntoString (", ");
    EXPECT_EQ (programs.size(), (int) std::size (factoryPresets) + 1) << programs.joinIntoString (", ");

    for (const auto& preset : factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        ASSERT_TRUE (session->applyProgram (juce::String::fromUTF8 (preset.name))) << "LV2 lists no preset of that name";
        EXPECT_EQ (describe (heldSettings (*session)), describe (tableSettings (preset)));
    }
}

TEST_F (Presets, Vst3AndLv2FormsSoundTheSame)
{
    const auto input = noise (24000);

    // JUCE's LV2 hosting hands the plug-in its parameter values in the first cycle after it was
    // activated, and the plug-in glides into them as into automation (the LV2 tests say so of
    // every setting); from then on the two forms of a preset sound the same, sample for sample.
    constexpr int equalFrom = 4800;

    for (const auto& preset : factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        auto vst3 = loadVst3();
        auto lv2 = loadLv2();
        ASSERT_TRUE (vst3 != nullptr && lv2 != nullptr);

        ASSERT_TRUE (loadVst3Preset (*vst3, vst3PresetFile (preset)));
        ASSERT_TRUE (lv2->applyProgram (juce::String::fromUTF8 (preset.name)));

        vst3->prepare (48000.0, 512);
        lv2->prepare (48000.0, 512);
        const auto fromVst3 = vst3->process (input);
        const auto fromLv2 = lv2->process (input);

        int differing = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = equalFrom; i < input.getNumSamples(); ++i)
                differing += exactlyEqual (fromVst3.getSample (c, i), fromLv2.getSample (c, i)) ? 0 : 1;
        EXPECT_EQ (differing, 0);
        EXPECT_GT (fromVst3.getMagnitude (0, input.getNumSamples()), 0.01f) << "silence is no comparison";
    }
}

TEST_F (Presets, Lv2InfoListsThemWithTheDefault)
{
    const auto described =
        test::runCommand ({ "lv2info", lv2Uri }, presetsFolder, "LV2_PATH=" + lv2Bundle.getParentDirectory().getFullPathName().quoted ('\'') + " ");
    ASSERT_EQ (described.exitCode, 0) << described.output;
    EXPECT_TRUE (described.output.contains ("Default")) << described.output;
    for (const auto& preset : factoryPresets)
        EXPECT_TRUE (described.output.contains (juce::String::fromUTF8 (preset.name))) << preset.name << "\n" << described.output;
}

} // namespace vorn::host
