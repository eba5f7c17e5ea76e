#include "HostileStates.h"
#include "TestSupport.h"

#include "state/StateFormat.h"

namespace vorn
{
namespace
{
    const char* allParamIds[] = { "width", "range", "gain", "separation", "low", "high", "mono", "headroom" };

    std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
    {
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    std::map<std::string, float> parameterValues (Processor& p)
    {
        std::map<std::string, float> values;
        for (auto* id : allParamIds)
            values[id] = test::parameterValue (p, id);
        return values;
    }

    /** A processor whose parameters all sit away from their defaults. */
    void setDistinctValues (Processor& p)
    {
        test::setParameter (p, "width", 42.0f);
        test::setParameter (p, "range", 900.0f);
        test::setParameter (p, "gain", 6.0f);
        test::setParameter (p, "separation", 3.0f);
        test::setParameter (p, "low", 1.0f);
        test::setParameter (p, "high", 9.0f);
        test::setParameter (p, "mono", 1.0f);
        test::setParameter (p, "headroom", 0.0f);
    }
} // namespace

TEST (State, StoredBlockFormat)
{
    Processor p;
    const auto block = test::stateOf (p);
    const auto* bytes = static_cast<const std::uint8_t*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 ((const char*) bytes + 8), length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VORN_TEVRAN_STEREO "));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_FALSE (text.contains ("use245F"));

    auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("circuitRevision"), 2);
    EXPECT_EQ (xml->getNumChildElements(), 8);

    std::set<juce::String> ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_TRUE (child->hasTagName ("PARAM"));
        ids.insert (child->getStringAttribute ("id"));
        if (child->getStringAttribute ("id") == "range")
        {
            EXPECT_EQ (child->getDoubleAttribute ("value"), 630.0); // the number format is JUCE's
        }
    }
    EXPECT_EQ (ids.size(), 8u);
}

TEST (State, RoundTripKeepsEveryParameterAndTheCircuit)
{
    for (bool legacy : { false, true })
    {
        SCOPED_TRACE (legacy ? "legacy" : "245F");
        Processor source;
        setDistinctValues (source);
        source.useLegacyCircuit = legacy;

        Processor restored;
        test::load (restored, test::stateOf (source));

        EXPECT_EQ (parameterValues (restored), parameterValues (source));
        EXPECT_EQ (restored.useLegacyCircuit.load(), legacy);
        EXPECT_EQ (xmlOf (test::stateOf (restored))->getIntAttribute ("circuitRevision"), legacy ? 1 : 2);
        EXPECT_EQ (test::stateOf (restored), test::stateOf (source));
    }
}

TEST (State, CircuitRevisionRule)
{
    struct Case
    {
        const char* attribute;
        bool legacy;
    };
    const Case cases[] = {
        { "", true }, // no revision: a project from before the 245F network
        { "circuitRevision=\"1\"", true },
        { "circuitRevision=\"2\"", false },
        { "circuitRevision=\"3\"", false },
        { "circuitRevision=\"0\"", false },
        { "circuitRevision=\"new\"", false },
    };

    for (const auto& c : cases)
    {
        for (bool startLegacy : { false, true })
        {
            Processor p;
            p.useLegacyCircuit = startLegacy;
            test::load (p, test::storedBlock (juce::String ("<VORN_TEVRAN_STEREO ") + c.attribute
                                              + "><PARAM id=\"width\" value=\"50\"/></VORN_TEVRAN_STEREO>"));
            EXPECT_EQ (p.useLegacyCircuit.load(), c.legacy) << c.attribute;
            EXPECT_EQ (test::parameterValue (p, "width"), 50.0f);

            // Saving again writes the revision that now runs.
            EXPECT_EQ (xmlOf (test::stateOf (p))->getIntAttribute ("circuitRevision"), c.legacy ? 1 : 2) << c.attribute;
        }
    }
}

TEST (State, PartialParameterListsKeepTheRest)
{
    Processor p;
    setDistinctValues (p);
    auto before = parameterValues (p);

    test::load (p, test::storedBlock ("<VORN_TEVRAN_STEREO circuitRevision=\"2\">"
                                      "<PARAM id=\"width\" value=\"12.5\"/><PARAM id=\"range\" value=\"1200\"/>"
                                      "</VORN_TEVRAN_STEREO>"));

    auto after = parameterValues (p);
    EXPECT_EQ (after["width"], 12.5f);
    EXPECT_NEAR (after["range"], 1200.0f, 1.0e-3f);
    for (auto* id : { "gain", "separation", "low", "high", "mono", "headroom" })
        EXPECT_EQ (after[id], before[id]) << id;

    // An element without any PARAM child only sets the circuit.
    test::load (p, test::storedBlock ("<VORN_TEVRAN_STEREO/>"));
    EXPECT_TRUE (p.useLegacyCircuit.load());
    EXPECT_EQ (parameterValues (p), after);

    // The kept values are part of the next save: nothing is lost by saving right after the load.
    Processor reloaded;
    test::load (reloaded, test::stateOf (p));
    EXPECT_EQ (parameterValues (reloaded), after);
}

TEST (State, ParamWithoutValueTakesTheDefaultAndValuesAreLimited)
{
    Processor p;
    test::setParameter (p, "gain", 9.0f);
    test::load (p, test::storedBlock ("<VORN_TEVRAN_STEREO circuitRevision=\"2\">"
                                      "<PARAM id=\"gain\"/><PARAM id=\"width\" value=\"1000\"/>"
                                      "<PARAM id=\"range\" value=\"-5\"/></VORN_TEVRAN_STEREO>"));
    EXPECT_EQ (test::floatBits (test::parameterValue (p, "gain")), 0x406547BAu);
    EXPECT_EQ (test::parameterValue (p, "width"), 150.0f);
    EXPECT_EQ (test::parameterValue (p, "range"), 300.0f);
}

TEST (State, TagIsComparedWithoutRegardToCase)
{
    Processor p;
    test::load (p, test::storedBlock ("<vorn_tevran_stereo circuitRevision=\"1\"><PARAM id=\"width\" value=\"20\"/></vorn_tevran_stereo>"));
    EXPECT_TRUE (p.useLegacyCircuit.load());
    EXPECT_FLOAT_EQ (test::parameterValue (p, "width"), 20.0f);
}

TEST (State, TextAndNamesThatAreNotXmlNamesAreDropped)
{
    // JUCE's reader accepts both from a damaged state; neither is part of a state, and saving such
    // a name would make the next state unreadable. The rest of the state loads.
    Processor p;
    test::load (p, test::storedBlock ("<VORN_TEVRAN_STEREO circuitRevision=\"1\" 9lives=\"x\">stray<PARAM id=\"width\" value=\"20\">"
                                      "inner</PARAM>&amp;<PARAM id=\"gain\" value=\"4\" -dash=\"y\"/><2x id=\"z\"/></VORN_TEVRAN_STEREO>"));
    EXPECT_TRUE (p.useLegacyCircuit.load());
    EXPECT_FLOAT_EQ (test::parameterValue (p, "width"), 20.0f);
    EXPECT_FLOAT_EQ (test::parameterValue (p, "gain"), 4.0f);

    const auto saved = test::stateOf (p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    const auto text = xml->toString();
    for (const char* dropped : { "stray", "inner", "&amp;", "9lives", "-dash", "2x" })
        EXPECT_FALSE (text.contains (dropped)) << dropped << " in " << text;
}

TEST (State, ForeignOrDamagedBlocksChangeNothing)
{
    const auto valid = []
    {
        Processor source;
        setDistinctValues (source);
        return test::stateOf (source);
    }();

    std::vector<std::pair<std::string, juce::MemoryBlock>> blocks;
    blocks.push_back ({ "empty", {} });
    blocks.push_back ({ "8 zero bytes", juce::MemoryBlock (8, true) });
    blocks.push_back ({ "64 zero bytes", juce::MemoryBlock (64, true) });
    blocks.push_back ({ "other tag", test::storedBlock ("<OTHER_PLUGIN circuitRevision=\"1\"><PARAM id=\"width\" value=\"1\"/></OTHER_PLUGIN>") });
    blocks.push_back ({ "plain XML text", juce::MemoryBlock ("<VORN_TEVRAN_STEREO/>", 21) });
    blocks.push_back ({ "truncated to 12 bytes", juce::MemoryBlock (valid.getData(), 12) });
    blocks.push_back ({ "truncated to half", juce::MemoryBlock (valid.getData(), valid.getSize() / 2) });

    auto badMagic = valid;
    static_cast<char*> (badMagic.getData())[0] = 'X';
    blocks.push_back ({ "wrong magic", badMagic });

    auto zeroLength = valid;
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    blocks.push_back ({ "length 0", zeroLength });

    // Text that is not valid UTF-8 (a lead byte without its continuation, in the header).
    auto brokenText = valid;
    std::memset (static_cast<char*> (brokenText.getData()) + 20, 0xdb, 40);
    blocks.push_back ({ "invalid UTF-8", brokenText });

    juce::MemoryBlock fuzzerFind;
    juce::File (VORN_TEST_SOURCE_DIR "/fuzz/corpus/invalid-utf8-in-header.state").loadFileAsData (fuzzerFind);
    EXPECT_GT (fuzzerFind.getSize(), 100u);
    blocks.push_back ({ "invalid UTF-8 found by the fuzzer", fuzzerFind });

    // UTF-8 that decodes, but not as a character or not in its shortest form. JUCE's reader keeps
    // such bytes in names, and the state saved after loading one would not load again.
    for (const auto& [what, bytes] : { std::pair<const char*, const char*> { "overlong form in a name", "<X\xc0\xb0/>" },
                                       { "surrogate half", "<X note=\"\xed\xa0\x80\"/>" },
                                       { "beyond U+10FFFF", "<X note=\"\xf4\x90\x80\x80\"/>" } })
    {
        const auto text =
            std::string ("<VORN_TEVRAN_STEREO circuitRevision=\"1\"><PARAM id=\"width\" value=\"20\"/>") + bytes + "</VORN_TEVRAN_STEREO>";
        juce::MemoryOutputStream block;
        block.writeInt (0x21324356); // "VC2!"
        block.writeInt ((int) text.size() + 1);
        block.write (text.c_str(), text.size() + 1);
        blocks.push_back ({ what, block.getMemoryBlock() });
    }

    juce::MemoryBlock overlongFind;
    juce::File (VORN_TEST_SOURCE_DIR "/fuzz/corpus/overlong-utf8-in-name.state").loadFileAsData (overlongFind);
    EXPECT_GT (overlongFind.getSize(), 100u);
    blocks.push_back ({ "overlong form found by the fuzzer", overlongFind });

    // A processing instruction followed by text inside the element: JUCE's reader never returns.
    juce::MemoryBlock endlessForTheReader;
    juce::File (VORN_TEST_SOURCE_DIR "/fuzz/corpus/instruction-then-text-inside-element.state").loadFileAsData (endlessForTheReader);
    EXPECT_GT (endlessForTheReader.getSize(), 100u);
    blocks.push_back ({ "instruction and text inside the element", endlessForTheReader });

    auto topBit = valid;
    static_cast<std::uint8_t*> (topBit.getData())[7] |= 0x80;
    blocks.push_back ({ "length with top bit", topBit });

    std::mt19937 generator (7);
    for (int i = 0; i < 20; ++i)
    {
        juce::MemoryBlock random ((size_t) (generator() % 300));
        for (size_t b = 0; b < random.getSize(); ++b)
            static_cast<std::uint8_t*> (random.getData())[b] = (std::uint8_t) generator();
        if (i % 2 == 0 && random.getSize() > 8)
            std::memcpy (random.getData(), "VC2!", 4); // get past the magic, fail later
        blocks.push_back ({ "random " + std::to_string (i), random });
    }

    for (bool legacy : { false, true })
    {
        for (const auto& [what, block] : blocks)
        {
            Processor p;
            p.useLegacyCircuit = legacy;
            const auto before = test::stateOf (p);
            test::load (p, block);
            EXPECT_EQ (test::stateOf (p), before) << what;
            EXPECT_EQ (p.useLegacyCircuit.load(), legacy) << what;
        }
    }

    // A null pointer with a size is refused without touching memory.
    Processor p;
    const auto before = test::stateOf (p);
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (test::stateOf (p), before);
}

TEST (State, HostileStatesLoadOrAreRefusedAndWhatLoadsSavesAgain)
{
    // Each state of the table is taken or refused as a whole, without taking the host down: one
    // that loads brings the legacy circuit and Width 12 %, and saves a state that loads into
    // another instance with the same settings; one that is refused changes nothing.
    for (const auto& hostileState : hostile::states())
    {
        SCOPED_TRACE (hostileState.name);
        Processor p;
        const auto before = test::stateOf (p);
        const auto block = state::storedBlockOf (hostileState.text);
        test::load (p, juce::MemoryBlock (block.data(), block.size()));

        if (! hostileState.loads)
        {
            EXPECT_EQ (test::stateOf (p), before);
            EXPECT_FALSE (p.useLegacyCircuit.load());
            continue;
        }

        EXPECT_TRUE (p.useLegacyCircuit.load());
        EXPECT_EQ (test::parameterValue (p, "width"), 12.0f);

        Processor reloaded;
        test::load (reloaded, test::stateOf (p));
        EXPECT_TRUE (reloaded.useLegacyCircuit.load());
        EXPECT_EQ (parameterValues (reloaded), parameterValues (p));
        EXPECT_EQ (test::stateOf (reloaded), test::stateOf (p));
    }
}

TEST (State, TextBeyondAMegabyteIsRefusedBeforeParsing)
{
    // The block's length field, cut to the bytes present, is what the reader would read: twenty
    // megabytes are refused without a look at the text.
    Processor p;
    const auto before = test::stateOf (p);
    const auto block = state::storedBlockOf (hostile::paddedTo (20u << 20));
    test::load (p, juce::MemoryBlock (block.data(), block.size()));
    EXPECT_EQ (test::stateOf (p), before);
}

TEST (State, UnknownParamChildrenSurviveTheNextSave)
{
    Processor p;
    test::load (p, test::storedBlock ("<VORN_TEVRAN_STEREO circuitRevision=\"2\">"
                                      "<PARAM id=\"width\" value=\"60\"/><PARAM id=\"futureKnob\" value=\"0.25\"/>"
                                      "</VORN_TEVRAN_STEREO>"));
    auto xml = xmlOf (test::stateOf (p));
    ASSERT_NE (xml, nullptr);
    auto* kept = xml->getChildByAttribute ("id", "futureKnob");
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (kept->getStringAttribute ("value"), "0.25");
}

} // namespace vorn

namespace vorn
{
TEST (StateFormat, TheStoredBlockIsFoundAtTheFrontOfAStateOrTheStateIsRefusedWithTheReason)
{
    // A stored block as the plug-in saves it, and the VST3 wrapper's trailer after it as JUCE
    // writes one: an 8-byte zero, its own data, that data's size (8 bytes, little-endian), the mark.
    Processor saved;
    const auto processorState = test::stateOf (saved);
    const std::string block (static_cast<const char*> (processorState.getData()), processorState.getSize());

    auto number = [] (std::uint64_t value)
    {
        std::string bytes;
        for (int i = 0; i < 8; ++i)
            bytes += (char) ((value >> (8 * i)) & 0xffu);
        return bytes;
    };
    auto trailer = [&] (const std::string& ownData, std::uint64_t claimedSize)
    { return std::string (8, '\0') + ownData + number (claimedSize) + "JUCEPrivateData"; };
    const std::string bypass = "a tree of the wrapper's";

    struct Case
    {
        const char* what;
        std::string state;
        const char* refusal; // a part of the reason; none when the state is sound
    };
    const Case cases[] = {
        { "a stored block alone", block, nullptr },
        { "framed by the format's own function", state::storedBlockOf (block.substr (8, block.size() - 9)), nullptr },
        { "with the wrapper's trailer", block + trailer (bypass, bypass.size()), nullptr },
        { "with a trailer without data of its own", block + trailer ("", 0), nullptr },
        { "empty", "", "fewer than a stored block's" },
        { "the header alone", block.substr (0, 8), "fewer than a stored block's" },
        { "not a stored block", "<VORN_TEVRAN_STEREO/>", "no magic number" },
        { "the block cut short", block.substr (0, block.size() - 20), "cut short" },
        { "the block without its zero byte", block.substr (0, block.size() - 1), "cut short" },
        { "the text's length one too short", block.substr (0, 4) + number (block.size() - 10).substr (0, 4) + block.substr (8),
          "does not end in a zero byte" },
        { "bytes after the block that are no trailer", block + "stray bytes after the block, and more of them", "not the wrapper's trailer" },
        { "a trailer cut short", (block + trailer (bypass, bypass.size())).substr (0, block.size() + 20), "not the wrapper's trailer" },
        { "a trailer without its mark", block + trailer (bypass, bypass.size()).substr (0, 8 + bypass.size() + 8), "not the wrapper's trailer" },
        { "a trailer that claims more than it holds", block + trailer (bypass, bypass.size() + 1), "claims 24 bytes of its own data and holds 23" },
        { "a trailer that claims less than it holds", block + trailer (bypass, 3), "claims 3 bytes of its own data and holds 23" },
        { "a trailer that claims more than the state", block + trailer (bypass, ~std::uint64_t (0)), "and holds 23" },
        { "a trailer whose start is not zero", block + "X" + trailer (bypass, bypass.size()).substr (1), "does not begin with eight zero bytes" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto found = state::findStoredBlock (c.state.data(), c.state.size());
        if (c.refusal == nullptr)
        {
            EXPECT_TRUE (found) << found.refusal;
            EXPECT_EQ (found.size, block.size());
            EXPECT_EQ (c.state.substr (0, found.size), block);
        }
        else
        {
            EXPECT_FALSE (found);
            EXPECT_EQ (found.size, 0u);
            EXPECT_NE (found.refusal.find (c.refusal), std::string::npos) << found.refusal;
        }
    }
}
} // namespace vorn
