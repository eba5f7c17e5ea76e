// One thread processes audio while others restore states, move parameters, and the message
// thread opens and closes the editor and presses its circuit button. Run under ThreadSanitizer
// this proves the absence of data races; run normally it proves nothing breaks.

#include "TestSupport.h"

#include "editor/Editor.h"

#include <cmath>
#include <thread>

namespace vorn
{

TEST (Concurrency, AudioStateParametersAndEditorAtOnce)
{
    auto p = test::makePrepared (48000.0, 256);

    const auto legacyState = test::storedBlock ("<VORN_TEVRAN_STEREO circuitRevision=\"1\"><PARAM id=\"width\" value=\"80\"/></VORN_TEVRAN_STEREO>");
    const auto phaseNetworkState =
        test::storedBlock ("<VORN_TEVRAN_STEREO circuitRevision=\"2\"><PARAM id=\"gain\" value=\"5\"/></VORN_TEVRAN_STEREO>");

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, restores { 0 }, moves { 0 };
    std::atomic<size_t> nonFinite { 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            std::mt19937 random (1);
            std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
            while (running || blocks < 50)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (c, i, distribution (random));

                if (random() % 8 == 0)
                    p->processBlockBypassed (buffer, midi);
                else
                    p->processBlock (buffer, midi);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        nonFinite += std::isfinite (buffer.getSample (c, i)) ? 0u : 1u;
                ++blocks;
            }
        });

    std::thread state (
        [&]
        {
            while (running || restores < 20)
            {
                test::load (*p, restores % 2 == 0 ? legacyState : phaseNetworkState);
                juce::MemoryBlock saved;
                p->getStateInformation (saved);
                ++restores;
                std::this_thread::sleep_for (std::chrono::microseconds (300));
            }
        });

    std::thread automation (
        [&]
        {
            std::mt19937 random (2);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);
            const char* ids[] = { "width", "range", "gain", "separation", "low", "high", "mono", "headroom" };
            while (running || moves < 200)
            {
                p->parameters.getParameter (ids[random() % 8])->setValueNotifyingHost (unit (random));
                ++moves;
                std::this_thread::sleep_for (std::chrono::microseconds (50));
            }
        });

    // The message thread: the editor comes and goes, its button is pressed, its timer ticks.
    for (int round = 0; round < 30; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        for (auto* child : editor->getChildren())
            if (child->getComponentID() == "use245F" && child->isVisible())
                static_cast<juce::Button*> (child)->onClick();
        editor->createComponentSnapshot (editor->getLocalBounds());
        juce::Timer::callPendingTimersSynchronously();
        p->editorBeingDeleted (editor.get());
        editor.reset();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    running = false;
    audio.join();
    state.join();
    automation.join();

    EXPECT_EQ (nonFinite.load(), 0u);
    EXPECT_GE (blocks.load(), 50);
    EXPECT_GE (restores.load(), 20);

    // Whatever happened last, the instance still saves a state that loads to the same settings.
    // (The same float, or its neighbour: automation leaves a knob wherever its travel maps a
    // position, and JUCE's restore maps the saved value to a position and back, which for a few
    // positions in a thousand of the skewed Range knob lands one float further on.)
    Processor check;
    test::load (check, test::stateOf (*p));
    EXPECT_EQ (check.useLegacyCircuit.load(), p->useLegacyCircuit.load());
    for (const char* id : { "width", "range", "gain", "separation", "low", "high", "mono", "headroom" })
    {
        const float restored = test::parameterValue (check, id), held = test::parameterValue (*p, id);
        EXPECT_TRUE (restored == held || std::nextafter (restored, held) == held) << id << ": " << restored << " for " << held;
    }
}

} // namespace vorn
