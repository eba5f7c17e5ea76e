#pragma once

namespace vorn
{

/** Exact equality of two numbers, for the places where exactness is meant: a ramp that lands
    exactly on its target, a knob value that has not moved, a table of exact results. Saying so
    here keeps every other comparison of floating-point numbers under the compiler's watch. */
template <typename Type>
constexpr bool exactlyEqual (Type a, Type b) noexcept
{
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfloat-equal"
#endif
    return a == b;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
}

} // namespace vorn
