// tevran-render: VORN Tevran Stereo without a DAW. Loads the VST3 module through JUCE's hosting as
// a DAW does, tells what the host sees, renders audio offline and reports on the result.

#include "Analysis.h"
#include "PhasePlot.h"
#include "Screenshot.h"

#include "host/HostSession.h"
#include "host/WavFiles.h"
#include "parameters/ParameterTable.h"
#include "state/StateFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>

#ifndef VORN_DEFAULT_PLUGIN
// A build may pass its own path in this macro; the fallback lets the file compile when it does
// not.
#define VORN_DEFAULT_PLUGIN ""
#endif

namespace vorn::render
{
namespace
{
    // The process exit codes, which the help text repeats for users. The enum is unscoped so that
    // its values convert to the plain int that ConsoleApplication::fail() takes. A change here has
    // to be made in the help text as well.
    enum ExitCode
    {
        ok = 0,
        failure = 1,
        usageError = 2,
        nonFiniteAudio = 3
    };

    // The command line after parsing. A juce::File left at its default, or an empty preset name,
    // means that the option was not given, and run() tests for exactly that. The numbers have been
    // range-checked by the time parseArguments() returns them.
    struct Options
    {
        // A default input stands for the built-in demo signal. The default output lies in the
        // directory the tool is started from.
        juce::File input, output { juce::File::getCurrentWorkingDirectory().getChildFile ("tevran-render.wav") };
        // Starts from the path the build supplies; --plugin replaces it.
        juce::File plugin { juce::String (VORN_DEFAULT_PLUGIN) };
        // Parameter IDs with values in the parameter's own units, in command-line order. run()
        // applies them in that order, so with --set low=3 --set low=5 the 5 is what remains.
        std::vector<std::pair<juce::String, float>> settings;
        juce::File loadState, saveState, plot, screenshot, describe;
        juce::String preset;
        bool bypass = false, keepLatency = false, render = true, quiet = false;
        int blockSize = 512, bits = 24;
        double demoRate = 48000.0;
        float scale = 1.0f;
    };

    /** The help text: the options, with the parameters' IDs from the plug-in's table. */
    juce::String usage()
    {
        // The IDs come from the table, so a parameter added there shows up in the help without an
        // edit here.
        juce::StringArray ids;
        for (const auto& info : parameterTable)
            ids.add (info.id);

        return juce::String (R"(Usage: tevran-render [options] [INPUT.wav]

Renders INPUT.wav (mono or stereo) through VORN Tevran Stereo into a stereo WAV file.
Without an input it renders a built-in demo: a drum-like pulse pattern and a tone sweep.

  -o, --output FILE.wav   the rendered file (default: tevran-render.wav)
  --plugin PATH           the VST3 module or LV2 bundle to load (default: the VST3 module
                          this build produced)
  --set ID=VALUE          set a parameter in its own units; repeat for more, e.g.
                          --set low=3 --set headroom=off  (switches take on/off)
                          IDs: )")
               + ids.joinIntoString (" ") + R"(
  --load-state FILE       restore a saved state first (the legacy circuit runs from a state
                          of circuit revision )"
               + juce::String (revisionOf (Circuit::legacyNetwork)) + R"()
  --preset PRESET         load a preset first, as a host does: a .vstpreset file, or with an
                          LV2 bundle the name of one of its presets (--set still applies after)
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
  --describe FILE.json    write what the host sees as JSON: name, vendor, version, latency,
                          circuit, and each parameter's name, unit, range, default and value
                          as the plug-in gives them as text, with the circuit it acts on and
                          its place on the panel
  --no-render             load, apply settings, report, plot or save, but render no audio
  -q, --quiet             no progress output
  -h, --help              this text

Exit codes: 0 done; 1 failed; 2 wrong usage; 3 rendered, but the input or the output holds
samples that are not numbers (NaN or infinite), as the report says.
)";
    }

    /** Ends the program with a usage error: the message, then the usage text (exit code 2). */
    [[noreturn]] void failUsage (const juce::String& message)
    {
        // JUCE ends the message with a line break of its own.
        juce::ConsoleApplication::fail ("tevran-render: " + message + "\n\n" + usage().trimCharactersAtEnd ("\n"), usageError);
        // fail() leaves by throwing, but its declaration does not tell the compiler so; the abort
        // keeps the [[noreturn]] promise on this path.
        std::abort(); // not reached: fail() throws
    }

    /** Ends the program with a failure: the message (exit code 1). */
    [[noreturn]] void failWith (const juce::String& message)
    {
        juce::ConsoleApplication::fail ("tevran-render: " + message, failure);
        std::abort(); // not reached: fail() throws
    }

    // Turns the text after ID= into a value in the parameter's own units, or ends the program with
    // a usage error. Switches give 1 or 0. The conversion to the host's 0 to 1 range happens
    // later, in run(), which relies on the ID having been found here.
    float parseSetting (const juce::String& id, const juce::String& text)
    {
        const auto* info = findParameter (id);
        if (info == nullptr)
        {
            juce::StringArray ids;
            for (const auto& known : parameterTable)
                ids.add (known.id);
            failUsage ("unknown parameter '" + id + "' (known: " + ids.joinIntoString (", ") + ")");
        }

        // Trimmed and lowercased, so " On " counts as on. The string must outlive the number
        // parsing below, because start and end point into its buffer.
        const auto lower = text.trim().toLowerCase();
        if (info->isSwitch)
        {
            if (lower == "on" || lower == "true" || lower == "1" || lower == "yes")
                return 1.0f;
            if (lower == "off" || lower == "false" || lower == "0" || lower == "no")
                return 0.0f;
            failUsage ("'" + id + "' is a switch: use on or off, not '" + text + "'");
        }

        // strtod stops at the first character it cannot use, and the end pointer shows where. For
        // "1.5db" it stops at the d, so *end is not 0 and the text is refused; for "abc" it does
        // not move at all and end equals start. The isfinite test is needed because strtod also
        // accepts "inf" and "nan".
        const auto* start = lower.toRawUTF8();
        char* end = nullptr;
        const double value = std::strtod (start, &end);
        if (lower.isEmpty() || end == start || *end != 0 || ! std::isfinite (value))
            failUsage ("'" + text + "' is not a number (for " + id + ")");

        // Both ends of the range are allowed. The check is made here, in own units, so that the
        // message can quote the limits the user knows.
        if (value < info->start || value > info->end)
            failUsage (id + "=" + text + " is out of range: " + juce::String (info->start) + " to " + juce::String (info->end));

        return (float) value;
    }

    /** Reads the command line in order, option by option, as JUCE's argument list holds it. An
        option's value is the argument after it, or follows an '=' (--output=FILE). Gives nothing
        when the arguments ask for the help text. */
    std::optional<Options> parseArguments (const juce::ArgumentList& args)
    {
        Options options;
        const auto& list = args.arguments;

        // The index also moves inside next(), which steps over an option's value, so the loop goes
        // on with the argument after that value.
        for (int i = 0; i < list.size(); ++i)
        {
            const auto& arg = list.getReference (i);
            // For --output=a.wav the name is "--output". A short option keeps its whole text, so
            // the '=' form works for long options and not for short ones.
            const auto name = arg.isLongOption() ? arg.text.upToFirstOccurrenceOf ("=", false, false) : arg.text;
            const bool hasInlineValue = arg.isLongOption() && arg.text.containsChar ('=');
            auto is = [&] (const char* shortName, const char* longName)
            { return (shortName != nullptr && arg.text == shortName) || name == longName; };
            // Fetches the current option's value: the part after the first '=' if there is one,
            // else the following argument, which it consumes. Each call may advance the loop, so a
            // branch must call it once and keep the result. The following argument is taken
            // whatever it looks like, so a value may begin with a dash.
            auto next = [&]() -> juce::String
            {
                if (hasInlineValue)
                    return arg.getLongOptionValue();
                if (i + 1 >= list.size())
                    failUsage (name + " needs a value");
                return list.getReference (++i).text;
            };
            // Relative paths are resolved against the current directory; getChildFile() gives an
            // absolute path back unchanged.
            auto nextFile = [&] { return juce::File::getCurrentWorkingDirectory().getChildFile (next()); };
            auto nextInt = [&] (int low, int high)
            {
                const auto text = next();
                // The digits-only test comes first because getIntValue() is lenient: it would read
                // "12abc" as 12. It also turns away signs and decimal points, so "-5" and "1.5"
                // are refused. Both limits are allowed values.
                if (! text.containsOnly ("0123456789") || text.isEmpty() || text.getIntValue() < low || text.getIntValue() > high)
                    failUsage (name + " takes a whole number from " + juce::String (low) + " to " + juce::String (high));
                return text.getIntValue();
            };
            // Matches an option that takes no value. It is used in place of is() so that
            // --bypass=off is a usage error and is not quietly read as --bypass.
            auto flag = [&] (const char* shortName, const char* longName)
            {
                if (! is (shortName, longName))
                    return false;
                if (hasInlineValue)
                    failUsage (name + " takes no value");
                return true;
            };

            // Help ends the parsing at once: arguments after it are not looked at, and the checks
            // after the loop are skipped, so it works without a module to load. A mistake in an
            // argument before it is still reported first.
            if (flag ("-h", "--help"))
                return std::nullopt;
            else if (is ("-o", "--output"))
                options.output = nextFile();
            else if (is (nullptr, "--plugin"))
                options.plugin = nextFile();
            else if (is (nullptr, "--set"))
            {
                const auto setting = next();
                if (! setting.contains ("="))
                    failUsage ("--set takes ID=VALUE, not '" + setting + "'");
                // The split is at the first '=', after next() has removed the option's own one:
                // --set=low=3 gives "low=3" here, then the ID "low" and the text "3".
                const auto id = setting.upToFirstOccurrenceOf ("=", false, false).trim();
                options.settings.emplace_back (id, parseSetting (id, setting.fromFirstOccurrenceOf ("=", false, false)));
            }
            else if (is (nullptr, "--load-state"))
                options.loadState = nextFile();
            else if (is (nullptr, "--preset"))
                options.preset = next();
            else if (is (nullptr, "--save-state"))
                options.saveState = nextFile();
            else if (flag (nullptr, "--bypass"))
                options.bypass = true;
            else if (flag (nullptr, "--keep-latency"))
                options.keepLatency = true;
            else if (is (nullptr, "--block-size"))
                options.blockSize = nextInt (1, 65536);
            else if (is (nullptr, "--bits"))
            {
                // The range check refuses what lies outside 16 to 32; the line after it removes
                // the values between, such as 20.
                options.bits = nextInt (16, 32);
                if (options.bits != 16 && options.bits != 24 && options.bits != 32)
                    failUsage ("--bits takes 16, 24 or 32");
            }
            else if (is (nullptr, "--demo-rate"))
                options.demoRate = (double) nextInt (8000, 384000);
            else if (is (nullptr, "--plot"))
                options.plot = nextFile();
            else if (is (nullptr, "--screenshot"))
                options.screenshot = nextFile();
            else if (is (nullptr, "--describe"))
                options.describe = nextFile();
            else if (is (nullptr, "--scale"))
            {
                const auto text = next();
                const auto* start = text.toRawUTF8();
                char* end = nullptr;
                const double scale = std::strtod (start, &end);
                // The range test is written as a negated "inside" so that NaN, for which both
                // comparisons are false, is refused too.
                if (text.isEmpty() || end == start || *end != 0 || ! (scale >= 1.0 && scale <= 4.0))
                    failUsage ("--scale takes a number from 1 to 4, not '" + text + "'");
                options.scale = (float) scale;
            }
            else if (flag (nullptr, "--no-render"))
                options.render = false;
            else if (flag ("-q", "--quiet"))
                options.quiet = true;
            else if (arg.isOption())
                failUsage ("unknown option " + arg.text);
            else if (options.input == juce::File())
                options.input = arg.resolveAsFile();
            else
                failUsage ("only one input file, please (got '" + arg.text + "' too)");
        }

        // Checked after the loop, since --plugin may stand anywhere on the command line.
        if (options.plugin == juce::File())
            failUsage ("no VST3 module given (--plugin PATH)");

        // An explicit --scale 1 equals the default and cannot be told from it, so it passes
        // without --screenshot.
        if (! juce::approximatelyEqual (options.scale, 1.0f) && options.screenshot == juce::File())
            failUsage ("--scale goes with --screenshot");

        return options;
    }

    /** Writes a file next to its destination first and moves it into place only when complete, so
        that a failed run leaves no half-written file behind. */
    template <typename Writer>
    void writeAtomically (const juce::File& destination, Writer&& write)
    {
        // The temporary file is a sibling of the destination, so the final move stays within one
        // directory. For out.wav it is ".out.wav.partial".
        const auto temporary = destination.getSiblingFile ("." + destination.getFileName() + ".partial");
        // JUCE's file output stream appends to an existing file, so a remainder of an interrupted
        // run would end up in front of the new data.
        temporary.deleteFile();

        // The inner block and the move hand the stream to the writer, which destroys it when done.
        // The file must be closed before it is moved, as some systems refuse to move an open file.
        // The writer returns whether the data was written.
        bool written = false;
        {
            auto stream = temporary.createOutputStream();
            if (stream == nullptr)
                failWith ("cannot write " + destination.getFullPathName());
            written = write (std::move (stream));
        }

        // moveFileTo() replaces an existing destination, so the earlier file stays untouched until
        // the new one has been written. On failure the temporary file is removed before failWith()
        // throws.
        if (! written || ! temporary.moveFileTo (destination))
        {
            temporary.deleteFile();
            failWith ("cannot write " + destination.getFullPathName());
        }
    }

    /** A few seconds of a mono test signal: a drum-like pattern of pulses over a tone sweep,
        peaking around -8 dBFS, so that the stereo image stays clear of the headroom limiter. */
    juce::AudioBuffer<float> demoSignal (double rate)
    {
        // Six seconds: 288000 samples at 48000 Hz. The sweep below divides by the same 6, so the
        // two must be changed together.
        const int length = (int) (6.0 * rate);
        juce::AudioBuffer<float> signal (1, length);
        auto* out = signal.getWritePointer (0);
        // A fixed seed makes the noise the same in each run, so that two renders of the demo can
        // be compared.
        juce::Random random (245);

        const double pi = juce::MathConstants<double>::pi;
        double sweepPhase = 0.0;
        double kickPhase = 0.0;

        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate;

            // A logarithmic sweep from 40 Hz to 12 kHz over the whole signal.
            const double sweepHz = 40.0 * std::pow (12000.0 / 40.0, t / 6.0);
            // The phase is summed sample by sample because the frequency keeps changing; sin(2 pi
            // f t) with a moving f would give the wrong pitch. Halfway, at t = 3 s, the frequency
            // is 40 * sqrt(300), about 693 Hz.
            sweepPhase += 2.0 * pi * sweepHz / rate;
            double sample = 0.06 * std::sin (sweepPhase);

            // Eighth notes at 120 beats per minute: a kick on the beats, a snare-like noise burst
            // between them, each decaying quickly.
            const double beat = std::fmod (t, 0.5);
            // Time since the last quarter second. In the second half of a beat it restarts from 0,
            // so the noise burst begins at its full level of 0.1: at t = 0.75 s, beat is 0.25 and
            // eighth is 0.
            const double eighth = std::fmod (t, 0.25);
            // The pitch falls from 140 Hz at the start of the beat towards 50 Hz. The phase runs
            // on from beat to beat and is not reset.
            const double kickHz = 50.0 + 90.0 * std::exp (-beat * 40.0);
            kickPhase += 2.0 * pi * kickHz / rate;
            sample += 0.25 * std::exp (-beat * 12.0) * std::sin (kickPhase);
            if (beat >= 0.25)
                sample += 0.1 * std::exp (-eighth * 30.0) * (random.nextDouble() * 2.0 - 1.0);

            out[i] = (float) sample;
        }

        return signal;
    }

    // Reads the whole file into memory as float samples and sets rate to the file's own rate,
    // which takes the place of the demo rate in run(). Whatever cannot be used ends the program
    // through failWith(), so a returned buffer has one or two channels.
    juce::AudioBuffer<float> readInput (const juce::File& file, double& rate)
    {
        if (! file.existsAsFile())
            failWith ("no such input file: " + file.getFullPathName());

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
            failWith ("cannot read " + file.getFullPathName() + " as audio (WAV or AIFF expected)");
        if (reader->numChannels < 1 || reader->numChannels > 2)
            failWith (file.getFileName() + " has " + juce::String (reader->numChannels) + " channels; mono or stereo expected");
        // AudioBuffer counts samples in int. Stopping at half the int range leaves room for the
        // latency that run() adds to this length.
        if (reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max() / 2)
            failWith (file.getFileName() + " is too long");

        rate = reader->sampleRate;
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        if (! reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true))
            failWith ("cannot read the samples of " + file.getFullPathName());
        return audio;
    }

    // The value as the plug-in words it, with the unit after it when there is one: "3.0" with the
    // label "dB" becomes "3.0 dB". Without a label no trailing space is added.
    juce::String parameterText (juce::AudioProcessorParameter& parameter)
    {
        auto text = parameter.getCurrentValueAsText();
        if (parameter.getLabel().isNotEmpty())
            text << " " << parameter.getLabel();
        return text;
    }

    /** The circuit the plug-in runs, as its saved state says. */
    Circuit runningCircuit (host::HostSession& session)
    {
        juce::MemoryBlock block;
        // The exception is turned into failWith(), so that it ends the program with a message and
        // exit code 1 like the other failures.
        try
        {
            block = host::withoutWrapperTrailer (session.componentState());
        }
        catch (const std::runtime_error& refusal)
        {
            failWith (refusal.what());
        }

        // getXmlFromBinary() gives null when the data does not start with JUCE's own marker for
        // XML state, so both foreign data and XML with another root tag are refused here.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        if (xml == nullptr || ! xml->hasTagName (state::treeType))
            failWith ("the plug-in saved a state that is not its own");
        // A state without the revision attribute is read as the fixed revision named by the second
        // argument, not as an error.
        return circuitOfRevision (xml->getIntAttribute (state::circuitRevisionProperty, state::revisionOfAStateWithoutOne));
    }

    // A host holds parameter values as 0 to 1; the table's range turns them back into knob units.
    // Gives 0 when the module does not offer the parameter.
    double ownUnitValue (host::HostSession& session, Parameter which)
    {
        const auto& info = parameterInfo (which);
        auto* parameter = session.parameter (info.id);
        return parameter != nullptr ? info.normalisableRange().convertFrom0to1 (parameter->getValue()) : 0.0;
    }

    // Walks the plug-in's own parameter list, not the table, so parameters the table does not know
    // are printed too. It calls runningCircuit(), which asks the plug-in for its state and may end
    // the program. run() calls it after prepare().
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
            << "Circuit:   " << fullNameOf (runningCircuit (session)) << "\n"
            << "Parameters:\n";

        // Padding to 18 characters lines the values up; a longer name is not cut by it.
        for (auto* parameter : plugin.getParameters())
            out << "  " << juce::String (parameter->getName (64)).paddedRight (' ', 18) << parameterText (*parameter) << "\n";
    }

    /** What the host sees, as JSON, every text as the plug-in gives it: the manual is made from
        this, so that no figure in it is written twice. */
    juce::String hostViewJson (host::HostSession& session)
    {
        const auto& description = session.description();
        // DynamicObject is reference-counted. The raw pointers made here are taken over by the
        // juce::var that wraps them, and must not be deleted by hand.
        auto* root = new juce::DynamicObject();
        root->setProperty ("name", description.name);
        root->setProperty ("vendor", description.manufacturerName);
        root->setProperty ("version", description.version);
        root->setProperty ("category", description.category);
        root->setProperty ("format", description.pluginFormatName);
        root->setProperty ("latencySamples", session.latencySamples());
        root->setProperty ("circuit", nameOf (runningCircuit (session)));

        // Each circuit: its names, the revision its states record, and the controls its panel
        // shows, in the panel's reading order.
        juce::Array<juce::var> circuits;
        // Lists every circuit, not just the running one, so a reader of the JSON can tell which
        // controls belong to which panel. The filter keeps the order of panelOrder().
        for (const auto circuit : allCircuits)
        {
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("name", nameOf (circuit));
            entry->setProperty ("fullName", fullNameOf (circuit));
            entry->setProperty ("revision", revisionOf (circuit));
            juce::Array<juce::var> panel;
            for (const auto parameter : panelOrder())
                if (parameterInfo (parameter).actsOn (circuit))
                    panel.add (parameterInfo (parameter).id);
            entry->setProperty ("panel", panel);
            circuits.add (juce::var (entry));
        }
        root->setProperty ("circuits", circuits);

        juce::Array<juce::var> list;
        // Follows the table, in its order, since the circuits and the panel place are known there
        // and not from the host. A parameter the module does not offer is left out.
        for (const auto& info : parameterTable)
        {
            auto* parameter = session.parameter (info.id);
            if (parameter == nullptr)
                continue;
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("id", info.id);
            entry->setProperty ("name", parameter->getName (64));
            entry->setProperty ("label", parameter->getLabel());
            entry->setProperty ("switch", info.isSwitch);
            // The circuits it acts on, and where the panel shows it.
            juce::Array<juce::var> actsOn;
            for (const auto circuit : allCircuits)
                if (info.actsOn (circuit))
                    actsOn.add (nameOf (circuit));
            entry->setProperty ("circuits", actsOn);
            auto* panel = new juce::DynamicObject();
            panel->setProperty ("row", info.panel.row == PanelPlace::Row::knobs ? "knobs" : "switches");
            panel->setProperty ("column", info.panel.column);
            entry->setProperty ("panel", juce::var (panel));
            // The texts for the normalised ends 0 and 1 are asked of the plug-in, so minimum and
            // maximum carry its own rounding and wording. Default and value are worded by the
            // plug-in in the same way.
            entry->setProperty ("minimum", parameter->getText (0.0f, 64));
            entry->setProperty ("maximum", parameter->getText (1.0f, 64));
            entry->setProperty ("default", parameter->getText (parameter->getDefaultValue(), 64));
            entry->setProperty ("value", parameter->getCurrentValueAsText());
            list.add (juce::var (entry));
        }
        root->setProperty ("parameters", list);
        return juce::JSON::toString (juce::var (root));
    }

    // The caption under the plot: name and value of the parameters that act on the given circuit,
    // since the others have no effect on the curves.
    juce::String settingsLine (host::HostSession& session, Circuit circuit)
    {
        juce::StringArray parts;
        for (const auto& info : parameterTable)
        {
            if (! info.actsOn (circuit))
                continue;
            if (auto* parameter = session.parameter (info.id))
                parts.add (parameter->getName (64) + " " + parameterText (*parameter));
        }
        return parts.joinIntoString ("  |  ");
    }

    // Measures the impulse response at the given rate and writes the picture. The state is the one
    // run() took after the settings were applied, so the curves show the same settings as the
    // render.
    void drawPlot (const Options& options, const juce::MemoryBlock& state, double rate)
    {
        // A second instance with the same state, so that the render's own history plays no part.
        juce::String error;
        auto session = host::HostSession::load (options.plugin, error);
        if (session == nullptr)
            failWith (error);

        session->setComponentState (state);
        // Bypass is switched off here even when --bypass was given; otherwise the plot would show
        // the bypassed path and not the circuit.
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
        // The same impulse goes to both channels, so the difference between the two outputs is the
        // plug-in's doing. It sits at index settle, after the lead-in of silence.
        input.setSample (0, settle, amplitude);
        input.setSample (1, settle, amplitude);
        const auto output = session->process (input);

        // Cuts the lead-in away, so index 0 is the moment of the impulse. The end pointer is
        // exactly the end of the buffer, which was made settle + length + latency long; these
        // three sums have to stay in step. The latency is still in the data.
        std::vector<float> left (output.getReadPointer (0) + settle, output.getReadPointer (0) + settle + length + latency);
        std::vector<float> right (output.getReadPointer (1) + settle, output.getReadPointer (1) + settle + length + latency);
        const auto response = measureResponse (left, right, rate, amplitude);

        const auto circuit = runningCircuit (*session);
        const auto title = session->description().name + "  -  " + fullNameOf (circuit) + ", " + juce::String (rate / 1000.0, 1) + " kHz";
        const auto image = drawPhasePlot (response, title, settingsLine (*session, circuit));

        // Capturing the image by reference is sound because writeAtomically() calls the lambda
        // before it returns.
        writeAtomically (options.plot, [&image] (std::unique_ptr<juce::FileOutputStream> stream)
                         { return juce::PNGImageFormat().writeImageToStream (image, *stream); });
    }

    /** Loads a preset as a host does: a .vstpreset file into a VST3 module (JUCE's hosting reads it
        with the SDK's PresetFile and gives its component chunk to the component and the
        controller), or an LV2 plug-in's preset by its name (JUCE's LV2 hosting lists the presets
        as programs and applies one through lilv). */
    void loadPreset (host::HostSession& session, const juce::String& preset)
    {
        // The same option text means two things: a preset's name for LV2, a file path for other
        // formats. The format is known only once the module is loaded, which is why
        // parseArguments() stores plain text.
        if (session.description().pluginFormatName == "LV2")
        {
            if (! session.applyProgram (preset))
                failWith ("the LV2 plug-in has no preset named '" + preset + "'");
            return;
        }

        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (preset);
        juce::MemoryBlock data;
        if (! file.loadFileAsData (data))
            failWith ("cannot read the preset file " + file.getFullPathName());
        if (! session.loadVst3Preset (data))
            failWith (file.getFullPathName() + " is not a preset of this plug-in");
    }

    /** The whole job: reads the arguments, loads the plug-in, renders, reports, plots and
        pictures. Whatever is not done ends it through JUCE's ConsoleApplication::fail() with its
        message and exit code. */
    void run (const juce::ArgumentList& args)
    {
        const auto parsed = parseArguments (args);
        if (! parsed.has_value())
        {
            // Help that was asked for goes to standard output, and the normal return makes the
            // exit code 0.
            std::cout << usage();
            return;
        }
        const auto& options = *parsed;

        // Comes before the plug-in is loaded, and is skipped when no picture is wanted.
        if (options.screenshot != juce::File())
            prepareDisplayForScreenshots();

        bool renderHeldNonFinite = false;
        // Holds the demo rate until readInput() overwrites it through its reference. With
        // --no-render it stays the demo rate, which then also sets the rate of the plot.
        double rate = options.demoRate;
        juce::AudioBuffer<float> input;
        // Reading the input before loading the module lets a wrong file name fail early.
        if (options.render)
            input = options.input == juce::File() ? demoSignal (rate) : readInput (options.input, rate);

        juce::String error;
        auto session = host::HostSession::load (options.plugin, error);
        if (session == nullptr)
            failWith (error);

        // State, then preset, then single settings: each step can override what the one before it
        // set, so the order decides the result. With --load-state and --set low=3, low ends at 3
        // whatever the file held.
        if (options.loadState != juce::File())
        {
            juce::MemoryBlock state;
            if (! options.loadState.loadFileAsData (state) || state.isEmpty())
                failWith ("cannot read the state file " + options.loadState.getFullPathName());
            session->setComponentState (state);
        }

        if (options.preset.isNotEmpty())
            loadPreset (*session, options.preset);

        for (const auto& [id, value] : options.settings)
        {
            // Not checked for null, because parseSetting() has already refused IDs that are not in
            // the table. The module itself may still lack the parameter, and that is what the
            // result of the call tells.
            const auto* info = findParameter (id);
            if (! session->setNormalisedParameter (id, info->normalisableRange().convertTo0to1 (value)))
                failWith ("the plug-in has no parameter '" + id + "'");
        }

        // Applied after the state, the preset and the settings, so the command line has the last
        // word on bypass.
        session->setBypassed (options.bypass);

        // With --no-render there is no input to count, so stereo is assumed. The channel layout
        // must be agreed before prepare().
        const int inputChannels = options.render ? input.getNumChannels() : 2;
        if (! session->setInputChannels (inputChannels))
            failWith ("the plug-in refuses a " + juce::String (inputChannels == 1 ? "mono" : "stereo") + " input");

        session->prepare (rate, options.blockSize);
        printHostView (*session, std::cout);

        // One snapshot, taken before any audio runs, serves both --save-state and the plot, so the
        // two agree.
        const auto state = session->componentState();

        if (options.saveState != juce::File())
            writeAtomically (options.saveState,
                             [&state] (std::unique_ptr<juce::FileOutputStream> stream) { return stream->write (state.getData(), state.getSize()); });

        if (options.render)
        {
            const int latency = session->latencySamples();
            const int length = input.getNumSamples();

            // Feed the latency's worth of silence after the input, so that the whole input
            // comes out, then cut the latency off the front unless asked to keep it.
            juce::AudioBuffer<float> padded (input.getNumChannels(), length + latency);
            // A new AudioBuffer holds undefined samples. Without the clear, the tail after the
            // input would feed noise to the plug-in and not silence.
            padded.clear();
            for (int c = 0; c < input.getNumChannels(); ++c)
                padded.copyFrom (c, 0, input, c, 0, length);

            // Starting at -1 lets the first step, 0, count as new. After that a line appears when
            // the tens digit changes: 31 to 39 % all give 3 and print once.
            int lastShown = -1;
            // Shown for inputs longer than ten seconds; the six-second demo stays below that. The
            // lines go to standard error, so the report on standard output can be redirected on
            // its own.
            const bool showProgress = ! options.quiet && length > (int) (10.0 * rate);
            const auto rendered = session->process (padded,
                                                    [&] (double progress)
                                                    {
                                                        const int percent = (int) (progress * 100.0);
                                                        if (showProgress && percent / 10 != lastShown)
                                                        {
                                                            lastShown = percent / 10;
                                                            std::cerr << "rendering: " << percent << " %\n";
                                                        }
                                                    });

            // With 48000 input samples and a latency of 100, rendered holds 48100. By default
            // samples 100 to 48099 are copied; with --keep-latency all 48100 are. Both cases end
            // exactly at the last rendered sample.
            const int skip = options.keepLatency ? 0 : latency;
            const int outLength = options.keepLatency ? length + latency : length;
            juce::AudioBuffer<float> output (2, outLength);
            for (int c = 0; c < 2; ++c)
                output.copyFrom (c, 0, rendered, c, skip, outLength);

            writeAtomically (options.output,
                             [&] (std::unique_ptr<juce::FileOutputStream> stream)
                             {
                                 // The stream is given to the WAV writer, so the lambda must not
                                 // use it afterwards. A null writer or a failed write returns
                                 // false, and writeAtomically() then removes the partial file.
                                 auto writer = host::createWavWriter (std::move (stream), rate, 2, options.bits);
                                 return writer != nullptr && writer->writeFromAudioSampleBuffer (output, 0, output.getNumSamples());
                             });

            // The mono sum should give back the input's mid: gained in the 245F network, as it
            // is in the legacy network and in bypass.
            const bool gained = ! options.bypass && runningCircuit (*session) == Circuit::phaseNetwork245F;
            // The knob's value times the factor per knob unit gives the linear gain the mid is
            // expected to have. In the other cases the reference is the plain mid.
            const double gain = gained ? ownUnitValue (*session, Parameter::gain) * gainPerKnobUnit : 1.0;
            std::vector<float> reference ((size_t) outLength, 0.0f);
            for (int i = 0; i < length; ++i)
            {
                // A mono sample is its own mid; for stereo it is the average, so 0.5 and 0.1 give
                // 0.3.
                const double mid =
                    input.getNumChannels() == 1 ? input.getSample (0, i) : 0.5 * ((double) input.getSample (0, i) + input.getSample (1, i));
                // Kept latency delays the output, so the reference is shifted by the same amount
                // and its first samples stay zero. Without this, analyse() would compare samples
                // from different moments.
                reference[(size_t) (i + (options.keepLatency ? latency : 0))] = (float) (mid * gain);
            }

            const auto report = analyse (output, reference);
            std::cout << "\nRendered " << (options.input == juce::File() ? juce::String ("the demo signal") : options.input.getFileName()) << " ("
                      << juce::String (length / rate, 2) << " s at " << rate << " Hz" << (options.bypass ? ", bypassed" : "") << ") to "
                      << options.output.getFullPathName() << "\n";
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
            // Only noted here. The description, plot and picture that were asked for are still
            // made, and the exit code follows at the end of run().
            renderHeldNonFinite = inputNonFinite.count > 0 || outputNonFinite.count > 0;
        }

        if (options.describe != juce::File())
        {
            // Built after the render, so the values are those the plug-in reports at that point.
            const auto json = hostViewJson (*session);
            writeAtomically (options.describe, [&json] (std::unique_ptr<juce::FileOutputStream> stream)
                             { return stream->writeText (json + "\n", false, false, "\n"); });
        }

        if (options.plot != juce::File())
        {
            // Uses the snapshot taken before the render and the rate of the input, or the demo
            // rate if there is no input file.
            drawPlot (options, state, rate);
            std::cout << "Phase plot: " << options.plot.getFullPathName() << "\n";
        }

        if (options.screenshot != juce::File())
        {
            // Takes the picture from the session that rendered, so its window belongs to the
            // instance with the settings applied. The message for a failure arrives in error, and
            // the invalid image is the sign of it.
            const auto image = screenshotOfEditor (session->plugin(), options.scale, error);
            if (! image.isValid())
                failWith (error);
            writeAtomically (options.screenshot, [&image] (std::unique_ptr<juce::FileOutputStream> stream)
                             { return juce::PNGImageFormat().writeImageToStream (image, *stream); });
            std::cout << "Window: " << options.screenshot.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight()
                      << " pixels at content scale " << juce::String (options.scale) << ")\n";
        }

        // Has to stay last: fail() throws, so anything placed after it would be skipped. The
        // rendered file is already in place by now and is kept.
        if (renderHeldNonFinite)
            juce::ConsoleApplication::fail ("tevran-render: the input or the output holds samples that are not numbers (see the report)",
                                            nonFiniteAudio);
    }
} // namespace
} // namespace vorn::render

int main (int argc, char* argv[])
{
    // Must be the first object in main(): it sets up JUCE's message manager, and, being destroyed
    // last, outlives the plug-in session and the windows made inside run().
    juce::ScopedJuceInitialiser_GUI juce;

    // One command, the render, whatever the options: the options are read in order by run().
    juce::ConsoleApplication application;
    // The empty first argument gives the command no word of its own; as the default command it
    // runs when no other matches, and no other is registered.
    application.addDefaultCommand (
        { {}, "[options] [INPUT.wav]", "renders audio through VORN Tevran Stereo", {}, [] (const juce::ArgumentList& args) {
             vorn::render::run (args);
         } });
    // Catches what fail() throws, prints the message and returns its exit code; a normal return
    // from run() gives 0. Because failures unwind the stack, the sessions and buffers in run() are
    // destroyed properly on the way.
    return application.findAndRunCommand (juce::ArgumentList (argc, argv));
}
