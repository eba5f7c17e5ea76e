// The editor from the keyboard and through a screen reader.

#include "EditorTestSupport.h"
#include "PinnedHostView.h"

namespace vorn
{
namespace
{
    using test::EditorOnScreen;
    using test::HostListener;
    using test::isOneGesture;
    using test::OpenEditor;

    const std::vector<juce::String> phaseNetworkTabOrder { "GAIN", "SEPARATION", "LOW DIMENSION", "HIGH DIMENSION", "ANALOG HEADROOM", "MONO" };
    const std::vector<juce::String> legacyTabOrder { "WIDTH", "RANGE", "Use 245F circuit", "MONO" };

    std::vector<juce::String> tabOrder (juce::Component& editor)
    {
        std::vector<juce::String> names;
        for (auto* c : editor.createKeyboardFocusTraverser()->getAllComponents (&editor))
            names.push_back (test::controlName (c));
        return names;
    }

    int parameterIndex (Processor& p, const juce::String& id) { return p.parameters.getParameter (id)->getParameterIndex(); }

    /** A key pressed on a control that has the focus, as the window hands it on. */
    bool pressOn (juce::Component& control, const juce::KeyPress& key) { return control.keyPressed (key); }

    const juce::KeyPress tab (juce::KeyPress::tabKey);
    const juce::KeyPress shiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);

    /** Whether the focus mark lies around a control: amber in the middle of each of its four
        edges, in the band just inside its bounds. */
    bool markAround (const juce::Image& image, juce::Rectangle<int> bounds)
    {
        const juce::Point<int> onBand[] = { { bounds.getCentreX(), bounds.getY() + 1 },
                                            { bounds.getCentreX(), bounds.getBottom() - 2 },
                                            { bounds.getX() + 1, bounds.getCentreY() },
                                            { bounds.getRight() - 2, bounds.getCentreY() } };
        return std::all_of (std::begin (onBand), std::end (onBand),
                            [&image] (juce::Point<int> p) { return test::colourDistance (image.getPixelAt (p.x, p.y), amberColour) < 24; });
    }

    /** The part of a picture in which it differs from another, or an empty rectangle. */
    juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
    {
        juce::Rectangle<int> area;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
        return area;
    }
} // namespace

TEST (EditorKeyboard, TabOrderIsTheReadingOrderOfEachArrangement)
{
    for (bool legacy : { false, true })
    {
        SCOPED_TRACE (legacy ? "legacy" : "245F");
        Processor p;
        p.useLegacyCircuit = legacy;
        OpenEditor open (p);
        EXPECT_EQ (tabOrder (*open.editor), legacy ? legacyTabOrder : phaseNetworkTabOrder);

        // Each knob's value box belongs to its knob: no Tab stop of its own.
        EXPECT_TRUE (open.knob ("GAIN").isKeyboardFocusContainer());
        EXPECT_FALSE (open.editor->getWantsKeyboardFocus());

        if (legacy)
        {
            open.button ("use245F").onClick();
            EXPECT_EQ (tabOrder (*open.editor), phaseNetworkTabOrder);
        }
    }
}

TEST (EditorKeyboard, KeysMoveAKnobThroughItsParameterOneGestureEach)
{
    struct Case
    {
        const char* what;
        juce::KeyPress key;
        float start;
        float expected;
    };
    const auto shift = juce::ModifierKeys::shiftModifier;
    const Case cases[] = {
        { "Up", juce::KeyPress (juce::KeyPress::upKey), 0.5f, 0.51f },
        { "Right", juce::KeyPress (juce::KeyPress::rightKey), 0.5f, 0.51f },
        { "Down", juce::KeyPress (juce::KeyPress::downKey), 0.5f, 0.49f },
        { "Left", juce::KeyPress (juce::KeyPress::leftKey), 0.5f, 0.49f },
        { "Shift+Up", juce::KeyPress (juce::KeyPress::upKey, shift, 0), 0.5f, 0.501f },
        { "Shift+Left", juce::KeyPress (juce::KeyPress::leftKey, shift, 0), 0.5f, 0.499f },
        { "Page Up", juce::KeyPress (juce::KeyPress::pageUpKey), 0.5f, 0.6f },
        { "Page Down", juce::KeyPress (juce::KeyPress::pageDownKey), 0.5f, 0.4f },
        { "Page Up near the end", juce::KeyPress (juce::KeyPress::pageUpKey), 0.95f, 1.0f },
        { "Down near the start", juce::KeyPress (juce::KeyPress::downKey), 0.004f, 0.0f },
        { "Home", juce::KeyPress (juce::KeyPress::homeKey), 0.37f, 0.0f },
        { "End", juce::KeyPress (juce::KeyPress::endKey), 0.37f, 1.0f },
    };

    Processor p;
    OpenEditor open (p);
    HostListener host;
    p.addListener (&host);

    // All six knobs, the hidden legacy ones too: the steps are shares of the parameter's
    // normalised travel, even on the skewed Range knob.
    const char* const knobCaptions[] = { "GAIN", "SEPARATION", "LOW DIMENSION", "HIGH DIMENSION", "WIDTH", "RANGE" };
    const char* const knobParameterIds[] = { "gain", "separation", "low", "high", "width", "range" };
    for (int k = 0; k < 6; ++k)
    {
        auto& knob = open.knob (knobCaptions[k]);
        auto* parameter = p.parameters.getParameter (knobParameterIds[k]);
        const int index = parameter->getParameterIndex();

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (knobCaptions[k]) + ", " + c.what);
            parameter->setValueNotifyingHost (c.start);
            host.clear();

            EXPECT_TRUE (knob.keyPressed (c.key));
            EXPECT_NEAR (parameter->getValue(), c.expected, 2.0e-5f);
            EXPECT_TRUE (isOneGesture (host.events, index));
        }

        // At an end the key is taken but nothing moves, and the host's history gets no empty step.
        for (auto [start, key] : { std::pair (1.0f, juce::KeyPress::upKey), std::pair (0.0f, juce::KeyPress::downKey),
                                   std::pair (1.0f, juce::KeyPress::endKey), std::pair (0.0f, juce::KeyPress::homeKey) })
        {
            parameter->setValueNotifyingHost (start);
            host.clear();
            EXPECT_TRUE (knob.keyPressed (juce::KeyPress (key)));
            EXPECT_EQ (parameter->getValue(), start);
            EXPECT_TRUE (host.events.empty()) << knobCaptions[k];
        }

        // Shortcuts with Ctrl or Alt, and keys a knob has no use for, stay with the host.
        parameter->setValueNotifyingHost (0.5f);
        host.clear();
        for (const auto& key : { juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0),
                                 juce::KeyPress (juce::KeyPress::pageDownKey, juce::ModifierKeys::altModifier, 0),
                                 juce::KeyPress (juce::KeyPress::spaceKey), juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress ('a') })
            EXPECT_FALSE (knob.keyPressed (key)) << knobCaptions[k] << ": " << key.getTextDescription();
        EXPECT_EQ (parameter->getValue(), 0.5f);
        EXPECT_TRUE (host.events.empty());
    }

    p.removeListener (&host);
}

TEST (EditorKeyboard, SpaceAndReturnPressTheSwitchesAndTheCircuitButton)
{
    {
        Processor p;
        OpenEditor open (p);
        HostListener host;
        p.addListener (&host);

        struct Case
        {
            const char* control;
            const char* id;
            juce::KeyPress key;
        };
        const Case cases[] = {
            { "MONO", "mono", juce::KeyPress (juce::KeyPress::spaceKey) },
            { "MONO", "mono", juce::KeyPress (juce::KeyPress::returnKey) },
            { "ANALOG HEADROOM", "headroom", juce::KeyPress (juce::KeyPress::spaceKey) },
            { "ANALOG HEADROOM", "headroom", juce::KeyPress (juce::KeyPress::returnKey) },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.control) + ", " + c.key.getTextDescription());
            auto* parameter = p.parameters.getParameter (c.id);
            const float before = parameter->getValue();
            host.clear();

            EXPECT_TRUE (pressOn (open.button (c.control), c.key));
            EXPECT_EQ (parameter->getValue(), 1.0f - before);
            EXPECT_EQ (open.button (c.control).getToggleState(), before < 0.5f);
            EXPECT_TRUE (isOneGesture (host.events, parameterIndex (p, c.id)));

            // With Ctrl it is the host's shortcut; other keys do nothing to a switch.
            host.clear();
            EXPECT_FALSE (pressOn (open.button (c.control), juce::KeyPress (c.key.getKeyCode(), juce::ModifierKeys::ctrlModifier, 0)));
            EXPECT_FALSE (pressOn (open.button (c.control), juce::KeyPress (juce::KeyPress::upKey)));
            EXPECT_EQ (parameter->getValue(), 1.0f - before);
            EXPECT_TRUE (host.events.empty());
        }

        p.removeListener (&host);
    }

    // The circuit button moves the instance to the 245F network within the key press, as a click
    // does: no parameter changes, one notice of a changed state.
    for (int keyCode : { juce::KeyPress::spaceKey, juce::KeyPress::returnKey })
    {
        Processor p;
        p.useLegacyCircuit = true;
        OpenEditor open (p);
        HostListener host;
        p.addListener (&host);

        EXPECT_TRUE (pressOn (open.button ("use245F"), juce::KeyPress (keyCode)));
        EXPECT_FALSE (p.useLegacyCircuit.load());
        EXPECT_EQ (tabOrder (*open.editor), phaseNetworkTabOrder);
        EXPECT_EQ (host.nonParameterStateChanges, 1);
        EXPECT_TRUE (host.events.empty());

        p.removeListener (&host);
    }
}

TEST (EditorKeyboard, TabAndShiftTabWalkTheWindowWithoutTakingTheHostsFocus)
{
    VORN_SKIP_WITHOUT_DISPLAY();

    for (bool legacy : { false, true })
    {
        SCOPED_TRACE (legacy ? "legacy" : "245F");
        const auto& order = legacy ? legacyTabOrder : phaseNetworkTabOrder;
        Processor p;
        p.useLegacyCircuit = legacy;
        EditorOnScreen screen (p);
        const auto plain = screen.snapshot();

        // Opening the window takes no keyboard focus: hosts keep Space for their transport.
        EXPECT_EQ (screen.focused(), nullptr);

        // When the window becomes active JUCE focuses its first control, without a mark; the
        // first Tab only shows it.
        screen.activate();
        ASSERT_EQ (screen.focusedName(), order.front());
        EXPECT_EQ (test::differingPixels (screen.snapshot(), plain), 0);

        EXPECT_TRUE (screen.press (tab));
        EXPECT_EQ (screen.focusedName(), order.front());
        EXPECT_TRUE (markAround (screen.snapshot(), screen.focused()->getBounds()));

        // Round the window and back again.
        for (size_t i = 1; i <= order.size(); ++i)
        {
            EXPECT_TRUE (screen.press (tab));
            EXPECT_EQ (screen.focusedName(), order[i % order.size()]);
        }
        for (size_t i = order.size(); i-- > 0;)
        {
            EXPECT_TRUE (screen.press (shiftTab));
            EXPECT_EQ (screen.focusedName(), order[i]);
        }

        // Keys reach the focused control through the window: End on the first knob.
        EXPECT_EQ (screen.focusedName(), order.front());
        EXPECT_TRUE (screen.press (juce::KeyPress (juce::KeyPress::endKey)));
        EXPECT_EQ (p.parameters.getParameter (legacy ? "width" : "gain")->getValue(), 1.0f);
    }
}

TEST (EditorKeyboard, TheFocusMarkComesWithTheKeyboardAndAccessibilityNotWithClicks)
{
    VORN_SKIP_WITHOUT_DISPLAY();

    Processor p;
    EditorOnScreen screen (p);
    const auto plain = screen.snapshot();

    // The panel on the screen is the panel as it is drawn off the screen.
    {
        Processor other;
        EXPECT_EQ (test::differingPixels (plain, OpenEditor (other).snapshot()), 0);
    }

    // A click gives a knob the focus and the panel stays as it was, pixel for pixel.
    auto& gain = screen.knob ("GAIN");
    screen.click (gain);
    EXPECT_EQ (screen.focused(), &gain);
    EXPECT_EQ (test::differingPixels (screen.snapshot(), plain), 0);

    // A key on it moves it and shows the mark, around that knob and nowhere else.
    EXPECT_TRUE (screen.press (juce::KeyPress (juce::KeyPress::upKey)));
    auto picture = screen.snapshot();
    test::savePng (picture, "editor-245f-keyboard-focus.png");
    EXPECT_TRUE (markAround (picture, gain.getBounds()));
    EXPECT_TRUE (gain.getBounds().contains (differingArea (picture, plain)));

    // A click elsewhere takes the mark away; clicking the focused knob again does too.
    auto& low = screen.knob ("LOW DIMENSION");
    screen.click (low);
    picture = screen.snapshot();
    EXPECT_FALSE (markAround (picture, gain.getBounds()));
    EXPECT_FALSE (markAround (picture, low.getBounds()));
    EXPECT_TRUE (screen.press (tab));
    EXPECT_TRUE (markAround (screen.snapshot(), low.getBounds()));
    screen.click (low);
    EXPECT_FALSE (markAround (screen.snapshot(), low.getBounds()));

    // Tab brings it back, one control on.
    EXPECT_TRUE (screen.press (tab));
    EXPECT_TRUE (screen.press (tab));
    EXPECT_EQ (screen.focusedName(), "HIGH DIMENSION");
    EXPECT_TRUE (markAround (screen.snapshot(), screen.knob ("HIGH DIMENSION").getBounds()));

    // A screen reader that moves its focus to a control shows the mark there, after a click too.
    screen.click (low);
    auto& mono = screen.button ("MONO");
    auto* handler = mono.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    handler->grabFocus();
    EXPECT_EQ (screen.focused(), &mono);
    picture = screen.snapshot();
    EXPECT_TRUE (markAround (picture, mono.getBounds()));
    EXPECT_FALSE (markAround (picture, low.getBounds()));

    // Focus lost to the host and given back leaves the mark as it was.
    screen.peer().handleFocusLoss();
    EXPECT_EQ (screen.focused(), nullptr);
    EXPECT_FALSE (markAround (screen.snapshot(), mono.getBounds()));
    screen.activate();
    EXPECT_EQ (screen.focused(), &mono);
    EXPECT_TRUE (markAround (screen.snapshot(), mono.getBounds()));
}

TEST (EditorKeyboard, TheValueBoxHandsTheKeyboardBackToItsKnob)
{
    VORN_SKIP_WITHOUT_DISPLAY();

    Processor p;
    EditorOnScreen screen (p);
    HostListener host;
    p.addListener (&host);

    auto valueBox = [&screen] (const char* caption) -> juce::Label&
    {
        for (auto* child : screen.knob (caption).getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return *label;
        throw std::logic_error ("a knob without a value box");
    };

    // A click opens the value box for typing. Return takes the value and gives the focus back to
    // the knob, whose keys then work as before: an arrow turns it as one gesture and shows the
    // mark; Tab goes on.
    auto& gain = screen.knob ("GAIN");
    screen.click (valueBox ("GAIN"));
    ASSERT_TRUE (valueBox ("GAIN").isBeingEdited());
    EXPECT_TRUE (screen.press (juce::KeyPress (juce::KeyPress::returnKey)));
    screen.deliverPostedMessages();
    EXPECT_FALSE (valueBox ("GAIN").isBeingEdited());
    EXPECT_EQ (screen.focused(), &gain);

    host.clear();
    EXPECT_TRUE (screen.press (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (isOneGesture (host.events, parameterIndex (p, "gain")));
    EXPECT_TRUE (markAround (screen.snapshot(), gain.getBounds()));
    EXPECT_TRUE (screen.press (tab));
    EXPECT_EQ (screen.focusedName(), "SEPARATION");

    // Escape gives the value up and the focus back; as after any click, the first Shift-Tab
    // shows where the focus is and the next goes back.
    auto& low = screen.knob ("LOW DIMENSION");
    screen.click (valueBox ("LOW DIMENSION"));
    ASSERT_TRUE (valueBox ("LOW DIMENSION").isBeingEdited());
    EXPECT_TRUE (screen.press (juce::KeyPress (juce::KeyPress::escapeKey)));
    screen.deliverPostedMessages();
    EXPECT_FALSE (valueBox ("LOW DIMENSION").isBeingEdited());
    EXPECT_EQ (screen.focused(), &low);
    EXPECT_TRUE (screen.press (shiftTab));
    EXPECT_EQ (screen.focused(), &low);
    EXPECT_TRUE (screen.press (shiftTab));
    EXPECT_EQ (screen.focusedName(), "SEPARATION");

    // Tab while typing takes the value and goes on to the next control, not round inside the knob.
    screen.click (valueBox ("HIGH DIMENSION"));
    ASSERT_TRUE (valueBox ("HIGH DIMENSION").isBeingEdited());
    EXPECT_TRUE (screen.press (tab));
    screen.deliverPostedMessages();
    EXPECT_FALSE (valueBox ("HIGH DIMENSION").isBeingEdited());
    EXPECT_EQ (screen.focusedName(), "ANALOG HEADROOM");
    EXPECT_TRUE (markAround (screen.snapshot(), screen.button ("ANALOG HEADROOM").getBounds()));

    // A click elsewhere while typing leaves the focus where the click put it.
    screen.click (valueBox ("GAIN"));
    ASSERT_TRUE (valueBox ("GAIN").isBeingEdited());
    screen.click (screen.button ("MONO"));
    screen.deliverPostedMessages();
    EXPECT_FALSE (valueBox ("GAIN").isBeingEdited());
    EXPECT_EQ (screen.focusedName(), "MONO");

    p.removeListener (&host);
}

TEST (EditorKeyboard, AKeyWhileTheMouseTurnsAKnobOpensNoSecondGesture)
{
    VORN_SKIP_WITHOUT_DISPLAY();

    Processor p;
    EditorOnScreen screen (p);
    HostListener host;
    p.addListener (&host);

    auto& gain = screen.knob ("GAIN");
    auto* parameter = p.parameters.getParameter ("gain");
    const float before = parameter->getValue();
    const juce::String index (parameterIndex (p, "gain"));

    // The mouse's gesture is open from the button going down to its coming up; a key in between
    // is taken and does nothing, and the knob still follows the mouse.
    screen.mouseButton (gain, true);
    EXPECT_EQ (gain.getThumbBeingDragged(), 0);
    EXPECT_TRUE (screen.press (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (screen.press (juce::KeyPress (juce::KeyPress::endKey)));
    EXPECT_EQ (gain.getThumbBeingDragged(), 0);
    screen.mouseButton (gain, false);

    EXPECT_EQ (parameter->getValue(), before);
    EXPECT_EQ (host.events, (std::vector<juce::String> { "begin " + index, "end " + index }));

    // Once the button is up, the keys turn the knob again.
    host.clear();
    EXPECT_TRUE (screen.press (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (isOneGesture (host.events, parameterIndex (p, "gain")));

    p.removeListener (&host);
}

TEST (EditorKeyboard, FocusFollowsTheCircuitButtonIntoThe245FArrangement)
{
    VORN_SKIP_WITHOUT_DISPLAY();

    // From the keyboard: the button goes with the legacy arrangement and the focus, with its
    // mark, lands on the first knob of the 245F one.
    {
        Processor p;
        p.useLegacyCircuit = true;
        EditorOnScreen screen (p);
        screen.activate();
        for (int i = 0; i < 3; ++i)
            screen.press (tab);
        ASSERT_EQ (screen.focusedName(), "Use 245F circuit");
        EXPECT_TRUE (screen.press (juce::KeyPress (juce::KeyPress::spaceKey)));
        EXPECT_FALSE (p.useLegacyCircuit.load());
        EXPECT_EQ (screen.focusedName(), "GAIN");
        EXPECT_TRUE (markAround (screen.snapshot(), screen.knob ("GAIN").getBounds()));
    }

    // With the mouse: the 245F panel as it always looks, with no mark anywhere.
    {
        Processor p;
        p.useLegacyCircuit = true;
        EditorOnScreen screen (p);
        screen.click (screen.button ("use245F"));
        EXPECT_FALSE (p.useLegacyCircuit.load());

        Processor fresh;
        EXPECT_EQ (test::differingPixels (screen.snapshot(), OpenEditor (fresh).snapshot()), 0);
    }
}

//==============================================================================
namespace
{
    juce::String roleName (juce::AccessibilityRole role)
    {
        for (auto [known, name] :
             { std::pair (juce::AccessibilityRole::slider, "slider"), std::pair (juce::AccessibilityRole::toggleButton, "toggle button"),
               std::pair (juce::AccessibilityRole::button, "button"), std::pair (juce::AccessibilityRole::group, "group") })
            if (role == known)
                return name;
        return "role " + juce::String ((int) role);
    }

    /** What a screen reader learns of an element, in one line: role, title, value, what it can
        do (the range and step of a value it can set, its actions). */
    juce::String describe (const juce::AccessibilityHandler& element)
    {
        auto line = roleName (element.getRole()) + " \"" + element.getTitle() + "\"";

        if (auto* value = element.getValueInterface())
        {
            line << " = \"" << value->getCurrentValueAsString() << "\"";
            if (! value->isReadOnly())
            {
                const auto range = value->getRange();
                line << ", settable from " << range.getMinimumValue() << " to " << range.getMaximumValue() << " in steps of " << range.getInterval();
            }
        }

        juce::StringArray actions;
        for (auto [type, name] :
             { std::pair (juce::AccessibilityActionType::press, "press"), std::pair (juce::AccessibilityActionType::toggle, "toggle"),
               std::pair (juce::AccessibilityActionType::focus, "focus"), std::pair (juce::AccessibilityActionType::showMenu, "show menu") })
            if (element.getActions().contains (type))
                actions.add (name);
        if (! actions.isEmpty())
            line << ", actions: " << actions.joinIntoString (", ");

        return line;
    }

    /** The editor's element and the elements under it, one line each, with their descriptions. */
    juce::String accessibilityListing (const juce::AccessibilityHandler& window)
    {
        auto listing = describe (window) + "\n    " + window.getDescription() + "\n";
        for (auto* child : window.getChildren())
            listing << "  " << describe (*child) << "\n      " << child->getDescription() << "\n";
        return listing;
    }

    std::vector<juce::String> describeChildren (const juce::AccessibilityHandler& window)
    {
        std::vector<juce::String> lines;
        for (auto* child : window.getChildren())
            lines.push_back (describe (*child));
        return lines;
    }

    /** The text a host shows for a parameter, with its unit. */
    juce::String hostText (Processor& p, const char* id)
    {
        auto* parameter = p.parameters.getParameter (id);
        const auto label = parameter->getLabel();
        return parameter->getCurrentValueAsText() + (label.isEmpty() ? "" : " " + label);
    }
} // namespace

TEST (EditorAccessibility, EveryControlTellsItsNameValueRoleAndActions)
{
    VORN_SKIP_WITHOUT_DISPLAY();

    // Each arrangement's controls in reading order, as the pinned host view has them: a knob is
    // settable across its parameter's range in hundredths of it (JUCE's step for a continuous
    // parameter), its value read with the parameter's text and unit.
    const char* const ids[] = { "gain", "separation", "low", "high", "headroom", "mono" };
    const char* const legacyIds[] = { "width", "range", nullptr, "mono" };
    auto elementOf = [] (const char* id) -> juce::String
    {
        if (id == nullptr)
            return "button \"Use 245F circuit\", actions: press";
        const auto& pin = pinned::pinOf (id);
        if (pin.isSwitch())
            return juce::String ("toggle button \"") + pin.name + "\" = \"" + pin.textAtDefault + "\", actions: press, toggle";
        return juce::String ("slider \"") + pin.name + "\" = \"" + pin.textAtDefault + (*pin.unit != 0 ? " " : "") + pin.unit + "\", settable from "
               + juce::String (pin.minimum) + " to " + juce::String (pin.maximum) + " in steps of "
               + juce::String ((pin.maximum - pin.minimum) / 100.0);
    };
    std::vector<juce::String> phaseNetworkElements, legacyElements;
    for (const char* id : ids)
        phaseNetworkElements.push_back (elementOf (id));
    for (const char* id : legacyIds)
        legacyElements.push_back (elementOf (id));

    for (bool legacy : { false, true })
    {
        SCOPED_TRACE (legacy ? "legacy" : "245F");
        Processor p;
        p.useLegacyCircuit = legacy;
        EditorOnScreen screen (p);
        auto* window = screen.editor->getAccessibilityHandler();
        ASSERT_NE (window, nullptr);

        EXPECT_EQ (describe (*window), "group \"VORN Tevran Stereo\"");
        EXPECT_EQ (describeChildren (*window), legacy ? legacyElements : phaseNetworkElements);
        EXPECT_TRUE (window->getDescription().contains (legacy ? "legacy network" : "245F phase network")) << window->getDescription();
        EXPECT_EQ (window->getDescription().contains ("Use 245F circuit"), legacy) << window->getDescription();

        // Every value reads as the host shows the parameter, unit and all; every element says
        // what it does.
        const auto children = window->getChildren();
        for (size_t i = 0; i < children.size(); ++i)
        {
            if (const char* id = legacy ? legacyIds[i] : ids[i])
            {
                EXPECT_EQ (children[i]->getValueInterface()->getCurrentValueAsString(), hostText (p, id)) << id;
            }
            EXPECT_TRUE (children[i]->getDescription().isNotEmpty()) << children[i]->getTitle();
            EXPECT_EQ (children[i]->getParent(), window);
        }

        const auto listing = accessibilityListing (*window);
        juce::File (VORN_TEST_OUTPUT_DIR).getChildFile (legacy ? "accessibility-legacy.txt" : "accessibility-245f.txt").replaceWithText (listing);
    }
}

TEST (EditorAccessibility, ActionsGoThroughTheParametersAsGestures)
{
    VORN_SKIP_WITHOUT_DISPLAY();

    Processor p;
    p.useLegacyCircuit = true;
    EditorOnScreen screen (p);
    HostListener host;
    p.addListener (&host);

    // Increase as a screen reader does it: the value plus one step.
    auto* range = screen.knob ("RANGE").getAccessibilityHandler();
    ASSERT_NE (range, nullptr);
    auto* rangeValue = range->getValueInterface();
    rangeValue->setValue (rangeValue->getCurrentValue() + rangeValue->getRange().getInterval());
    EXPECT_TRUE (isOneGesture (host.events, parameterIndex (p, "range")));
    EXPECT_EQ (rangeValue->getCurrentValueAsString(), "641 Hz");

    // A value typed in the parameter's own text.
    host.clear();
    auto* width = screen.knob ("WIDTH").getAccessibilityHandler()->getValueInterface();
    width->setValueAsString ("37.5 %");
    EXPECT_TRUE (isOneGesture (host.events, parameterIndex (p, "width")));
    EXPECT_FLOAT_EQ (test::parameterValue (p, "width"), 37.5f);

    // Toggle.
    host.clear();
    auto* mono = screen.button ("MONO").getAccessibilityHandler();
    EXPECT_TRUE (mono->getActions().invoke (juce::AccessibilityActionType::toggle));
    EXPECT_TRUE (isOneGesture (host.events, parameterIndex (p, "mono")));
    EXPECT_EQ (mono->getValueInterface()->getCurrentValueAsString(), "On");
    EXPECT_TRUE (mono->getCurrentState().isChecked());

    // Press: the window turns to the 245F arrangement and says so.
    host.clear();
    auto* window = screen.editor->getAccessibilityHandler();
    EXPECT_TRUE (screen.button ("use245F").getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_FALSE (p.useLegacyCircuit.load());
    EXPECT_EQ (host.nonParameterStateChanges, 1);
    EXPECT_TRUE (host.events.empty());
    EXPECT_EQ (window->getChildren().size(), 6u);
    EXPECT_EQ (window->getChildren().front()->getTitle(), "Gain");
    EXPECT_FALSE (window->getDescription().contains ("Use 245F circuit"));

    p.removeListener (&host);
}

} // namespace vorn
