// tevran-render: VORN Tevran Stereo without a DAW. Loads the VST3 module through JUCE's hosting as
// a DAW does, tells what the host sees, renders audio offline and reports on the result.

#include "Analysis.h"
#include "PhasePlot.h"
#include "Screenshot.h"

#include "host/HostSession.h"
#include "host/WavFiles.h"
#include "shell/ParameterRanges.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

#ifndef VORN_DEFAULT_PLUGIN
 #define VORN_DEFAULT_PLUGIN ""
#endif

namespace vorn::render
{
namespace
{
    // The gain knob's scale in the 245F network: position 3.5825028 is unity gain.
    constexpr double gainPerKnobUnit = 0.2791344667697063;

    enum ExitCode { ok = 0, failure = 1, usageError = 2, nonFiniteAudio = 3 };

    struct Options
    {
        juce::File input, output { juce::File::getCurrentWorkingDirectory().getChildFile ("tevran-render.wav") };
        juce::File plugin { juce::String (VORN_DEFAULT_PLUGIN) };
        std::vector<std::pair<juce::String, float>> settings;
        juce::File loadState, saveState, plot, screenshot;
        bool bypass = false, keepLatency = false, render = true, quiet = false;
        int blockSize = 512, bits = 24;
        double demoRate = 48000.0;
        float scale = 1.0f;
    };

    const char* usage = R"(Usage: tevran-render [options] [INPUT.wav]

Renders INPUT.wav (mono or stereo) through VORN Tevran Stereo into a stereo WAV file.
Without an input it renders a built-in demo: a drum-like pulse pattern and a tone sweep.

  -o, --output FILE.wav   the rendered file (default: tevran-render.wav)
  --plugin PATH           the VST3 module or LV2 bundle to load (default: the VST3 module
                          this build produced)
  --set ID=VALUE          set a parameter in its own units; repeat for more, e.g.
                          --set low=3 --set headroom=off  (IDs: width range gain separation
                          low high mono headroom; switches take on/off)
  --load-state FILE       restore a saved state first (the legacy circuit runs from a state
                          of circuit revision 1)
  --save-state FILE       save the state after the settings are applied
  --bypass                render with the host's bypass on
  --keep-latency          keep the plug-in's latency at the start of the output
  --block-size N          host block size in samples (default 512)
  --bits 16|24|32         output sample format, 32 being float (default 24)
  --demo-rate HZ          sample rate of the demo signal (default 48000)
  --plot FILE.png         draw the magnitude of left and right and their phase difference,
                          measured from the module's own impulse response
  --screenshot FILE.png   save a picture of the plug-in's own window (needs a display)
  --scale F               with --screenshot: the content scale the host asks of the window,
                          as on a high-density screen, from 1 to 4 (default 1)
  --no-render             load, apply settings, report, plot or save, but render no audio
  -q, --quiet             no progress output
  -h, --help              this text

Exit codes: 0 done; 1 failed; 2 wrong usage; 3 rendered, but the input or the output holds
samples that are not numbers (NaN or infinite), as the report says.
)";

    struct UsageError
    {
        juce::String message;
    };

    float parseSetting (const juce::String& id, const juce::String& text)
    {
        const auto* range = findParameterRange (id);
        if (range == nullptr)
        {
            juce::StringArray ids;
            for (const auto& r : parameterRanges)
                ids.add (r.id);
            throw UsageError { "unknown parameter '" + id + "' (known: " + ids.joinIntoString (", ") + ")" };
        }

        const auto lower = text.trim().toLowerCase();
        if (range->isSwitch)
        {
            if (lower == "on" || lower == "true" || lower == "1" || lower == "yes")
                return 1.0f;
            if (lower == "off" || lower == "false" || lower == "0" || lower == "no")
                return 0.0f;
            throw UsageError { "'" + id + "' is a switch: use on or off, not '" + text + "'" };
        }

        const auto* start = lower.toRawUTF8();
        char* end = nullptr;
        const double value = std::strtod (start, &end);
        if (lower.isEmpty() || end == start || *end != 0 || ! std::isfinite (value))
            throw UsageError { "'" + text + "' is not a number (for " + id + ")" };

        if (value < range->start || value > range->end)
            throw UsageError { id + "=" + text + " is out of range: " + juce::String (range->start) + " to " + juce::String (range->end) };

        return (float) value;
    }

    Options parseArguments (const juce::StringArray& args)
    {
        Options options;

        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            auto next = [&]() -> juce::String
            {
                if (i + 1 >= args.size())
                    throw UsageError { arg + " needs a value" };
                return args[++i];
            };
            auto nextFile = [&] { return juce::File::getCurrentWorkingDirectory().getChildFile (next()); };
            auto nextInt = [&] (int low, int high)
            {
                const auto text = next();
                if (! text.containsOnly ("0123456789") || text.isEmpty() || text.getIntValue() < low || text.getIntValue() > high)
                    throw UsageError { arg + " takes a whole number from " + juce::String (low) + " to " + juce::String (high) };
                return text.getIntValue();
            };

            if (arg == "-h" || arg == "--help")
                throw UsageError {};
            else if (arg == "-o" || arg == "--output")
                options.output = nextFile();
            else if (arg == "--plugin")
                options.plugin = nextFile();
            else if (arg == "--set")
            {
                const auto setting = next();
                if (! setting.contains ("="))
                    throw UsageError { "--set takes ID=VALUE, not '" + setting + "'" };
                const auto id = setting.upToFirstOccurrenceOf ("=", false, false).trim();
                options.settings.emplace_back (id, parseSetting (id, setting.fromFirstOccurrenceOf ("=", false, false)));
            }
            else if (arg == "--load-state")
                options.loadState = nextFile();
            else if (arg == "--save-state")
                options.saveState = nextFile();
            else if (arg == "--bypass")
                options.bypass = true;
            else if (arg == "--keep-latency")
                options.keepLatency = true;
            else if (arg == "--block-size")
                options.blockSize = nextInt (1, 65536);
            else if (arg == "--bits")
            {
                options.bits = nextInt (16, 32);
                if (options.bits != 16 && options.bits != 24 && options.bits != 32)
                    throw UsageError { "--bits takes 16, 24 or 32" };
            }
            else if (arg == "--demo-rate")
                options.demoRate = (double) nextInt (8000, 384000);
            else if (arg == "--plot")
                options.plot = nextFile();
            else if (arg == "--screenshot")
                options.screenshot = nextFile();
            else if (arg == "--scale")
            {
                const auto text = next();
                const auto* start = text.toRawUTF8();
                char* end = nullptr;
                const double scale = std::strtod (start, &end);
                if (text.isEmpty() || end == start || *end != 0 || ! (scale >= 1.0 && scale <= 4.0))
                    throw UsageError { "--scale takes a number from 1 to 4, not '" + text + "'" };
                options.scale = (float) scale;
            }
            else if (arg == "--no-render")
                options.render = false;
            else if (arg == "-q" || arg == "--quiet")
                options.quiet = true;
            else if (arg.startsWith ("-"))
                throw UsageError { "unknown option " + arg };
            else if (options.input == juce::File())
                options.input = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
            else
                throw UsageError { "only one input file, please (got '" + arg + "' too)" };
        }

        if (options.plugin == juce::File())
            throw UsageError { "no VST3 module given (--plugin PATH)" };

        if (! juce::approximatelyEqual (options.scale, 1.0f) && options.screenshot == juce::File())
            throw UsageError { "--scale goes with --screenshot" };

        return options;
    }

    struct Failure
    {
        juce::String message;
    };

    /** Writes a file next to its destination first and moves it into place only when complete, so
        that a failed run leaves no half-written file behind. */
    template <typename Writer>
    void writeAtomically (const juce::File& destination, Writer&& write)
    {
        const auto temporary = destination.getSiblingFile ("." + destination.getFileName() + ".partial");
        temporary.deleteFile();

        bool written = false;
        {
            auto stream = temporary.createOutputStream();
            if (stream == nullptr)
                throw Failure { "cannot write " + destination.getFullPathName() };
            written = write (std::move (stream));
        }

        if (! written || ! temporary.moveFileTo (destination))
        {
            temporary.deleteFile();
            throw Failure { "cannot write " + destination.getFullPathName() };
        }
    }

    /** A few seconds of a mono test signal: a drum-like pattern of pulses over a tone sweep,
        peaking around -8 dBFS, so that the stereo image stays clear of the headroom limiter. */
    juce::AudioBuffer<float> demoSignal (double rate)
    {
        const int length = (int) (6.0 * rate);
        juce::AudioBuffer<float> signal (1, length);
        auto* out = signal.getWritePointer (0);
        juce::Random random (245);

        const double pi = juce::MathConstants<double>::pi;
        double sweepPhase = 0.0;
        double kickPhase = 0.0;

        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate;

            // A logarithmic sweep from 40 Hz to 12 kHz over the whole signal.
            const double sweepHz = 40.0 * std::pow (12000.0 / 40.0, t / 6.0);
            sweepPhase += 2.0 * pi * sweepHz / rate;
            double sample = 0.06 * std::sin (sweepPhase);

            // Eighth notes at 120 beats per minute: a kick on the beats, a snare-like noise burst
            // between them, each decaying quickly.
            const double beat = std::fmod (t, 0.5);
            const double eighth = std::fmod (t, 0.25);
            const double kickHz = 50.0 + 90.0 * std::exp (-beat * 40.0);
            kickPhase += 2.0 * pi * kickHz / rate;
            sample += 0.25 * std::exp (-beat * 12.0) * std::sin (kickPhase);
            if (beat >= 0.25)
                sample += 0.1 * std::exp (-eighth * 30.0) * (random.nextDouble() * 2.0 - 1.0);

            out[i] = (float) sample;
        }

        return signal;
    }

    juce::AudioBuffer<float> readInput (const juce::File& file, double& rate)
    {
        if (! file.existsAsFile())
            throw Failure { "no such input file: " + file.getFullPathName() };

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
            throw Failure { "cannot read " + file.getFullPathName() + " as audio (WAV or AIFF expected)" };
        if (reader->numChannels < 1 || reader->numChannels > 2)
            throw Failure { file.getFileName() + " has " + juce::String (reader->numChannels) + " channels; mono or stereo expected" };
        if (reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max() / 2)
            throw Failure { file.getFileName() + " is too long" };

        rate = reader->sampleRate;
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        if (! reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true))
            throw Failure { "cannot read the samples of " + file.getFullPathName() };
        return audio;
    }

    juce::String parameterText (juce::AudioProcessorParameter& parameter)
    {
        auto text = parameter.getCurrentValueAsText();
        if (parameter.getLabel().isNotEmpty())
            text << " " << parameter.getLabel();
        return text;
    }

    /** The plug-in's own stored XML, read from its component state. */
    std::unique_ptr<juce::XmlElement> pluginXml (host::HostSession& session)
    {
        const auto block = host::withoutWrapperTrailer (session.componentState());
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    bool runsLegacyCircuit (host::HostSession& session)
    {
        auto xml = pluginXml (session);
        return xml != nullptr && xml->getIntAttribute ("circuitRevision", 1) == 1;
    }

    double ownUnitValue (host::HostSession& session, const char* id)
    {
        auto* parameter = session.parameter (id);
        const auto* range = findParameterRange (id);
        return parameter != nullptr && range != nullptr ? range->normalisableRange().convertFrom0to1 (parameter->getValue()) : 0.0;
    }

    void printHostView (host::HostSession& session, std::ostream& out)
    {
        auto& plugin = session.plugin();
        const auto& description = session.description();
        out << "Plug-in:   " << description.name << "\n"
            << "Vendor:    " << description.manufacturerName << "\n"
            << "Version:   " << description.version << "\n"
            << "Category:  " << description.category << "\n"
            << "Module:    " << description.fileOrIdentifier << "\n"
            << "Latency:   " << session.latencySamples() << " samples\n"
            << "Circuit:   " << (runsLegacyCircuit (session) ? "legacy network" : "245F phase network") << "\n"
            << "Parameters:\n";

        for (auto* parameter : plugin.getParameters())
            out << "  " << juce::String (parameter->getName (64)).paddedRight (' ', 18) << parameterText (*parameter) << "\n";
    }

    juce::String settingsLine (host::HostSession& session, bool legacy)
    {
        juce::StringArray parts;
        const char* ids[] = { "width", "range", "gain", "separation", "low", "high", "mono", "headroom" };
        for (auto* id : ids)
        {
            const bool legacyKnob = juce::String (id) == "width" || juce::String (id) == "range";
            const bool phaseNetworkOnly = ! legacyKnob && juce::String (id) != "mono";
            if ((legacy && phaseNetworkOnly) || (! legacy && legacyKnob))
                continue;
            if (auto* parameter = session.parameter (id))
                parts.add (parameter->getName (64) + " " + parameterText (*parameter));
        }
        return parts.joinIntoString ("  |  ");
    }

    void drawPlot (const Options& options, const juce::MemoryBlock& state, double rate)
    {
        // A second instance with the same state, so that the render's own history plays no part.
        juce::String error;
        auto session = host::HostSession::load (options.plugin, error);
        if (session == nullptr)
            throw Failure { error };

        session->setComponentState (state);
        session->setBypassed (false);
        session->setInputChannels (2);
        session->prepare (rate, options.blockSize);

        // Let every ramp settle, then an impulse small enough to stay clear of the headroom limiter.
        const int settle = (int) (0.2 * rate);
        const int length = juce::nextPowerOfTwo ((int) (0.5 * rate));
        const int latency = session->latencySamples();
        constexpr float amplitude = 0.05f;

        juce::AudioBuffer<float> input (2, settle + length + latency);
        input.clear();
        input.setSample (0, settle, amplitude);
        input.setSample (1, settle, amplitude);
        const auto output = session->process (input);

        std::vector<float> left (output.getReadPointer (0) + settle, output.getReadPointer (0) + settle + length + latency);
        std::vector<float> right (output.getReadPointer (1) + settle, output.getReadPointer (1) + settle + length + latency);
        const auto response = measureResponse (left, right, rate, amplitude);

        const bool legacy = runsLegacyCircuit (*session);
        const auto title = session->description().name + "  -  " + (legacy ? "legacy network" : "245F phase network") + ", "
                         + juce::String (rate / 1000.0, 1) + " kHz";
        const auto image = drawPhasePlot (response, title, settingsLine (*session, legacy));

        writeAtomically (options.plot, [&image] (std::unique_ptr<juce::FileOutputStream> stream)
                         { return juce::PNGImageFormat().writeImageToStream (image, *stream); });
    }

    int run (const juce::StringArray& args)
    {
        Options options;
        try
        {
            options = parseArguments (args);
        }
        catch (const UsageError& e)
        {
            if (e.message.isEmpty())
            {
                std::cout << usage;
                return ok;
            }
            std::cerr << "tevran-render: " << e.message << "\n\n" << usage;
            return usageError;
        }

        if (options.screenshot != juce::File())
            prepareDisplayForScreenshots();

        try
        {
            bool renderHeldNonFinite = false;
            double rate = options.demoRate;
            juce::AudioBuffer<float> input;
            if (options.render)
                input = options.input == juce::File() ? demoSignal (rate) : readInput (options.input, rate);

            juce::String error;
            auto session = host::HostSession::load (options.plugin, error);
            if (session == nullptr)
                throw Failure { error };

            if (options.loadState != juce::File())
            {
                juce::MemoryBlock state;
                if (! options.loadState.loadFileAsData (state) || state.isEmpty())
                    throw Failure { "cannot read the state file " + options.loadState.getFullPathName() };
                session->setComponentState (state);
            }

            for (const auto& [id, value] : options.settings)
            {
                const auto* range = findParameterRange (id);
                if (! session->setNormalisedParameter (id, range->normalisableRange().convertTo0to1 (value)))
                    throw Failure { "the plug-in has no parameter '" + id + "'" };
            }

            session->setBypassed (options.bypass);

            const int inputChannels = options.render ? input.getNumChannels() : 2;
            if (! session->setInputChannels (inputChannels))
                throw Failure { "the plug-in refuses a " + juce::String (inputChannels == 1 ? "mono" : "stereo") + " input" };

            session->prepare (rate, options.blockSize);
            printHostView (*session, std::cout);

            const auto state = session->componentState();

            if (options.saveState != juce::File())
                writeAtomically (options.saveState, [&state] (std::unique_ptr<juce::FileOutputStream> stream)
                                 { return stream->write (state.getData(), state.getSize()); });

            if (options.render)
            {
                const int latency = session->latencySamples();
                const int length = input.getNumSamples();

                // Feed the latency's worth of silence after the input, so that the whole input
                // comes out, then cut the latency off the front unless asked to keep it.
                juce::AudioBuffer<float> padded (input.getNumChannels(), length + latency);
                padded.clear();
                for (int c = 0; c < input.getNumChannels(); ++c)
                    padded.copyFrom (c, 0, input, c, 0, length);

                int lastShown = -1;
                const bool showProgress = ! options.quiet && length > (int) (10.0 * rate);
                const auto rendered = session->process (padded, [&] (double progress)
                {
                    const int percent = (int) (progress * 100.0);
                    if (showProgress && percent / 10 != lastShown)
                    {
                        lastShown = percent / 10;
                        std::cerr << "rendering: " << percent << " %\n";
                    }
                });

                const int skip = options.keepLatency ? 0 : latency;
                const int outLength = options.keepLatency ? length + latency : length;
                juce::AudioBuffer<float> output (2, outLength);
                for (int c = 0; c < 2; ++c)
                    output.copyFrom (c, 0, rendered, c, skip, outLength);

                writeAtomically (options.output, [&] (std::unique_ptr<juce::FileOutputStream> stream)
                {
                    auto writer = host::createWavWriter (std::move (stream), rate, 2, options.bits);
                    return writer != nullptr && writer->writeFromAudioSampleBuffer (output, 0, output.getNumSamples());
                });

                // The mono sum should give back the input's mid: gained in the 245F network, as it
                // is in the legacy network and in bypass.
                const bool gained = ! options.bypass && ! runsLegacyCircuit (*session);
                const double gain = gained ? ownUnitValue (*session, "gain") * gainPerKnobUnit : 1.0;
                std::vector<float> reference ((size_t) outLength, 0.0f);
                for (int i = 0; i < length; ++i)
                {
                    const double mid = input.getNumChannels() == 1 ? input.getSample (0, i)
                                                                    : 0.5 * ((double) input.getSample (0, i) + input.getSample (1, i));
                    reference[(size_t) (i + (options.keepLatency ? latency : 0))] = (float) (mid * gain);
                }

                const auto report = analyse (output, reference);
                std::cout << "\nRendered " << (options.input == juce::File() ? juce::String ("the demo signal") : options.input.getFileName())
                          << " (" << juce::String (length / rate, 2) << " s at " << rate << " Hz"
                          << (options.bypass ? ", bypassed" : "") << ") to " << options.output.getFullPathName() << "\n";
                const char* names[] = { "Left ", "Right" };
                for (int c = 0; c < 2; ++c)
                    std::cout << "  " << names[c] << "  peak " << juce::String (decibels (report.peak[c]), 1) << " dBFS, RMS "
                              << juce::String (decibels (report.rms[c]), 1) << " dBFS\n";
                std::cout << "  Correlation of left and right: " << juce::String (report.correlation, 3) << "\n"
                          << "  Mono sum (L + R) / 2 against the input's " << (gained ? "gained mid" : "mid") << ": largest difference "
                          << juce::String (decibels (report.monoDeviation), 1) << " dBFS ("
                          << juce::String (decibels (report.monoDeviation) - decibels (report.referenceMidRms), 1) << " dB below the mid's RMS)\n";

                // Samples that are not numbers are counted apart: left out of the figures above,
                // and said here with where the first one is.
                auto describe = [rate] (const NonFiniteSamples& found, int numChannels)
                {
                    if (found.count == 0)
                        return juce::String ("none");
                    const juce::String channel = numChannels == 1 ? "mono" : (found.firstChannel == 0 ? "left" : "right");
                    return juce::String (found.count) + ", the first at sample " + juce::String (found.firstSample) + " ("
                         + juce::String (found.firstSample / rate, 3) + " s, " + channel + ")";
                };
                const auto inputNonFinite = findNonFinite (input);
                const auto outputNonFinite = findNonFinite (output);
                std::cout << "  Samples that are not numbers (NaN or infinite): input " << describe (inputNonFinite, input.getNumChannels())
                          << "; output " << describe (outputNonFinite, 2) << "\n";
                renderHeldNonFinite = inputNonFinite.count > 0 || outputNonFinite.count > 0;
            }

            if (options.plot != juce::File())
            {
                drawPlot (options, state, rate);
                std::cout << "Phase plot: " << options.plot.getFullPathName() << "\n";
            }

            if (options.screenshot != juce::File())
            {
                const auto image = screenshotOfEditor (session->plugin(), options.scale, error);
                if (! image.isValid())
                    throw Failure { error };
                writeAtomically (options.screenshot, [&image] (std::unique_ptr<juce::FileOutputStream> stream)
                                 { return juce::PNGImageFormat().writeImageToStream (image, *stream); });
                std::cout << "Window: " << options.screenshot.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight()
                          << " pixels at content scale " << juce::String (options.scale) << ")\n";
            }

            if (renderHeldNonFinite)
            {
                std::cerr << "tevran-render: the input or the output holds samples that are not numbers (see the report)\n";
                return nonFiniteAudio;
            }

            return ok;
        }
        catch (const Failure& e)
        {
            std::cerr << "tevran-render: " << e.message << "\n";
            return failure;
        }
    }
} // namespace
} // namespace vorn::render

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));
    return vorn::render::run (args);
}
