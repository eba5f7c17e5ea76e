#pragma once

namespace vorn
{

/** The two circuits an instance can run: the 245F phase network, which every new instance runs,
    and the legacy network, which projects saved with the earlier circuit keep running. Which one
    an instance runs is saved with it, as its circuit revision; it is no parameter. */
enum class Circuit
{
    legacyNetwork,
    phaseNetwork245F
};

inline constexpr Circuit allCircuits[] = { Circuit::phaseNetwork245F, Circuit::legacyNetwork };

/** The circuit of a flag that is true for the legacy network, as the processor keeps its request. */
constexpr Circuit legacyNetworkIf (bool legacy) noexcept { return legacy ? Circuit::legacyNetwork : Circuit::phaseNetwork245F; }

/** The number a saved state records for the circuit. The legacy network is revision 1: states
    written before the 245F phase network existed carry no revision and load as revision 1. */
constexpr int revisionOf (Circuit circuit) noexcept { return circuit == Circuit::legacyNetwork ? 1 : 2; }

/** The circuit a saved revision runs: revision 1 the legacy network, every other number the 245F
    phase network (a state of a later revision than this product knows runs the newest circuit). */
constexpr Circuit circuitOfRevision (int revision) noexcept
{
    return revision == revisionOf (Circuit::legacyNetwork) ? Circuit::legacyNetwork : Circuit::phaseNetwork245F;
}

/** The circuit's name where a word must stand for it: on the command line and in what the tools
    write ("legacy", "245F"). */
constexpr const char* nameOf (Circuit circuit) noexcept { return circuit == Circuit::legacyNetwork ? "legacy" : "245F"; }

/** The circuit's name in full, for people ("legacy network", "245F phase network"). */
constexpr const char* fullNameOf (Circuit circuit) noexcept { return circuit == Circuit::legacyNetwork ? "legacy network" : "245F phase network"; }

} // namespace vorn
