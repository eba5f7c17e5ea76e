// The editor under a host's content scale: the whole panel drawn afresh at the scale, every
// control where the panel at 740 x 330 puts it, times the scale.

#include "EditorTestSupport.h"

#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

namespace vorn
{
namespace
{
    using test::OpenEditor;

    /** A host's window holding the editor at a content scale, as JUCE's VST3 wrapper holds it:
        the editor under the host's scale, the window as large as the scaled editor. */
    struct HostWindow : juce::Component
    {
        HostWindow (juce::AudioProcessorEditor& e, float scale) : editor (e)
        {
            setOpaque (true);
            addAndMakeVisible (editor);
            editor.setScaleFactor (scale);
            setSize (editor.getBoundsInParent().getRight(), editor.getBoundsInParent().getBottom());
        }

        ~HostWindow() override
        {
            editor.setScaleFactor (1.0f);
            removeChildComponent (&editor);
        }

        // Like JUCE's own host window, black wherever the plug-in does not paint.
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

        /** A control's bounds in the host window's pixels. */
        juce::Rectangle<float> boundsOf (const juce::Component& control) const { return getLocalArea (&control, control.getLocalBounds().toFloat()); }

        juce::Image picture() { return createComponentSnapshot (getLocalBounds(), true, 1.0f); }

        juce::AudioProcessorEditor& editor;
    };

    /** The visible controls and their bounds in the editor, by name. */
    std::map<juce::String, juce::Component*> visibleControls (juce::Component& editor)
    {
        std::map<juce::String, juce::Component*> controls;
        for (auto* child : editor.getChildren())
            if (child->isVisible())
                controls[test::controlName (child)] = child;
        return controls;
    }

    /** Each 2 x 2 square of a picture averaged into one pixel. */
    juce::Image averagedDown (const juce::Image& image)
    {
        juce::Image half (juce::Image::RGB, image.getWidth() / 2, image.getHeight() / 2, false);
        for (int y = 0; y < half.getHeight(); ++y)
        {
            for (int x = 0; x < half.getWidth(); ++x)
            {
                int sum[3] = {};
                for (auto [dx, dy] : { std::pair (0, 0), std::pair (1, 0), std::pair (0, 1), std::pair (1, 1) })
                {
                    const auto c = image.getPixelAt (2 * x + dx, 2 * y + dy);
                    sum[0] += c.getRed();
                    sum[1] += c.getGreen();
                    sum[2] += c.getBlue();
                }
                half.setPixelAt (x, y,
                                 juce::Colour ((juce::uint8) ((sum[0] + 2) / 4), (juce::uint8) ((sum[1] + 2) / 4), (juce::uint8) ((sum[2] + 2) / 4)));
            }
        }
        return half;
    }

    /** The mean difference of two pictures of one size, over all pixels and the three colours,
        in steps of 8-bit colour. */
    double meanDifference (const juce::Image& a, const juce::Image& b)
    {
        double sum = 0.0;
        for (int y = 0; y < a.getHeight(); ++y)
        {
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
            }
        }
        return sum / (3.0 * a.getWidth() * a.getHeight());
    }

    /** The 2 x 2 squares of a picture whose pixels are not all alike: detail finer than a pixel
        of the panel at 1x, which a picture blown up from 1x cannot have. */
    int squaresWithDetail (const juce::Image& image)
    {
        int count = 0;
        for (int y = 0; y + 1 < image.getHeight(); y += 2)
        {
            for (int x = 0; x + 1 < image.getWidth(); x += 2)
            {
                const auto first = image.getPixelAt (x, y);
                const int spread =
                    std::max ({ test::colourDistance (first, image.getPixelAt (x + 1, y)), test::colourDistance (first, image.getPixelAt (x, y + 1)),
                                test::colourDistance (first, image.getPixelAt (x + 1, y + 1)) });
                count += spread > 16 ? 1 : 0;
            }
        }
        return count;
    }

    const char* arrangementName (bool legacy) { return legacy ? "legacy" : "245f"; }
} // namespace

TEST (EditorScaling, ControlsLandWhereThePanelPutsThemTimesTheScale)
{
    for (bool legacy : { false, true })
    {
        Processor p;
        p.useLegacyCircuit = legacy;
        OpenEditor open (p);
        const auto controls = visibleControls (*open.editor);
        ASSERT_EQ (controls.size(), legacy ? 4u : 6u);

        std::map<juce::String, juce::Rectangle<int>> atOne;
        for (const auto& [name, control] : controls)
            atOne[name] = control->getBounds();

        for (float scale : { 1.25f, 1.5f, 2.0f })
        {
            SCOPED_TRACE (juce::String (arrangementName (legacy)) + " at " + juce::String (scale));
            HostWindow host (*open.editor, scale);

            // The window is the panel times the scale; the editor itself stays 740 x 330.
            EXPECT_NEAR (host.getWidth(), 740.0f * scale, 0.5f);
            EXPECT_NEAR (host.getHeight(), 330.0f * scale, 0.5f);
            EXPECT_EQ (open.editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 740, 330));

            for (const auto& [name, control] : controls)
            {
                const auto seen = host.boundsOf (*control);
                const auto expected = atOne[name].toFloat() * scale;
                EXPECT_NEAR (seen.getX(), expected.getX(), 1.0e-3f) << name;
                EXPECT_NEAR (seen.getY(), expected.getY(), 1.0e-3f) << name;
                EXPECT_NEAR (seen.getWidth(), expected.getWidth(), 1.0e-3f) << name;
                EXPECT_NEAR (seen.getHeight(), expected.getHeight(), 1.0e-3f) << name;
            }
        }

        // Back at 1x every control is where it was.
        for (const auto& [name, control] : controls)
            EXPECT_EQ (control->getBounds(), atOne[name]) << name;
        EXPECT_EQ (open.editor->getBoundsInParent(), juce::Rectangle<int> (0, 0, 740, 330));
    }
}

TEST (EditorScaling, PaintedAfreshAtTwiceTheSizeAndTheSamePanelAveragedDown)
{
    juce::Image atOne[2], averaged[2];

    for (bool legacy : { false, true })
    {
        SCOPED_TRACE (arrangementName (legacy));
        Processor p;
        p.useLegacyCircuit = legacy;
        OpenEditor open (p);
        atOne[legacy] = open.snapshot();

        // A host window at scale 1 shows the panel exactly as it is drawn.
        {
            HostWindow host (*open.editor, 1.0f);
            EXPECT_EQ (test::differingPixels (host.picture(), atOne[legacy]), 0);
        }

        {
            HostWindow host (*open.editor, 1.5f);
            const auto picture = host.picture();
            EXPECT_EQ (picture.getWidth(), 1110);
            EXPECT_EQ (picture.getHeight(), 495);
            test::savePng (picture, juce::String ("editor-") + arrangementName (legacy) + "-1.5x.png");
        }

        HostWindow host (*open.editor, 2.0f);
        const auto picture = host.picture();
        ASSERT_EQ (picture.getWidth(), 1480);
        ASSERT_EQ (picture.getHeight(), 660);
        test::savePng (picture, juce::String ("editor-") + arrangementName (legacy) + "-2x.png");

        // The flat bands of the panel at twice their rows: amber rule, cream panel, dark footer.
        for (int x : { 6, 36, 1450, 1474 })
        {
            for (int y : { 180, 185 })
                EXPECT_EQ (picture.getPixelAt (x, y), amberColour) << x << ", " << y;
            for (int y : { 186, 400, 559 })
                EXPECT_EQ (picture.getPixelAt (x, y), creamColour) << x << ", " << y;
            for (int y : { 560, 659 })
                EXPECT_EQ (picture.getPixelAt (x, y), inkColour) << x << ", " << y;
        }

        // Drawn afresh: lettering, ticks and knob edges carry detail inside the 2 x 2 squares,
        // which a picture blown up from 1x has none of.
        const auto blownUp = atOne[legacy].rescaled (1480, 660, juce::Graphics::lowResamplingQuality);
        EXPECT_EQ (squaresWithDetail (blownUp), 0);
        EXPECT_GT (squaresWithDetail (picture), legacy ? 3000 : 5000);

        averaged[legacy] = averagedDown (picture);
    }

    // Averaged down, the 2x picture is the 1x panel: only the edges of lettering and curves,
    // antialiased at another size, differ a little. The same measure tells the two arrangements
    // apart by far more.
    for (bool legacy : { false, true })
    {
        SCOPED_TRACE (arrangementName (legacy));
        EXPECT_LT (meanDifference (averaged[legacy], atOne[legacy]), 1.5);
        EXPECT_GT (meanDifference (averaged[legacy], atOne[! legacy]), 4.0);
    }
}

TEST (EditorScaling, OpenedScaledAndClosedWhileAudioRunsLeavesTheSoundAlone)
{
    constexpr int blockSize = 256;

    for (bool legacy : { false, true })
    {
        SCOPED_TRACE (arrangementName (legacy));

        // The same signal, block after block, for as long as the audio thread runs.
        auto inputBlock = [] (juce::AudioBuffer<float>& buffer, std::mt19937& generator)
        {
            std::uniform_real_distribution<float> distribution (-0.8f, 0.8f);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, distribution (generator));
        };

        auto p = test::makeOnBus (false);
        p->useLegacyCircuit = legacy;
        p->prepareToPlay (48000.0, blockSize);

        std::atomic<bool> running { true };
        std::atomic<int> blocks { 0 };
        std::vector<float> output;
        output.reserve (1 << 22);

        std::thread audio (
            [&]
            {
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;
                std::mt19937 generator (5);
                while (running || blocks < 200)
                {
                    inputBlock (buffer, generator);
                    p->processBlock (buffer, midi);
                    for (int c = 0; c < 2; ++c)
                        output.insert (output.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + blockSize);
                    ++blocks;

                    // Near a host's pace (a block lasts 5 ms): where windows are slow to come and
                    // go, as under Wine, an audio thread running flat out would render minutes of
                    // sound for the comparison below to render again.
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            });

        const int desktopWindows = juce::Desktop::getInstance().getNumComponents();
        const int blocksBefore = blocks.load();
        std::vector<juce::Component::SafePointer<juce::Component>> closed;

        for (int i = 0; i < 16; ++i)
        {
            const float scale = std::array<float, 4> { 1.0f, 1.25f, 1.5f, 2.0f }[(size_t) i % 4];
            std::unique_ptr<test::OpenEditor> open;
            if (test::hasDisplay() && i % 2 == 1)
            {
                // On the screen: focus, Tab round the window and the accessibility tree too.
                auto screen = std::make_unique<test::EditorOnScreen> (*p);
                screen->activate();
                for (int t = 0; t < 7; ++t)
                    screen->press (juce::KeyPress (juce::KeyPress::tabKey));
                if (auto* window = screen->editor->getAccessibilityHandler())
                    for (auto* element : window->getChildren())
                        juce::ignoreUnused (element->getTitle(), element->getValueInterface());
                open = std::move (screen);
            }
            else
            {
                open = std::make_unique<test::OpenEditor> (*p);
            }

            closed.emplace_back (open->editor.get());
            for (auto* child : open->editor->getChildren())
                closed.emplace_back (child);

            HostWindow host (*open->editor, scale);
            EXPECT_EQ (host.picture().getWidth(), host.getWidth());
        }

        const int blocksDuring = blocks.load() - blocksBefore;
        running = false;
        audio.join();

        // Nothing of the windows is left: every editor and control is gone, and no window
        // stays on the desktop.
        EXPECT_EQ (p->getActiveEditor(), nullptr);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopWindows);
        EXPECT_TRUE (std::all_of (closed.begin(), closed.end(), [] (const auto& c) { return c == nullptr; }));
        EXPECT_GT (blocksDuring, 0);

        // The same render without any editor, bit for bit.
        auto reference = test::makeOnBus (false);
        reference->useLegacyCircuit = legacy;
        reference->prepareToPlay (48000.0, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        std::mt19937 generator (5);
        int differences = 0;
        for (int b = 0; b < blocks.load(); ++b)
        {
            inputBlock (buffer, generator);
            reference->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    differences +=
                        test::floatBits (buffer.getSample (c, i)) == test::floatBits (output[(size_t) ((b * 2 + c) * blockSize + i)]) ? 0 : 1;
        }
        EXPECT_EQ (differences, 0);
        EXPECT_GT (buffer.getMagnitude (0, blockSize), 0.05f);
    }
}

} // namespace vorn
