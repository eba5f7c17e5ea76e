#include "shell/Processor.h"

#include "editor/Editor.h"
#include "state/StateFormat.h"

namespace vorn
{
namespace
{
    /** Each parameter's value as the tree holds it, in the table's order. */
    std::array<std::atomic<float>*, numParameters> valuesOf (juce::AudioProcessorValueTreeState& parameters)
    {
        std::array<std::atomic<float>*, numParameters> values {};
        for (const auto& info : parameterTable)
            values[(size_t) indexOf (info.parameter)] = parameters.getRawParameterValue (info.id);
        return values;
    }
} // namespace

Processor::Processor()
    : juce::AudioProcessor (
        BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true).withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, juce::Identifier (state::treeType), createParameterLayout())
    , parameterValues (valuesOf (parameters))
{
}

const juce::String Processor::getName() const { return "VORN Tevran Stereo"; }

// The phase network rings for a few milliseconds after the input stops.
double Processor::getTailLengthSeconds() const { return 0.05; }

bool Processor::acceptsMidi() const { return false; }
bool Processor::producesMidi() const { return false; }
bool Processor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* Processor::createEditor() { return new Editor (*this, parameters, useLegacyCircuit); }
bool Processor::hasEditor() const { return true; }

int Processor::getNumPrograms() { return 1; }
int Processor::getCurrentProgram() { return 0; }
void Processor::setCurrentProgram (int) {}
const juce::String Processor::getProgramName (int) { return "Default"; }
void Processor::changeProgramName (int, const juce::String&) {}

bool Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    const auto input = layouts.getMainInputChannelSet();
    return input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo();
}

} // namespace vorn

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new vorn::Processor(); }
