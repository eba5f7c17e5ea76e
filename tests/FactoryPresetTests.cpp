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
        { "a parameter set twice", preset ("Twice", "Sets Low twice.", Circuit::phaseNetwork245F, { { Parameter::low, 1.0f }, { Parameter::low, 2.0f } }),
          "factory preset 'Twice' sets low twice" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (presetTableError (c.preset), c.message) << c.what;
}

TEST (FactoryPresets, AnEntryGivesEveryParameterWhatItSetsAndTheRestTheirFactorySettings)
{
    // The table's own entries set no parameter twice, at compile time already (FactoryPresets.h
    // stops the build), and hold every parameter in the table's order.
    for (const auto& preset : factoryPresets)
    {
        EXPECT_EQ (preset.parameterSetTwice, -1) << preset.name;
        for (int i = 0; i < numParameters; ++i)
            EXPECT_EQ (preset.values[i].parameter, parameterTable[i].parameter) << preset.name;
    }

    const auto inOrder = preset ("A", "a", Circuit::phaseNetwork245F, { { Parameter::low, 2.0f }, { Parameter::high, 9.0f } });
    const auto swapped = preset ("A", "a", Circuit::phaseNetwork245F, { { Parameter::high, 9.0f }, { Parameter::low, 2.0f } });
    const auto repeated = preset ("A", "a", Circuit::phaseNetwork245F, { { Parameter::high, 1.0f }, { Parameter::low, 2.0f }, { Parameter::high, 9.0f } });

    for (const auto& info : parameterTable)
    {
        const float expected = info.parameter == Parameter::low ? 2.0f : info.parameter == Parameter::high ? 9.0f : info.defaultValue;
        EXPECT_EQ (inOrder.value (info.parameter), expected) << info.id << ": what an entry names it sets, the rest their factory settings";
        EXPECT_EQ (swapped.value (info.parameter), expected) << info.id << ": the order an entry names them in does not matter";
        EXPECT_EQ (repeated.value (info.parameter), expected) << info.id << ": a parameter named twice takes the last";
    }

    EXPECT_EQ (inOrder.parameterSetTwice, -1);
    EXPECT_EQ (swapped.parameterSetTwice, -1);
    EXPECT_EQ (repeated.parameterSetTwice, indexOf (Parameter::high)) << "a parameter named twice is found";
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
