// The table of factory presets: what the preset writer refuses (and so stops the build with), and
// the file names it gives. The presets the build made are checked through the built module in
// tests/host/PresetTests.cpp.

#include "parameters/FactoryPresets.h"

#include <gtest/gtest.h>

#include <set>

namespace vorn
{

TEST (FactoryPresets, EveryEntryCanBeMade)
{
    EXPECT_GE (std::size (factoryPresets), 8u);
    EXPECT_LE (std::size (factoryPresets), 12u);

    std::set<std::string> names;
    int legacy = 0;
    for (const auto& preset : factoryPresets)
    {
        EXPECT_EQ (presetTableError (preset), "") << preset.name;
        EXPECT_TRUE (names.insert (presetFileName (preset.name)).second) << "two presets share the file name of " << preset.name;
        legacy += preset.circuit == Circuit::legacyNetwork ? 1 : 0;
    }
    EXPECT_GE (legacy, 2);
    EXPECT_LE (legacy, 3);
}

TEST (FactoryPresets, AnEntryThatCannotBeMadeIsNamed)
{
    const auto good = factoryPresets[0];
    struct Case
    {
        const char* what;
        FactoryPreset preset;
        const char* message;
    };

    auto with = [&good] (auto change)
    {
        auto preset = good;
        change (preset);
        return preset;
    };
    auto setting = [] (Parameter parameter, float value)
    { return [parameter, value] (FactoryPreset& p) { p.values[indexOf (parameter)].value = value; }; };

    const Case cases[] = {
        { "a knob above its end", with (setting (Parameter::low, 10.5f)),
          "factory preset 'Subtle Width': low = 10.500000 is outside 0.000000 to 10.000000" },
        { "a knob below its start", with (setting (Parameter::range, 299.0f)),
          "factory preset 'Subtle Width': range = 299.000000 is outside 300.000000 to 1400.000000" },
        { "a switch half on", with (setting (Parameter::headroom, 0.5f)),
          "factory preset 'Subtle Width': headroom = 0.500000 is outside 0 (off) or 1 (on)" },
        { "no description", with ([] (FactoryPreset& p) { p.description = ""; }), "factory preset 'Subtle Width' has no description" },
        { "no name", with ([] (FactoryPreset& p) { p.name = ""; }), "a factory preset has no name" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (presetTableError (c.preset), c.message) << c.what;
}

TEST (FactoryPresets, AnEntryNamesEveryParameterOnceInTheTablesOrder)
{
    // The table's own entries pass, at compile time already (FactoryPresets.h stops the build).
    for (const auto& preset : factoryPresets)
        EXPECT_TRUE (namesEveryParameterInOrder (preset)) << preset.name;

    auto swapped = factoryPresets[0];
    std::swap (swapped.values[2], swapped.values[3]);
    auto repeated = factoryPresets[0];
    repeated.values[7] = repeated.values[6];
    auto dropped = factoryPresets[0];
    dropped.values[7] = {}; // what an entry with one value too few leaves at its end

    EXPECT_FALSE (namesEveryParameterInOrder (swapped)) << "two parameters in each other's places";
    EXPECT_FALSE (namesEveryParameterInOrder (repeated)) << "a parameter named twice";
    EXPECT_FALSE (namesEveryParameterInOrder (dropped)) << "a parameter left out";
}

TEST (FactoryPresets, FileNamesReplaceWhatFileSystemsForbid)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Wide Pads", "Wide Pads" },
        { "Clean, No Headroom", "Clean, No Headroom" },
        { "Drums / Percussion", "Drums _ Percussion" },
        { "A:B*C?D\"E<F>G|H\\I", "A_B_C_D_E_F_G_H_I" },
        { "Tab\there", "Tab_here" },
    };
    for (const auto& [name, fileName] : cases)
        EXPECT_EQ (presetFileName (name), fileName) << name;
}

} // namespace vorn
