/*
 * Checks the plug-in's parameters as a host meets them: identity, order, ranges, defaults, and the
 * conversions between knob values, the host's 0 to 1 scale and display text. The first test
 * compares each parameter with a pinned table, the next ones fix chosen conversions in both
 * directions, and the last compares the parameters with the table compiled into the tools. Each
 * test builds its own Processor, and the small helpers let the conversion tests speak in knob
 * values rather than in proportions.
 */
#include "PinnedHostView.h"
#include "TestSupport.h"

#include "parameters/ParameterTable.h"

namespace vorn
{
namespace
{
    // JUCE's version hint of each ID, in host order: the plug-in version that added it.
    const int versionHints[] = { 1, 1, 2, 2, 2, 2, 2, 3 };

    // The returned reference belongs to p, so p must outlive it. An unknown ID is reported by
    // name.
    juce::RangedAudioParameter& parameter (Processor& p, const char* id)
    {
        auto* found = p.parameters.getParameter (id);
        EXPECT_NE (found, nullptr) << id;
        return *found;
    }

    // Takes a knob value, not a proportion, and asks for its text without setting the parameter.
    juce::String textAt (Processor& p, const char* id, float value, int maximumLength = 1024)
    {
        auto& param = parameter (p, id);
        return param.getText (param.convertTo0to1 (value), maximumLength);
    }

    // The parameter parses text to a proportion from 0 to 1, which is turned back into a knob
    // value here, so the limits and skew of its range take part in the result.
    float valueFromText (Processor& p, const char* id, const juce::String& text)
    {
        auto& param = parameter (p, id);
        return param.convertFrom0to1 (param.getValueForText (text));
    }
} // namespace

TEST (Parameters, InProcessTheHostSeesThePinnedParametersInHostOrder)
{
    Processor p;
    const auto& params = p.getParameters();
    // This must stop the test on a mismatch, because the loop indexes the parameters, the pinned
    // table and versionHints with the same i.
    ASSERT_EQ (params.size(), pinned::numPinnedParameters);

    for (int i = 0; i < pinned::numPinnedParameters; ++i)
    {
        const auto& pin = pinned::hostView[i];
        SCOPED_TRACE (pin.id);

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), pin.id);
        EXPECT_EQ (ranged->getName (100), pin.name);
        EXPECT_EQ (ranged->getLabel(), pin.unit);
        EXPECT_EQ (ranged->getVersionHint(), versionHints[i]);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_FALSE (ranged->isOrientationInverted());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr, pin.isSwitch());
        EXPECT_EQ (ranged->getNumSteps(), pin.isSwitch() ? 2 : juce::AudioProcessor::getDefaultNumParameterSteps());

        const auto& range = ranged->getNormalisableRange();
        EXPECT_EQ (range.start, pin.minimum);
        EXPECT_EQ (range.end, pin.maximum);
        // The default travels through the 0 to 1 scale here, so a difference of a few float steps
        // is allowed.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), pin.defaultValue);
        EXPECT_EQ (test::parameterValue (p, pin.id), pin.defaultValue);

        EXPECT_EQ (ranged->getText (0.0f, 64), pin.textAtMinimum);
        EXPECT_EQ (ranged->getText (1.0f, 64), pin.textAtMaximum);
        EXPECT_EQ (ranged->getText (ranged->getDefaultValue(), 64), pin.textAtDefault);
        EXPECT_EQ (ranged->getCurrentValueAsText(), pin.textAtDefault);

        if (! pin.isSwitch())
        {
            EXPECT_EQ (range.interval, 0.0f);
            EXPECT_FALSE (range.symmetricSkew);
            // "range" is the one continuous parameter with a skew, and the next test pins its
            // exact bits.
            if (std::string (pin.id) != "range")
            {
                EXPECT_EQ (range.skew, 1.0f);
            }
        }
    }
}

TEST (Parameters, RangeSkewPutsSixHundredThirtyHertzAtMidTravelAndGainDefaultIsUnity)
{
    Processor p;
    auto& range = parameter (p, "range");
    // The bits are a skew of about 0.5757. Half travel then lies at 0.5^(1/0.5757), about 0.30 of
    // the span.
    EXPECT_EQ (test::floatBits (range.getNormalisableRange().skew), 0x3F13622Au);
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), 630.0f, 630.0f * 2.0e-7f);

    EXPECT_EQ (test::floatBits (test::parameterValue (p, "gain")), 0x406547BAu);
    // The default is about 3.5825. One float step there moves the product by about 6.7e-8, so this
    // tolerance leaves no room for a neighbouring value.
    EXPECT_NEAR (test::parameterValue (p, "gain") * 0.2791344667697063, 1.0, 3.0e-8);
}

TEST (Parameters, ValueToTextTable)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // "low" and "high" show a corner frequency, 1 / (2 pi R C) with R = (10 - knob) * 2500 + 2200.
    // For "low" at 3, R is 19700 and C is 4.7e-8, which gives 171.9 Hz; "high" has a C ten times
    // smaller. "separation" shows ten times its knob value. 37.25 is exact in binary, so its row
    // also pins which way a tie rounds.
    const Case cases[] = {
        { "low", 0.0f, "124.5" },       { "low", 3.0f, "171.9" },       { "low", 7.5f, "400.7" },       { "low", 10.0f, "1539.2" },
        { "high", 0.0f, "1245.0" },     { "high", 3.0f, "1718.9" },     { "high", 7.5f, "4007.4" },     { "high", 10.0f, "15392.2" },
        { "separation", 8.0f, "80.0" }, { "separation", 5.5f, "55.0" }, { "gain", 3.5825028f, "3.58" }, { "gain", 10.0f, "10.00" },
        { "width", 100.0f, "100.0" },   { "width", 37.25f, "37.2" },    { "range", 630.0f, "630" },     { "range", 1234.5678f, "1234.57" },
        { "mono", 0.0f, "Off" },        { "mono", 1.0f, "On" },         { "headroom", 1.0f, "On" },     { "headroom", 0.0f, "Off" },
    };

    // One instance serves all the cases, since asking for text leaves the values alone; the
    // defaults read further down rely on that.
    Processor p;
    for (const auto& c : cases)
        EXPECT_EQ (textAt (p, c.id, c.value), c.text) << c.id << " at " << c.value;

    // The host's maximum length is ignored: the text is never shortened.
    EXPECT_EQ (textAt (p, "low", 3.0f, 2), "171.9");
    EXPECT_EQ (textAt (p, "separation", 8.0f, 2), "80.0");

    // A fresh instance reads its defaults.
    const char* defaults[][2] = { { "width", "100.0" }, { "range", "630" },   { "gain", "3.58" }, { "separation", "80.0" },
                                  { "low", "171.9" },   { "high", "4007.4" }, { "mono", "Off" },  { "headroom", "On" } };
    for (auto& d : defaults)
        EXPECT_EQ (parameter (p, d[0]).getCurrentValueAsText(), d[1]) << d[0];
}

TEST (Parameters, TextToValueTable)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expected;
        // Zero demands the exact value, as for text that ends up at a limit of the range or on a
        // switch position.
        float tolerance;
    };
    // The text has one decimal, so reading it back gives a near value: 171.9 Hz means R = 19699.1,
    // and 10 - (19699.1 - 2200) / 2500 = 3.0004 rather than 3.
    const Case cases[] = {
        { "low", "171.9", 3.0004f, 1.0e-4f },
        { "high", "4007,4", 7.49998f, 1.0e-5f }, // a decimal comma reads as a full stop
        { "high", "4007.4 Hz", 7.49998f, 1.0e-5f },
        { "low", "0", 0.0f, 0.0f }, // below 1 Hz counts as 1 Hz: far below the range
        { "low", "1", 0.0f, 0.0f },
        { "high", "0", 0.0f, 0.0f },
        { "high", "nonsense", 0.0f, 0.0f },
        { "low", "100000", 10.0f, 0.0f },
        { "high", "100000", 10.0f, 0.0f },
        { "separation", "55", 5.5f, 1.0e-6f },
        { "separation", "150", 10.0f, 0.0f }, // limited to the range by the parameter
        { "separation", "12,5", 1.25f, 1.0e-6f },
        { "gain", "2,5", 2.5f, 1.0e-6f },
        { "gain", "-3", 0.0f, 0.0f },
        { "width", "75", 75.0f, 1.0e-4f },
        { "range", "1000", 1000.0f, 0.01f },
        { "mono", "On", 1.0f, 0.0f },
        { "headroom", "Off", 0.0f, 0.0f },
    };

    Processor p;
    for (const auto& c : cases)
        EXPECT_NEAR (valueFromText (p, c.id, c.text), c.expected, c.tolerance) << c.id << " from '" << c.text << "'";
}

TEST (Parameters, TextRoundTripsThroughTheKnobReadings)
{
    Processor p;
    // The tolerance follows from the one decimal of the text, which may be 0.05 Hz off. The worst
    // place is "low" at 0, where a knob unit is only about 11.4 Hz, so the error can reach about
    // 0.0044. Steps of 0.25 are exact in float, so the loop does include 10.
    for (const char* id : { "low", "high" })
        for (float v = 0.0f; v <= 10.0f; v += 0.25f)
            EXPECT_NEAR (valueFromText (p, id, textAt (p, id, v)), v, 5.0e-3f) << id << " at " << v;
}

} // namespace vorn

namespace vorn
{
// Compares exactly, not within a tolerance: a proportion must give the same float through a table
// row as through the parameter. The rows must also stand in host order, since both lists are read
// with one index.
TEST (Parameters, TheTableTheToolsCompileInMapsPositionsAsTheParametersDo)
{
    Processor p;
    ASSERT_EQ (std::size (parameterTable), p.getParameters().size());

    for (size_t i = 0; i < std::size (parameterTable); ++i)
    {
        const auto& row = parameterTable[i];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[(int) i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), row.id);
        EXPECT_EQ (row.isSwitch, dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr) << row.id;
        EXPECT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue) << row.id;

        // Switches snap to off and on; the tools only ever send them those two values.
        const auto range = row.normalisableRange();
        const auto proportions = row.isSwitch ? std::vector<float> { 0.0f, 1.0f } : std::vector<float> { 0.0f, 0.1f, 0.5f, 0.77f, 1.0f };
        for (float proportion : proportions)
            EXPECT_EQ (range.convertFrom0to1 (proportion), parameter->convertFrom0to1 (proportion)) << row.id;
    }

    EXPECT_EQ (findParameter ("nothing"), nullptr);
    // Compares addresses: the lookup must return the row inside the table, not a copy. Index 4
    // ties this check to the host order.
    EXPECT_EQ (findParameter ("low"), &parameterTable[4]);
}
} // namespace vorn
