#include "shell/StateTextGuards.h"
#include "state/StateFormat.h"

#include <algorithm>
#include <cstring>

namespace vorn
{
namespace
{
    // Bounds on what a state may cost before it is parsed. Our own states are two levels deep
    // (the tree and its PARAM children) and under a kilobyte; a state is whatever a project file
    // holds, and project files travel. JUCE's XML reader recurses once per level, so a state
    // nested tens of thousands of levels deep would exhaust the stack of the host's thread: 64
    // levels is far beyond any state of ours and costs a few kilobytes of stack. A megabyte of
    // text is a thousand times our largest state, and parsing it takes milliseconds.
    constexpr int maxStoredTextBytes = 1 << 20;
    constexpr int maxElementDepth = 64;

    /** How deep the elements of XML text nest, counted the way the reader descends: an element
        opens at '<' and a name, and closes at "</" or "/>"; quoted attribute values, comments,
        CDATA sections, processing instructions and declarations open nothing. Stops counting
        once the depth passes `limit`. */
    int elementDepth (const char* text, int length, int limit)
    {
        auto startsWith = [&] (int at, const char* prefix)
        {
            const auto n = (int) std::strlen (prefix);
            return at + n <= length && std::memcmp (text + at, prefix, (size_t) n) == 0;
        };

        auto skipPast = [&] (int from, const char* end)
        {
            for (int i = from; i < length; ++i)
                if (startsWith (i, end))
                    return i + (int) std::strlen (end);
            return length;
        };

        int depth = 0, deepest = 0;

        for (int i = 0; i < length;)
        {
            if (text[i] != '<')
            {
                ++i;
                continue;
            }

            if (startsWith (i, "<!--"))
                i = skipPast (i + 4, "-->");
            else if (startsWith (i, "<![CDATA["))
                i = skipPast (i + 9, "]]>");
            else if (startsWith (i, "<?"))
                i = skipPast (i + 2, "?>");
            else if (startsWith (i, "<!"))
                i = skipPast (i + 2, ">");
            else if (startsWith (i, "</"))
            {
                depth = std::max (depth - 1, 0);
                i = skipPast (i + 2, ">");
            }
            else
            {
                deepest = std::max (deepest, ++depth);
                if (deepest > limit)
                    return deepest;

                // The rest of the tag, with its attributes; it may close the element at once.
                char quote = 0;
                for (++i; i < length; ++i)
                {
                    if (quote != 0)
                        quote = text[i] == quote ? 0 : quote;
                    else if (text[i] == '"' || text[i] == '\'')
                        quote = text[i];
                    else if (text[i] == '>')
                        break;
                }

                if (i < length && text[i - 1] == '/')
                    depth = std::max (depth - 1, 0);

                ++i;
            }
        }

        return deepest;
    }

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

bool storedTextIsReadable (const void* data, int sizeInBytes)
{
    constexpr int headerSize = (int) state::storedBlockHeaderSize;

    if (data == nullptr || sizeInBytes <= headerSize || juce::ByteOrder::littleEndianInt (data) != state::storedBlockMagic)
        return true;

    // The text the reader would parse: the length field, cut to the bytes present. (A length
    // with its top bit set reads as negative, and the reader refuses it by itself.)
    const auto* text = static_cast<const char*> (data) + headerSize;
    const int length = juce::jmin (sizeInBytes - headerSize, (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4));

    if (length > maxStoredTextBytes || elementDepth (text, std::max (length, 0), maxElementDepth) > maxElementDepth)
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

void removeWhatNoStateHolds (juce::XmlElement& element)
{
    element.deleteAllTextElements();

    juce::StringArray names, values;
    bool damaged = false;

    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto& name = element.getAttributeName (i);

        if (! juce::XmlElement::isValidXmlName (name) || names.contains (name))
        {
            damaged = true;
        }
        else
        {
            names.add (name);
            values.add (element.getAttributeValue (i));
        }
    }

    if (damaged)
    {
        element.removeAllAttributes();
        for (int i = 0; i < names.size(); ++i)
            element.setAttribute (juce::Identifier (names[i]), values[i]);
    }

    for (auto* child = element.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();

        if (juce::XmlElement::isValidXmlName (child->getTagName()))
            removeWhatNoStateHolds (*child);
        else
            element.removeChildElement (child, true);

        child = next;
    }
}

} // namespace vorn
