#include "EditorTestSupport.h"

#include <thread>

namespace vorn
{
namespace
{
    using test::colourDistance;
    using test::HostListener;
    using test::OpenEditor;
    using test::savePng;

    std::vector<juce::String> sorted (std::vector<juce::String> names)
    {
        std::sort (names.begin(), names.end());
        return names;
    }

    const std::vector<juce::String> phaseNetworkControls =
        sorted ({ "GAIN", "SEPARATION", "LOW DIMENSION", "HIGH DIMENSION", "MONO", "ANALOG HEADROOM" });
    const std::vector<juce::String> legacyControls = sorted ({ "WIDTH", "RANGE", "MONO", "Use 245F circuit" });
} // namespace

TEST (Editor, FixedWindowOfTheRightSize)
{
    Processor p;
    OpenEditor open (p);
    ASSERT_NE (dynamic_cast<Editor*> (open.editor.get()), nullptr);
    EXPECT_EQ (open.editor->getWidth(), 740);
    EXPECT_EQ (open.editor->getHeight(), 330);
    EXPECT_FALSE (open.editor->isResizable());
    EXPECT_EQ (open.editor->getConstrainer()->getMinimumWidth(), 0);

    // No splash lies over the window.
    for (auto* child : open.editor->getChildren())
        EXPECT_EQ (dynamic_cast<juce::JUCESplashScreen*> (child), nullptr);
}

TEST (Editor, ArrangementFollowsTheRequestedCircuit)
{
    Processor p;
    HostListener host;
    p.addListener (&host);

    {
        OpenEditor open (p);
        EXPECT_EQ (open.visibleControls(), phaseNetworkControls);
        EXPECT_EQ (open.knob ("GAIN").getX(), 25);
        EXPECT_EQ (open.knob ("HIGH DIMENSION").getX(), 553);
    }

    p.useLegacyCircuit = true;
    OpenEditor open (p);

    // Legacy from construction, before any timer tick.
    EXPECT_EQ (open.visibleControls(), legacyControls);
    EXPECT_EQ (open.knob ("WIDTH").getBounds(), juce::Rectangle<int> (201, 137, 162, 137));
    EXPECT_EQ (open.knob ("RANGE").getBounds(), juce::Rectangle<int> (377, 137, 162, 137));
    EXPECT_EQ (open.button ("use245F").getBounds(), juce::Rectangle<int> (431, 286, 172, 28));
    EXPECT_EQ (open.button ("MONO").getBounds(), juce::Rectangle<int> (626, 282, 89, 36));

    // The button moves the instance to the 245F network within the click, changes no parameter
    // and tells the host once that the state changed.
    const auto stateBefore = test::stateOf (p);
    open.button ("use245F").onClick();
    EXPECT_FALSE (p.useLegacyCircuit.load());
    EXPECT_EQ (open.visibleControls(), phaseNetworkControls);
    EXPECT_EQ (open.button ("ANALOG HEADROOM").getBounds(), juce::Rectangle<int> (421, 282, 188, 36));
    EXPECT_EQ (host.nonParameterStateChanges, 1);
    EXPECT_TRUE (host.changedParameters.empty());

    auto xml = juce::AudioProcessor::getXmlFromBinary (test::stateOf (p).getData(), (int) test::stateOf (p).getSize());
    EXPECT_EQ (xml->getIntAttribute ("circuitRevision"), 2);

    // A state restored while the window is open changes the arrangement at a tick of the
    // editor's timer, not before.
    test::load (p, test::storedBlock ("<VORN_TEVRAN_STEREO circuitRevision=\"1\"/>"));
    EXPECT_TRUE (EditorInternals::timerRunsAtEightHertz (*open.editor));
    EXPECT_EQ (open.visibleControls(), phaseNetworkControls);
    EditorInternals::tick (*open.editor);
    EXPECT_EQ (open.visibleControls(), legacyControls);

    test::load (p, test::storedBlock ("<VORN_TEVRAN_STEREO circuitRevision=\"2\"/>"));
    EditorInternals::tick (*open.editor);
    EXPECT_EQ (open.visibleControls(), phaseNetworkControls);

    p.removeListener (&host);
    juce::ignoreUnused (stateBefore);
}

TEST (Editor, EachControlMovesExactlyItsParameter)
{
    Processor p;
    OpenEditor open (p);
    HostListener host;
    p.addListener (&host);

    struct Control
    {
        const char* name;
        int parameterIndex;
    };
    const Control knobs[] = { { "WIDTH", 0 }, { "RANGE", 1 }, { "GAIN", 2 }, { "SEPARATION", 3 }, { "LOW DIMENSION", 4 }, { "HIGH DIMENSION", 5 } };

    for (const auto& c : knobs)
    {
        host.changedParameters.clear();
        auto& knob = open.knob (c.name);
        knob.setValue (knob.getMinimum() + 0.37 * (knob.getMaximum() - knob.getMinimum()), juce::sendNotificationSync);
        EXPECT_EQ (host.changedParameters, std::vector<int> { c.parameterIndex }) << c.name;
        EXPECT_NEAR (p.getParameters()[c.parameterIndex]->getValue(),
                     dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[c.parameterIndex])->convertTo0to1 ((float) knob.getValue()), 1.0e-6)
            << c.name;
    }

    const Control switches[] = { { "MONO", 6 }, { "ANALOG HEADROOM", 7 } };
    for (const auto& c : switches)
    {
        host.changedParameters.clear();
        auto& button = open.button (c.name);
        const bool wasOn = button.getToggleState();
        button.setToggleState (! wasOn, juce::sendNotificationSync);
        EXPECT_EQ (host.changedParameters, std::vector<int> { c.parameterIndex }) << c.name;
        EXPECT_EQ (p.getParameters()[c.parameterIndex]->getValue(), wasOn ? 0.0f : 1.0f) << c.name;
    }

    // Hidden knobs keep following automation.
    test::setParameter (p, "width", 12.0f);
    test::setParameter (p, "range", 1100.0f);
    EXPECT_FALSE (open.knob ("WIDTH").isVisible());
    EXPECT_NEAR (open.knob ("WIDTH").getValue(), 12.0, 1.0e-4);
    EXPECT_NEAR (open.knob ("RANGE").getValue(), 1100.0, 1.0e-2);

    p.removeListener (&host);
}

TEST (Editor, ValueBoxesShowTheParameterTextWithTheSuffix)
{
    Processor p;
    OpenEditor open (p);

    struct Row
    {
        const char* caption;
        const char* id;
        const char* text;
        const char* typed;
        double typedValue;
        double tolerance;
    };
    const Row rows[] = {
        { "GAIN", "gain", "3.58", "2.5", 2.5, 1.0e-6 },
        { "SEPARATION", "separation", "80.0 %", "55 %", 5.5, 1.0e-6 },
        { "LOW DIMENSION", "low", "171.9 Hz", "400.7 Hz", 7.5, 1.0e-3 },
        { "HIGH DIMENSION", "high", "4007.4 Hz", "4007,4 Hz", 7.5, 1.0e-3 },
        { "WIDTH", "width", "100.0 %", "37.5 %", 37.5, 1.0e-4 },
        { "RANGE", "range", "630 Hz", "1000 Hz", 1000.0, 0.01 },
    };

    for (const auto& row : rows)
    {
        auto& knob = open.knob (row.caption);
        EXPECT_EQ (knob.getTextFromValue (knob.getValue()), row.text) << row.caption;
        EXPECT_NEAR (knob.getValueFromText (row.typed), row.typedValue, row.tolerance) << row.caption;

        // Double-click goes back to the parameter's default.
        EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
        const auto* parameter = p.parameters.getParameter (row.id);
        EXPECT_NEAR (knob.getDoubleClickReturnValue(), parameter->convertFrom0to1 (parameter->getDefaultValue()), 1.0e-4) << row.caption;

        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_EQ (knob.getTextBoxWidth(), 75);
        EXPECT_EQ (knob.getTextBoxHeight(), 23);
    }
}

TEST (Editor, PaintedPanelInBothModes)
{
    for (bool legacy : { false, true })
    {
        SCOPED_TRACE (legacy ? "legacy" : "245F");
        Processor p;
        p.useLegacyCircuit = legacy;
        OpenEditor open (p);
        const auto image = open.snapshot();
        savePng (image, legacy ? "editor-legacy.png" : "editor-245f.png");

        ASSERT_EQ (image.getWidth(), 740);
        ASSERT_EQ (image.getHeight(), 330);

        // Header: the linear gradient from (0, 0) to (650, 100), at points clear of any text.
        const juce::Colour top (0xFF124D45), bottom (0xFF172C2A);
        for (auto point : { juce::Point<int> (2, 2), juce::Point<int> (730, 4), juce::Point<int> (300, 87), juce::Point<int> (735, 85),
                            juce::Point<int> (470, 8), juce::Point<int> (10, 60) })
        {
            const double t = juce::jlimit (0.0, 1.0, (point.x * 650.0 + point.y * 100.0) / (650.0 * 650.0 + 100.0 * 100.0));
            EXPECT_LE (colourDistance (image.getPixelAt (point.x, point.y), top.interpolatedWith (bottom, (float) t)), 2) << point.toString();
        }

        // Amber rule, cream panel and the window colour below it, left and right of the controls.
        for (int x : { 3, 18, 725, 737 })
        {
            for (int y : { 90, 91, 92 })
                EXPECT_EQ (image.getPixelAt (x, y), amberColour) << x << ", " << y;
            for (int y : { 93, 100, 180, 279 })
                EXPECT_EQ (image.getPixelAt (x, y), creamColour) << x << ", " << y;
            for (int y : { 280, 281, 329 })
                EXPECT_EQ (image.getPixelAt (x, y), inkColour) << x << ", " << y;
        }
        EXPECT_EQ (image.getPixelAt (3, 89).getARGB() == amberColour.getARGB(), false);

        // Separators between the captioned slots.
        const juce::Colour separator (0xFFC7C8BC);
        for (int x : { 195, 371, 547 })
        {
            const bool expected = legacy ? x == 371 : true;
            for (int y : { 117, 200, 259 })
                EXPECT_EQ (image.getPixelAt (x, y) == separator, expected) << x << ", " << y;
            EXPECT_EQ (image.getPixelAt (x, 116), creamColour) << x;
            EXPECT_EQ (image.getPixelAt (x, 261), creamColour) << x;
        }

        // Captions are painted in ink over the slots that the mode shows, and nowhere else.
        auto inkInArea = [&image] (juce::Rectangle<int> area)
        {
            int count = 0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    count += colourDistance (image.getPixelAt (x, y), inkColour) < 60 ? 1 : 0;
            return count;
        };
        EXPECT_EQ (inkInArea ({ 25, 108, 162, 29 }) > 20, ! legacy);
        EXPECT_EQ (inkInArea ({ 553, 108, 162, 29 }) > 20, ! legacy);
        EXPECT_GT (inkInArea ({ 201, 108, 162, 29 }), 20);
    }
}

TEST (Editor, KnobPointerFollowsTheValue)
{
    // At 0 the pointer lies on the start of the arc, at 0.5 straight up, at 1 on its end.
    for (float proportion : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (proportion);
        Processor p;
        test::setParameter (p, "gain", 10.0f * proportion);
        OpenEditor open (p);
        const auto image = open.snapshot();

        auto& knob = open.knob ("GAIN");
        const auto sliderArea = knob.getLookAndFeel().getSliderLayout (knob).sliderBounds.translated (knob.getX(), knob.getY());
        const juce::Point<float> centre { (float) sliderArea.getX() + (float) sliderArea.getWidth() * 0.5f,
                                          (float) sliderArea.getY() + (float) sliderArea.getHeight() * 0.5f };
        const float radius = (float) std::min (sliderArea.getWidth(), sliderArea.getHeight()) * 0.32f;

        const auto params = knob.getRotaryParameters();
        EXPECT_FLOAT_EQ (params.startAngleRadians, juce::MathConstants<float>::pi * 1.2f);
        EXPECT_FLOAT_EQ (params.endAngleRadians, juce::MathConstants<float>::pi * 2.8f);

        const float expectedAngle = params.startAngleRadians + proportion * (params.endAngleRadians - params.startAngleRadians);
        const auto onPointer = pointOnCircle (centre, expectedAngle, radius * 0.72f).roundToInt();
        EXPECT_LE (colourDistance (image.getPixelAt (onPointer.x, onPointer.y), amberColour), 8) << onPointer.toString();

        // Nowhere else around that radius is the pointer drawn.
        for (float other = 0.0f; other < juce::MathConstants<float>::twoPi; other += 0.35f)
        {
            if (std::abs (std::remainder (other - expectedAngle, juce::MathConstants<float>::twoPi)) < 0.5f)
                continue;
            const auto elsewhere = pointOnCircle (centre, other, radius * 0.72f).roundToInt();
            EXPECT_GT (colourDistance (image.getPixelAt (elsewhere.x, elsewhere.y), amberColour), 60) << other;
        }
    }
}

TEST (RackLook, KnobScalesWithItsAreaAndIgnoresTheSlidersColours)
{
    RackLook look;
    juce::Slider plain, coloured;
    coloured.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::red);
    coloured.setColour (juce::Slider::thumbColourId, juce::Colours::blue);
    coloured.setEnabled (false);

    auto render = [&look] (juce::Slider& slider, int size)
    {
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics g (image);
        look.drawRotarySlider (g, 0, 0, size, size, 0.25f, juce::MathConstants<float>::pi * 1.2f, juce::MathConstants<float>::pi * 2.8f, slider);
        return image;
    };

    const auto a = render (plain, 120);
    const auto b = render (coloured, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y)) << x << ", " << y;

    // The body is a disc of radius 0.32 of the area: opaque at 0.9 of it, clear just outside the
    // tick ring, whatever the size.
    for (int size : { 120, 240 })
    {
        const auto image = render (plain, size);
        const float c = (float) size * 0.5f, radius = (float) size * 0.32f;
        EXPECT_EQ (image.getPixelAt ((int) c, (int) (c + radius * 0.9f)).getAlpha(), 255) << size;
        EXPECT_EQ (image.getPixelAt ((int) c, (int) (c + radius + 14.0f)).getAlpha(), 0) << size;
        // A major tick at the start of the arc, 8 pixels outside the body.
        const auto tick = pointOnCircle ({ c, c }, juce::MathConstants<float>::pi * 1.2f, radius + 8.5f).roundToInt();
        int tickAlpha = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                tickAlpha = std::max (tickAlpha, (int) image.getPixelAt (tick.x + dx, tick.y + dy).getAlpha());
        EXPECT_GT (tickAlpha, 150) << size;
    }

    EXPECT_EQ (pointOnCircle ({ 10.0f, 10.0f }, 0.0f, 5.0f), juce::Point<float> (10.0f, 5.0f));
    EXPECT_NEAR (pointOnCircle ({ 10.0f, 10.0f }, juce::MathConstants<float>::halfPi, 5.0f).x, 15.0f, 1.0e-5f);
}

TEST (Editor, OpenedAndClosedRepeatedlyWhileAudioRuns)
{
    auto p = test::makePrepared (48000.0, 256);
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            std::mt19937 generator (3);
            std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
            while (running)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (c, i, distribution (generator));
                p->processBlock (buffer, midi);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
                ++blocks;
            }
        });

    for (int i = 0; i < 40; ++i)
    {
        p->useLegacyCircuit = i % 3 == 0;
        OpenEditor open (*p);
        if (p->useLegacyCircuit)
            open.button ("use245F").onClick();
        open.knob ("GAIN").setValue ((double) (i % 10), juce::sendNotificationSync);
        open.snapshot();
    }

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (p->getActiveEditor(), nullptr);
}

} // namespace vorn
