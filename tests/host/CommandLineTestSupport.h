#pragma once

// What the host-level tests share: running a command line as a user would, reading and writing
// WAV files, and a fresh folder per test.

#include "host/WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace vorn::host::test
{
struct CommandResult
{
    int exitCode = -1;
    juce::String output;
};

/** Runs a command in a folder (relative paths resolve there), with its output and errors
    together. `environment` is put before the command, as in "NAME='value' ". */
inline CommandResult runCommand (const juce::StringArray& command, const juce::File& workingDirectory, const juce::String& environment = {})
{
    juce::StringArray quoted;
    for (const auto& a : command)
        quoted.add (a.quoted ('\''));
    const auto shell =
        "cd " + workingDirectory.getFullPathName().quoted ('\'') + " && " + environment + "exec " + quoted.joinIntoString (" ") + " 2>&1";

    juce::ChildProcess child;
    CommandResult result;
    if (! child.start (juce::StringArray { "/bin/sh", "-c", shell }))
        return result;
    result.output = child.readAllProcessOutput();
    child.waitForProcessToFinish (120000);
    result.exitCode = (int) child.getExitCode();
    return result;
}

struct Audio
{
    double rate = 0.0;
    unsigned int bits = 0;
    bool isFloat = false;
    juce::AudioBuffer<float> samples;
};

inline Audio readWav (const juce::File& file)
{
    Audio audio;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return audio;
    audio.rate = reader->sampleRate;
    audio.bits = reader->bitsPerSample;
    audio.isFloat = reader->usesFloatingPointData;
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    return audio;
}

inline void writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double rate, int bits)
{
    file.deleteFile();
    auto writer = createWavWriter (file.createOutputStream(), rate, samples.getNumChannels(), bits);
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}

/** A test with a folder of its own, made before and removed after it. */
class TestInFolder : public ::testing::Test
{
protected:
    explicit TestInFolder (const char* folderPrefix) : prefix (folderPrefix) {}

    void SetUp() override
    {
        directory = juce::File::createTempFile (prefix);
        ASSERT_TRUE (directory.createDirectory());
    }

    void TearDown() override { directory.deleteRecursively(); }

    juce::File file (const char* name) const { return directory.getChildFile (name); }

    juce::File directory;

private:
    const char* prefix;
};
} // namespace vorn::host::test
