// Fuzzes a project's saved state the way a host hands it over: the module's code, reached through
// nothing but its VST3 entry point and interfaces, gets the fuzzer's bytes as the stream of
// IComponent::setState and IEditController::setComponentState, so that JUCE's VST3 wrapper parses
// its own chunk format first. Then it must process a block of finite audio and save a state that a
// second instance takes with the same settings (every parameter, the host's bypass among them, as
// its controller reports it, and the circuit) and saves again as what it took; a state the
// component turned away must have changed nothing. (The module's code is linked into
// the fuzzer, entry points and all, so that the sanitizers and the fuzzer's coverage reach into
// it.)

#include "ModuleHost.h"
#include "state/StateFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace vorn::modulehost;

// The module's entry points, as the VST3 wrapper defines them.
extern "C" bool ModuleEntry (void*);
extern "C" bool ModuleExit();
extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "module state fuzzer: %s\n", what);
    std::abort();
}

void check (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

struct Host
{
    Module module { Module::EntryPoints { ModuleEntry, ModuleExit, GetPluginFactory } };
    std::unique_ptr<Instance> instance, second;
    Bytes knownState;
    std::vector<float> input;
};

Host* host = nullptr;

/** What a host sees of an instance's settings: each parameter's value as the controller reports
    it, and the circuit revision of the state the instance saves. */
struct Settings
{
    std::vector<double> values;
    std::string circuitRevision;

    bool operator== (const Settings& other) const { return values == other.values && circuitRevision == other.circuitRevision; }
};

Settings settingsOf (Instance& instance, const Bytes& saved)
{
    Settings settings;
    for (Steinberg::int32 i = 0; i < instance.controller->getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info {};
        instance.controller->getParameterInfo (i, info);
        settings.values.push_back (instance.controller->getParamNormalized (info.id));
    }

    const auto found = vorn::state::findStoredBlock (saved.data(), saved.size());
    check ((bool) found, "the instance saves a state that is no stored block");
    const std::string text (saved.data(), found.size);
    const auto revision = std::string (vorn::state::circuitRevisionProperty) + "=\"";
    const auto start = text.find (revision);
    check (start != std::string::npos, "the instance saves a state without its circuit");
    settings.circuitRevision = text.substr (start + revision.size(), text.find ('"', start + revision.size()) - start - revision.size());
    return settings;
}

/** One short block through the instance, as a host renders: every sample must be a number. */
void processBlock()
{
    int latency = 0;
    const auto output = host->instance->render ({ 2, 8000.0, 64, false }, host->input, latency);
    check (output.size() == host->input.size(), "the instance refused to process");
    check (latency == 60, "the latency is not 60 samples");
    for (float sample : output)
        check (std::isfinite (sample), "the output is not finite");
}
} // namespace

// libFuzzer's entry points, called by its driver.
extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The module is loaded before fuzzing starts, so that its coverage counts from the first input.
    host = new Host();
    check (host->module.isLoaded(), host->module.error().c_str());
    host->instance = std::make_unique<Instance> (host->module);
    host->second = std::make_unique<Instance> (host->module);
    check (host->instance->isValid() && host->second->isValid(), "no instance of the plug-in");
    host->knownState = host->instance->getState();
    check (! host->knownState.empty(), "a fresh instance saves no state");

    // Two channels, one after the other, of a signal loud enough for the limiters.
    for (int i = 0; i < 2 * 64; ++i)
        host->input.push_back (1.5f * std::sin (0.37f * (float) i));

    std::atexit ([] { delete host; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Every input starts from the same state, so that it runs alone.
    check (host->instance->setState (host->knownState), "the known state does not load");

    // JUCE's wrapper reads any stream that holds bytes and answers that it did, whatever the
    // plug-in then makes of them; one that it turns away must leave the instance as it was.
    const bool taken = host->instance->setState (Bytes (reinterpret_cast<const char*> (data), reinterpret_cast<const char*> (data) + size));
    check (taken == (size > 0), "the answer to setState is not what the wrapper gives for such a stream");
    if (! taken)
        check (host->instance->getState() == host->knownState, "a state turned away changed the instance");

    processBlock();

    // What the instance saves, a second instance (from the known state) takes with the same
    // settings, and saves again as what it took. (The bytes may differ: a value that a state wrote
    // past its range, or with other digits, stays in the tree as written until the parameter
    // next moves, which depends on what each instance held before.)
    const auto saved = host->instance->getState();
    check (! saved.empty(), "no state saved");
    const auto settings = settingsOf (*host->instance, saved);
    check (host->second->setState (host->knownState), "the known state does not load");
    check (host->second->setState (saved), "a saved state is turned away");
    const auto again = host->second->getState();
    if (! (settingsOf (*host->second, again) == settings))
    {
        // Both, from the stored block's text on (the header's length bytes may hold zeros).
        for (const auto* state : { &saved, &again })
        {
            std::fprintf (stderr, "%s:\n", state == &saved ? "saved" : "loaded into another instance and saved again");
            std::fwrite (state->data() + 8, 1, state->size() > 8 ? state->size() - 8 : 0, stderr);
            std::fprintf (stderr, "\n");
        }
        fail ("a saved state, loaded into another instance, gives other settings");
    }

    host->second->setState (again);
    check (settingsOf (*host->second, host->second->getState()) == settings, "a state saved again does not load to the same settings");
    return 0;
}
