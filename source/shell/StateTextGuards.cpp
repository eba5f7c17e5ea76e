#include "shell/StateTextGuards.h"
#include "state/StateFormat.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace vorn
{
namespace
{
    /** Whether text is well-formed UTF-8: every sequence complete, in its shortest form, and
        naming a character (no surrogate halves, nothing beyond U+10FFFF). JUCE's own check lets
        overlong forms through, and its reader then keeps stray bytes in names, which makes the
        next saved state unreadable. */
    bool isWellFormedUtf8 (const char* text, int length)
    {
        for (int i = 0; i < length;)
        {
            const auto lead = (unsigned char) text[i];

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            int extra = 0;
            juce::uint32 lowest = 0, character = 0;

            if (lead >= 0xc2 && lead <= 0xdf)
            {
                extra = 1;
                lowest = 0x80;
                character = lead & 0x1fu;
            }
            else if (lead >= 0xe0 && lead <= 0xef)
            {
                extra = 2;
                lowest = 0x800;
                character = lead & 0x0fu;
            }
            else if (lead >= 0xf0 && lead <= 0xf4)
            {
                extra = 3;
                lowest = 0x10000;
                character = lead & 0x07u;
            }
            else
                return false;

            if (i + extra >= length)
                return false;

            for (int k = 1; k <= extra; ++k)
            {
                const auto next = (unsigned char) text[i + k];
                if ((next & 0xc0) != 0x80)
                    return false;
                character = (character << 6) | (next & 0x3fu);
            }

            if (character < lowest || character > 0x10ffff || (character >= 0xd800 && character <= 0xdfff))
                return false;

            i += extra + 1;
        }

        return true;
    }
} // namespace

bool storedTextIsReadable (const void* data, int sizeInBytes, int maxTextBytes)
{
    constexpr int headerSize = (int) state::storedBlockHeaderSize;

    if (data == nullptr || sizeInBytes <= headerSize || juce::ByteOrder::littleEndianInt (data) != state::storedBlockMagic)
        return true;

    // The text the reader would parse: the length field, cut to the bytes present. (A length
    // with its top bit set reads as negative, and the reader refuses it by itself.)
    const auto* text = static_cast<const char*> (data) + headerSize;
    const int length = juce::jmin (sizeInBytes - headerSize, (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4));

    if (length > maxTextBytes)
        return false;

    // Anywhere in the text, so that no reading of it can find the reader a declaration, or more
    // elements and attributes, than this search does. A tree within the bounds is written with
    // at most two '<' an element (the opening and the closing tag) and a '=' an attribute, and
    // the declaration before it with one '<' and a few '='.
    constexpr std::string_view documentType ("<!DOCTYPE");
    const std::string_view whole (text, (size_t) std::max (length, 0));
    if (whole.find (documentType) != std::string_view::npos
        || std::count (whole.begin(), whole.end(), '<') > 2 * maxElementsInATree + 1
        || std::count (whole.begin(), whole.end(), '=') > maxAttributesInATree + 3)
        return false;

    // Checked piece by piece between zero bytes, where the validity check stops; the reader
    // itself stops at the first one.
    for (int start = 0; start < length;)
    {
        int end = start;
        while (end < length && text[end] != 0)
            ++end;

        if (! isWellFormedUtf8 (text + start, end - start))
            return false;

        if (start == 0)
        {
            // From the first '<' that can begin an element on, wherever the reader may be inside
            // one, no processing instruction.
            bool insideElement = false;

            for (int i = 0; i + 1 < end; ++i)
            {
                if (text[i] != '<')
                    continue;

                if (text[i + 1] == '?' && insideElement)
                    return false;

                insideElement = insideElement || (text[i + 1] != '?' && text[i + 1] != '!');
            }
        }

        start = end + 1;
    }

    return true;
}

bool treeIsWithinBounds (const juce::XmlElement& root)
{
    // Walked without recursion, from each element to its first child, its next sibling or the
    // next sibling of the nearest ancestor that has one.
    std::vector<const juce::XmlElement*> path { &root };
    int elements = 0, attributes = 0;

    for (const auto* element = &root; element != nullptr;)
    {
        const auto count = element->getNumAttributes();
        attributes += count;
        if (++elements > maxElementsInATree || count > maxAttributesPerElement || attributes > maxAttributesInATree)
            return false;

        if (const auto* child = element->getFirstChildElement())
        {
            path.push_back (child);
            element = child;
            continue;
        }

        element = nullptr;
        while (! path.empty() && element == nullptr)
        {
            element = path.back()->getNextElement();
            path.pop_back();
        }
        if (element != nullptr)
            path.push_back (element);
    }

    return true;
}

bool hasRunawayExponent (const juce::String& value)
{
    auto text = value.getCharPointer();
    text.incrementToEndOfWhitespace();

    if (*text == '+' || *text == '-')
        ++text;

    bool anyDigit = false;
    while (text.isDigit() || *text == '.')
        anyDigit = text.getAndAdvance() != '.' || anyDigit;

    if (! anyDigit || (*text != 'e' && *text != 'E'))
        return false;

    ++text;
    if (*text == '+' || *text == '-')
        ++text;

    while (*text == '0')
        ++text;

    int significantDigits = 0;
    while (text.isDigit())
    {
        ++text;
        ++significantDigits;
    }

    return significantDigits > 8;
}

namespace
{
    /** Text between the elements and children whose names are not XML names go, from every
        level. Children may be many: JUCE finds a child to remove by walking the list from its
        start, so all are taken off the front, where that costs nothing, and those that stay are
        put back at the front, last first, in their order. */
    void removeTextAndBadlyNamedChildren (juce::XmlElement& element)
    {
        std::vector<juce::XmlElement*> kept;

        while (auto* child = element.getFirstChildElement())
        {
            element.removeChildElement (child, false);

            if (! child->isTextElement() && juce::XmlElement::isValidXmlName (child->getTagName()))
            {
                removeTextAndBadlyNamedChildren (*child);
                kept.push_back (child);
            }
            else
            {
                delete child;
            }
        }

        for (auto child = kept.rbegin(); child != kept.rend(); ++child)
            element.prependChildElement (*child);
    }

    /** Of the properties of every level, those whose names a save could not write as XML names
        go, and of a repeated one all but the first. A level holds few (treeIsWithinBounds), and
        names are compared as JUCE's pooled identifiers. */
    void removeBadlyNamedAndRepeatedProperties (juce::ValueTree& tree)
    {
        std::vector<juce::Identifier> kept;
        bool damaged = false;

        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);
            // A binary value is written under its name with the prefix that marks it.
            const auto written = tree.getProperty (name).isBinaryData() ? "base64:" + name.toString() : name.toString();

            if (! juce::XmlElement::isValidXmlName (written) || std::find (kept.begin(), kept.end(), name) != kept.end())
                damaged = true;
            else
                kept.push_back (name);
        }

        if (damaged)
        {
            // getProperty gives the first of a repeated name's values.
            std::vector<juce::var> values;
            for (const auto& name : kept)
                values.push_back (tree.getProperty (name));

            tree.removeAllProperties (nullptr);
            for (size_t i = 0; i < kept.size(); ++i)
                tree.setProperty (kept[i], values[i], nullptr);
        }

        for (auto child : tree)
            removeBadlyNamedAndRepeatedProperties (child);
    }
} // namespace

juce::ValueTree treeWithoutWhatNoStateHolds (juce::XmlElement& element)
{
    removeTextAndBadlyNamedChildren (element);
    auto tree = juce::ValueTree::fromXml (element);
    removeBadlyNamedAndRepeatedProperties (tree);
    return tree;
}

} // namespace vorn
