#pragma once

// What the editor tests share: an editor opened and closed as a host does it, the notices a host
// gets, pictures saved for a person to look at, and the editor in a window of its own.

#include "TestSupport.h"

#include "editor/Editor.h"

#include <algorithm>

// JUCE's own Linux message loop: its plug-in wrapper declares it the same way.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vorn
{
/** The tests run without a message loop, so JUCE's timer thread never starts: they tick the
    editor's timer by hand. */
struct EditorInternals
{
    static void tick (juce::AudioProcessorEditor& editor) { dynamic_cast<Editor&> (editor).timerCallback(); }
    static bool timerRunsAtEightHertz (juce::AudioProcessorEditor& editor)
    {
        auto& timer = static_cast<juce::Timer&> (dynamic_cast<Editor&> (editor));
        return timer.isTimerRunning() && timer.getTimerInterval() == 125;
    }
};

namespace test
{
    /** An editor opened on a processor the way a host opens it, and closed the way a host closes
        it (the processor is told before the editor goes). */
    struct OpenEditor
    {
        explicit OpenEditor (Processor& p) : processor (p), editor (p.createEditorIfNeeded()) {}

        virtual ~OpenEditor() { processor.editorBeingDeleted (editor.get()); }

        juce::Component* find (const juce::String& name) const
        {
            for (auto* child : editor->getChildren())
                if (child->getName() == name || child->getComponentID() == name
                    || (dynamic_cast<juce::Button*> (child) != nullptr && static_cast<juce::Button*> (child)->getButtonText() == name))
                    return child;
            return nullptr;
        }

        juce::Slider& knob (const juce::String& caption) const
        {
            auto* slider = dynamic_cast<juce::Slider*> (find (caption));
            EXPECT_NE (slider, nullptr) << caption;
            return *slider;
        }

        juce::Button& button (const juce::String& textOrId) const
        {
            auto* b = dynamic_cast<juce::Button*> (find (textOrId));
            EXPECT_NE (b, nullptr) << textOrId;
            return *b;
        }

        std::vector<juce::String> visibleControls() const
        {
            std::vector<juce::String> names;
            for (auto* child : editor->getChildren())
                if (child->isVisible())
                    names.push_back (dynamic_cast<juce::Button*> (child) != nullptr ? static_cast<juce::Button*> (child)->getButtonText()
                                                                                    : child->getName());
            std::sort (names.begin(), names.end());
            return names;
        }

        juce::Image snapshot() const { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }

        Processor& processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    /** The name a control goes by in the tests: a knob's caption, a button's text. */
    inline juce::String controlName (const juce::Component* c)
    {
        if (c == nullptr)
            return "(none)";
        if (auto* button = dynamic_cast<const juce::Button*> (c))
            return button->getButtonText();
        return c->getName();
    }

    inline int colourDistance (juce::Colour a, juce::Colour b)
    {
        return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
    }

    /** The number of pixels in which two pictures of the same size differ. */
    inline int differingPixels (const juce::Image& a, const juce::Image& b)
    {
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += a.getPixelAt (x, y) == b.getPixelAt (x, y) ? 0 : 1;
        return count;
    }

    /** The notices a host gets from the processor, in order: parameter changes, the gestures
        around them and changes of state that are not parameters. */
    struct HostListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            changedParameters.push_back (index);
            events.push_back ("set " + juce::String (index));
        }

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            events.push_back ("begin " + juce::String (index));
        }

        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ("end " + juce::String (index)); }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                ++nonParameterStateChanges;
        }

        void clear()
        {
            changedParameters.clear();
            events.clear();
            nonParameterStateChanges = 0;
        }

        std::vector<int> changedParameters;
        std::vector<juce::String> events;
        int nonParameterStateChanges = 0;
    };

    /** One gesture of the host's: begin, one or more changes, end, all of one parameter. */
    inline ::testing::AssertionResult isOneGesture (const std::vector<juce::String>& events, int parameterIndex)
    {
        const juce::String index (parameterIndex);
        const bool shaped = events.size() >= 3 && events.front() == "begin " + index && events.back() == "end " + index
                            && std::all_of (events.begin() + 1, events.end() - 1, [&index] (const juce::String& e) { return e == "set " + index; });
        juce::StringArray listed;
        for (const auto& e : events)
            listed.add (e);
        if (shaped)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "host saw: " << listed.joinIntoString (", ");
    }

    inline void savePng (const juce::Image& image, const juce::String& name)
    {
        const juce::File file = juce::File (VORN_TEST_OUTPUT_DIR).getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
    }

    /** Whether windows can be shown: on Linux, whether there is an X display (Windows always has
        its desktop). */
    inline bool hasDisplay()
    {
#if JUCE_LINUX
        return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
#else
        return true;
#endif
    }

    /** The editor in a window of its own on the display, as a host shows it, driven through the
        window's peer as the windowing system drives it: key presses, mouse clicks, the window
        becoming active. Keyboard focus and accessibility handlers exist only for a component
        that is on the screen. */
    struct EditorOnScreen : OpenEditor
    {
        explicit EditorOnScreen (Processor& p) : OpenEditor (p)
        {
            editor->setOpaque (true);
            editor->addToDesktop (0);
            editor->setVisible (true);
        }

        juce::ComponentPeer& peer() const { return *editor->getPeer(); }

        /** The windowing system gives the window the focus, as when a user clicks into it or the
            host activates it. */
        void activate() const { peer().handleFocusGain(); }

        bool press (const juce::KeyPress& key) const { return peer().handleKeyPress (key); }

        /** Delivers the messages posted so far, as the host's message loop would: a text box, for
            one, answers Return and Escape only from there. */
        static void deliverPostedMessages()
        {
            for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
            {
            }
        }

        /** The left mouse button goes down, or up, in the middle of a control. */
        void mouseButton (const juce::Component& control, bool down) const
        {
            const auto position = editor->getLocalPoint (&control, control.getLocalBounds().getCentre()).toFloat();
            peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position,
                                     down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                     juce::Time::currentTimeMillis());
        }

        void click (const juce::Component& control) const
        {
            mouseButton (control, true);
            mouseButton (control, false);
        }

        juce::Component* focused() const
        {
            auto* c = juce::Component::getCurrentlyFocusedComponent();
            return c != nullptr && editor->isParentOf (c) ? c : nullptr;
        }

        juce::String focusedName() const { return controlName (focused()); }
    };
} // namespace test
} // namespace vorn

/** Tests that need keyboard focus or accessibility handlers need a window on a display;
    scripts/test.sh gives them a virtual one. */
#define VORN_SKIP_WITHOUT_DISPLAY()                                                                                                                  \
    if (! ::vorn::test::hasDisplay())                                                                                                                \
    GTEST_SKIP() << "needs a display (scripts/test.sh runs the tests under Xvfb)"
