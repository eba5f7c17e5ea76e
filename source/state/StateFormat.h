#pragma once

// The saved state of an instance, as hosts keep it in their projects: the one place its format is
// written down. The processor saves and restores it; the preset writer, the tools and the tests
// read and make states through the names and functions here. Plain C++, so that the programs that
// see the plug-in only from outside, as a host does, use it too.
//
// A state is the parameter tree in JUCE's stored block (AudioProcessor::copyXmlToBinary):
//
//   offset 0       4 bytes   storedBlockMagic, little-endian ("VC2!")
//   offset 4       4 bytes   the length of the text in bytes, little-endian
//   offset 8       length    the XML text in UTF-8 on one line: the declaration, a space, the tree
//   8 + length     1 byte    zero
//
// The tree is an element `treeType` with the attribute `circuitRevisionProperty` (Circuit.h) and
// one `parameterTag` child per parameter, holding its ID and its value in its own units.
//
// JUCE's VST3 wrapper hands the host the stored block with a trailer of its own behind it (the
// host's bypass), and takes it off again before the plug-in sees the block; JUCE's LV2 wrapper
// keeps the stored block alone, in base64, in the plug-in's LV2 state.

#include "state/Circuit.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace vorn::state
{

/** The tree's type: the tag of the stored element (compared without regard to letter case when a
    state is restored, as JUCE compares tree types). */
inline constexpr const char* treeType = "VORN_TEVRAN_STEREO";

/** The root's property that records the circuit (revisionOf). A state without it is of the first
    revision: it was saved before the 245F phase network existed. */
inline constexpr const char* circuitRevisionProperty = "circuitRevision";
inline constexpr int revisionOfAStateWithoutOne = revisionOf (Circuit::legacyNetwork);

/** One parameter: its host ID and its value in its own units. */
inline constexpr const char* parameterTag = "PARAM";
inline constexpr const char* parameterIdProperty = "id";
inline constexpr const char* parameterValueProperty = "value";

/** The stored block's framing. */
inline constexpr std::uint32_t storedBlockMagic = 0x21324356; // "VC2!"
inline constexpr std::size_t storedBlockHeaderSize = 8;       // the magic and the text's length

/** The mark that ends the VST3 wrapper's trailer. The trailer is an 8-byte zero, the wrapper's own
    data, that data's size as an 8-byte little-endian number, then this mark (without a zero). */
inline constexpr const char* wrapperTrailerMark = "JUCEPrivateData";

/** The LV2 plug-in keeps the stored block in its LV2 state, in base64, under the key of the
    plug-in's URI followed by ":" and this name (JUCE's LV2 wrapper). */
inline constexpr const char* lv2StateKeyName = "StateString";

namespace detail
{
    inline std::uint64_t littleEndian (const unsigned char* bytes, int count) noexcept
    {
        std::uint64_t value = 0;
        for (int i = count; --i >= 0;)
            value = (value << 8) | bytes[i];
        return value;
    }
} // namespace detail

/** The stored block around XML text (the declaration and the tree, on one line), as the plug-in
    frames its state: magic, length, text, a zero byte. */
inline std::string storedBlockOf (const std::string& xmlText)
{
    std::string block;
    for (const auto number : { storedBlockMagic, (std::uint32_t) xmlText.size() })
        for (int i = 0; i < 4; ++i)
            block += (char) ((number >> (8 * i)) & 0xffu);
    block += xmlText;
    block += '\0';
    return block;
}

/** Where the stored block of a state ends, or why the state is refused. */
struct StoredBlockInState
{
    std::size_t size = 0; // the stored block's size, from the start of the state
    std::string refusal;  // empty when the state is sound

    explicit operator bool() const noexcept { return refusal.empty(); }
};

/** The stored block at the start of a state as a host keeps it: a stored block alone (as an LV2
    host keeps it, or a state made by hand), or one followed by the VST3 wrapper's trailer. Anything
    else is refused, with the reason: a block that is not a stored block or is cut short, and a
    trailer that is damaged, cut short or claims more or less than it holds. */
inline StoredBlockInState findStoredBlock (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    auto refuse = [] (std::string why) { return StoredBlockInState { 0, std::move (why) }; };

    if (bytes == nullptr || size < storedBlockHeaderSize + 1)
        return refuse ("the state holds " + std::to_string (size) + " bytes, fewer than a stored block's "
                       + std::to_string (storedBlockHeaderSize + 1));
    if (detail::littleEndian (bytes, 4) != storedBlockMagic)
        return refuse ("the state does not begin with a stored block (no magic number)");

    const auto textLength = detail::littleEndian (bytes + 4, 4);
    if (textLength > size - storedBlockHeaderSize - 1)
        return refuse ("the stored block is cut short: its text claims " + std::to_string (textLength) + " bytes, the state holds "
                       + std::to_string (size - storedBlockHeaderSize) + " after the header");

    const auto blockSize = storedBlockHeaderSize + (std::size_t) textLength + 1;
    if (bytes[blockSize - 1] != 0)
        return refuse ("the stored block's text does not end in a zero byte");

    const auto trailerSize = size - blockSize;
    if (trailerSize == 0)
        return { blockSize, {} };

    const auto markLength = std::strlen (wrapperTrailerMark);
    const auto smallestTrailer = 8 + 8 + markLength;
    if (trailerSize < smallestTrailer || std::memcmp (bytes + size - markLength, wrapperTrailerMark, markLength) != 0)
        return refuse (std::to_string (trailerSize) + " bytes follow the stored block, and they are not the wrapper's trailer");
    if (detail::littleEndian (bytes + blockSize, 8) != 0)
        return refuse ("the wrapper's trailer is damaged: it does not begin with eight zero bytes");

    const auto claimed = detail::littleEndian (bytes + size - markLength - 8, 8);
    const auto held = trailerSize - smallestTrailer;
    if (claimed != held)
        return refuse ("the wrapper's trailer claims " + std::to_string (claimed) + " bytes of its own data and holds " + std::to_string (held));

    return { blockSize, {} };
}

} // namespace vorn::state
