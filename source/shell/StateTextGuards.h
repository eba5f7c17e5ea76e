// The defences of a restored state: what stands between the bytes of a project file, which travel
// and may be damaged or made to harm, and JUCE's XML reader and the parameter tree. A state is
// read by Processor::setStateInformation; these checks decide what of it may reach them.
//
// Every decision is made either on the raw text by a search for what the reader needs to go
// wrong (so that no reading of the text can disagree with the reader's and let it through), or on
// the element the reader built. How deep elements nest is the reader's own decision: the build's
// copy of JUCE refuses a document nested deeper than 64 elements (cmake/patches/), where a count
// of our own would have to agree with the reader on where every element begins.

#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vorn
{
/** The most text a stored block may hold: a thousand times our largest state (which is under a
    kilobyte), parsed in milliseconds. */
inline constexpr int maxStoredTextBytes = 1 << 20;

/** The most attributes an element of a state may carry; ours carry two at most. JUCE searches an
    element's attribute list from its start for every attribute it sets, so that saving one
    element of tens of thousands of attributes would hold the host's thread for minutes, at every
    save. */
inline constexpr int maxAttributesPerElement = 64;

/** The most elements and attributes a state's tree may hold as JUCE's reader builds it (the text
    between elements counted as elements); ours hold nine elements and seventeen attributes. Each
    costs a few microseconds in every step from the text to the parameter tree and back at the
    next save: a megabyte of empty elements or attributes would hold the host's thread for a tenth
    of a second at the load and again at every save. */
inline constexpr int maxElementsInATree = 4096;
inline constexpr int maxAttributesInATree = 4096;

/** What a save writes beyond the tree it was restored from: the circuit's revision and each
    parameter's value with all of its digits (a few dozen bytes each). A restored tree must leave
    room for them under maxStoredTextBytes, or the next save would not load. */
inline constexpr int roomForWhatASaveWrites = 1024;

/** Whether JUCE's XML reader can be trusted with the text of a stored block. Some states are
    turned away before they are parsed:
    - text beyond maxTextBytes;
    - text that is not well-formed UTF-8: past a broken sequence the reader reads beyond the
      end of the text;
    - a processing instruction ("<?...?>") inside the element: followed by text, it makes the
      reader loop for ever. The product never writes one there: only the declaration before the
      element is ours;
    - a document type declaration ("<!DOCTYPE"): the reader expands the entities it declares,
      one that names itself without end (until the stack is exhausted) and each reference anew.
      The product never writes one;
    - more '<' or '=' than a tree within treeIsWithinBounds is written with (every element the
      reader builds begins at a '<' of the text, every attribute at a '='): the reader would spend
      tens of milliseconds building a tree that is refused after all, most of them entering tens
      of thousands of names into JUCE's pool of identifiers, whose cost grows with the square of
      their number. A text of the product's is written with at most two of each an element.
    Blocks that are not in the stored format at all pass here; the reader refuses them itself. */
bool storedTextIsReadable (const void* data, int sizeInBytes, int maxTextBytes = maxStoredTextBytes);

/** Whether the tree the reader built holds at most maxElementsInATree elements and
    maxAttributesInATree attributes, each element at most maxAttributesPerElement. */
bool treeIsWithinBounds (const juce::XmlElement& root);

/** Whether a value is written as a number whose exponent has more digits than any number
    has: JUCE's reader adds such an exponent up in an int, past its range. Damage, like a
    value that is not a number. */
bool hasRunawayExponent (const juce::String& value);

/** The parameter tree of an element the reader built, without what no state holds. JUCE's XML
    reader is lenient with damaged text. It keeps text between the elements and names that are
    not XML names: neither has a place in a parameter tree (JUCE asserts on both, and a name like
    that would make the next saved state unreadable), so they go. It also keeps an attribute that
    is repeated: the parameters would read the first value while a later save wrote the last, so
    only the first stays, and what is saved is what loaded. Takes a time proportional to the
    element's size (within treeIsWithinBounds); the element is left without the text and names. */
juce::ValueTree treeWithoutWhatNoStateHolds (juce::XmlElement& element);
} // namespace vorn
