#pragma once

// The class IDs a host must find in the module, derived here from the two four-character codes
// the way JUCE's VST3 wrapper forms them, so the module is checked against the rule and not
// against constants copied from it. Shared by the Linux factory test and the Windows checker.

#include "pluginterfaces/base/funknown.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace vorn::classids
{
using Bytes = std::array<std::uint8_t, 16>;

inline std::uint32_t fourCharCode (const char* code)
{
    return ((std::uint32_t) (std::uint8_t) code[0] << 24) | ((std::uint32_t) (std::uint8_t) code[1] << 16)
           | ((std::uint32_t) (std::uint8_t) code[2] << 8) | (std::uint32_t) (std::uint8_t) code[3];
}

/** The class ID that the four 32-bit words give, laid out as the VST3 SDK lays out a TUID on
    this platform (COM order on Windows, plain big-endian words elsewhere). */
inline Bytes fromWords (std::uint32_t l1, std::uint32_t l2, std::uint32_t l3, std::uint32_t l4)
{
    Bytes bytes {};
    const std::uint32_t words[] = { l1, l2, l3, l4 };
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 4; ++i)
            bytes[(size_t) (4 * w + i)] = (std::uint8_t) (words[w] >> (24 - 8 * i));
#if COM_COMPATIBLE
    std::swap (bytes[0], bytes[3]);
    std::swap (bytes[1], bytes[2]);
    std::swap (bytes[4], bytes[5]);
    std::swap (bytes[6], bytes[7]);
#endif
    return bytes;
}

inline Bytes bytesOf (const Steinberg::TUID tuid)
{
    Bytes bytes {};
    std::memcpy (bytes.data(), tuid, 16);
    return bytes;
}

/** The audio processor's class: manufacturer "Vorn", plug-in "TvSt". */
inline Bytes processorClass() { return fromWords (0xABCDEF01, 0x9182FAEB, fourCharCode ("Vorn"), fourCharCode ("TvSt")); }

/** The edit controller's class. */
inline Bytes controllerClass() { return fromWords (0xABCDEF01, 0x1234ABCD, fourCharCode ("Vorn"), fourCharCode ("TvSt")); }
} // namespace vorn::classids
