// The defences of a restored state: what stands between the bytes of a project file, which travel
// and may be damaged or made to harm, and JUCE's XML reader and the parameter tree. A state is
// read by Processor::setStateInformation; these checks decide what of it may reach them.

#pragma once

#include <juce_core/juce_core.h>

namespace vorn
{
/** Whether JUCE's XML reader can be trusted with the text of a stored block. Some states are
    turned away before they are parsed:
    - text beyond a megabyte (a thousand times our largest state), or elements nested deeper
      than 64 levels (JUCE's reader recurses once per level; ours are two deep);
    - text that is not well-formed UTF-8: past a broken sequence the reader reads beyond the
      end of the text;
    - a processing instruction ("<?...?>") inside the element followed by text, on which it
      loops for ever. The product never writes one there: only the declaration before the
      element is ours.
    Blocks that are not in the stored format at all pass here; the reader refuses them itself. */
bool storedTextIsReadable (const void* data, int sizeInBytes);

/** Whether a value is written as a number whose exponent has more digits than any number
    has: JUCE's reader adds such an exponent up in an int, past its range. Damage, like a
    value that is not a number. */
bool hasRunawayExponent (const juce::String& value);

/** JUCE's XML reader is lenient with damaged text. It keeps text between the elements and
    names that are not XML names: neither has a place in a parameter tree (JUCE asserts on
    both, and a name like that would make the next saved state unreadable), so they go. It
    also keeps an attribute that is repeated: the parameters would read the first value while
    a later save wrote the last, so only the first stays, and what is saved is what loaded. */
void removeWhatNoStateHolds (juce::XmlElement& element);
} // namespace vorn
