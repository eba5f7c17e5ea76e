#include "TestSupport.h"

#include "circuits/Circuit245F.h"
#include "dsp/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <complex>

namespace vorn
{
namespace
{
    constexpr int latency = 60;

    /** Settings under which the 245F network is linear: headroom off from the start. */
    std::unique_ptr<Processor> makeLinear (double rate, int blockSize, float separation = 8.0f, bool monoInput = false)
    {
        auto p = test::makeOnBus (monoInput);
        test::setParameter (*p, "headroom", 0.0f);
        test::setParameter (*p, "separation", separation);
        p->prepareToPlay (rate, blockSize);
        return p;
    }

    test::Stereo impulse (size_t length, size_t at, float value = 1.0f)
    {
        test::Stereo s (length);
        s.left[at] = value;
        s.right[at] = value;
        return s;
    }

    /** The gained mid as the circuit forms it at the default gain. */
    float gainedMid (float left, float right)
    {
        const auto x = (float) (((double) left + (double) right) * 0.5);
        return (float) (x * ((double) (float) (1.0 / 0.2791344667697063) * 0.2791344667697063));
    }

    using Complex = std::complex<double>;

    Complex dft (const std::vector<double>& h, double hz, double rate)
    {
        Complex sum;
        for (size_t n = 0; n < h.size(); ++n)
            sum += h[n] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz * (double) n / rate);
        return sum;
    }

    /** The side of the 245F network at the oversampled rate: the analog prototypes (band-pass
        section, the low and high RC all-pass stages and the output stage of gain 1.5) through the
        bilinear transform with K = 2 x the oversampled rate. */
    Complex analogSideModel (double hz, double oversampledRate, double low, double high)
    {
        const double k = 2.0 * oversampledRate;
        const Complex z = std::polar (1.0, 2.0 * juce::MathConstants<double>::pi * hz / oversampledRate);
        const Complex s = k * (z - 1.0) / (z + 1.0);

        const Complex bandPass = s * (255000.0 * 4.7e-9) / (1.0 + s * 0.00163351 + s * s * (38300.0 * 255000.0 * 4.7e-9 * 1e-9));
        const Complex fixedStage = bandPass * 1.8182979810886786 - 0.6644518272425249;

        const double lowRc = ((10.0 - low) * 2500.0 + 2200.0) * 4.7e-8;
        const Complex lowAllPass = (s * lowRc - 1.0) / (s * lowRc + 1.0);

        const double highRc = ((10.0 - high) * 2500.0 + 2200.0) * 4.7e-9;
        const Complex highPass = s * highRc / (s * highRc + 1.0);
        const Complex outputStage = (highPass * 6.016666666666667 - 3.01) / 2.006666666666667;

        return fixedStage * lowAllPass * outputStage;
    }

    /** Impulse response of the bare oversampler round trip with the plug-in's configuration, so
        that the tests can bound the passband ripple that it adds. */
    std::vector<double> oversamplerRoundTrip (size_t length)
    {
        juce::dsp::Oversampling<float> oversampler (2, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
        oversampler.initProcessing (length);
        oversampler.reset();

        juce::AudioBuffer<float> buffer (2, (int) length);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        juce::dsp::AudioBlock<float> block (buffer);
        oversampler.processSamplesUp (block);
        oversampler.processSamplesDown (block);

        std::vector<double> h (length);
        for (size_t n = 0; n < length; ++n)
            h[n] = buffer.getSample (0, (int) n);
        return h;
    }
} // namespace

TEST (Latency, SixtySamplesAtEveryRate)
{
    // The oversampler leaves 59.5 host samples, at any rate; the network tops them up with two
    // oversampled samples, and the plug-in reports the whole 60. (That the side then comes out
    // exactly 60 samples late shows in its phase against the analog model, below.)
    HalfBandOversampler oversampler;
    oversampler.prepare (512);
    EXPECT_EQ (oversampler.getLatencyInSamples(), 59.5f);

    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        PhaseNetwork network;
        network.prepare ({ rate, 512 }, test::factoryPhaseNetworkControls());
        EXPECT_EQ (network.getLatencySamples(), latency);
        EXPECT_EQ (network.getState().oversampledRate, 4.0 * rate);

        EXPECT_EQ (test::makePrepared (rate, 512)->getLatencySamples(), latency);
    }
}

TEST (Latency, ImpulseComesOutSixtySamplesLateAsTheGainedMid)
{
    // Separation 0 and headroom off: both outputs are exactly the delayed gained mid.
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        auto p = makeLinear (rate, 512, 0.0f);
        const size_t at = 200;
        auto out = test::process (*p, impulse (1024, at, 0.75f), 512);

        for (size_t n = 0; n < out.size(); ++n)
        {
            const float expected = n == at + latency ? gainedMid (0.75f, 0.75f) : 0.0f;
            ASSERT_EQ (out.left[n], expected) << n;
            ASSERT_EQ (out.right[n], expected) << n;
        }
    }
}

TEST (PhaseNetwork, SideMatchesTheAnalogModel)
{
    // With headroom off the circuit is linear: the side (L - R) / 2 of an impulse response is the
    // bilinear-transformed analog network, times the oversampling filters, sixty samples late.
    const double rate = 48000.0;
    const size_t length = 16384;

    struct Knobs
    {
        float low, high, separation;
    };
    for (auto knobs : { Knobs { 3.0f, 7.5f, 8.0f }, Knobs { 0.0f, 10.0f, 10.0f }, Knobs { 10.0f, 0.0f, 4.0f } })
    {
        SCOPED_TRACE (juce::String (knobs.low) + " / " + juce::String (knobs.high));
        auto p = makeLinear (rate, 512, knobs.separation);
        test::setParameter (*p, "low", knobs.low);
        test::setParameter (*p, "high", knobs.high);

        // Let every ramp finish and the network settle before the impulse.
        const size_t at = 4096;
        auto out = test::process (*p, impulse (at + length, at), 512);

        std::vector<double> side (length), sum (length);
        for (size_t n = 0; n < length; ++n)
        {
            side[n] = 0.5 * ((double) out.left[at + n] - (double) out.right[at + n]);
            sum[n] = (double) out.left[at + n] + (double) out.right[at + n];
        }

        // Mono compatibility: L + R is twice the delayed gained mid, to float rounding.
        const double mid = gainedMid (1.0f, 1.0f);
        for (size_t n = 0; n < length; ++n)
            ASSERT_NEAR (sum[n], n == (size_t) latency ? 2.0 * mid : 0.0, 1.0e-6) << n;

        const auto roundTrip = oversamplerRoundTrip (length);
        const double separationFactor = knobs.separation * 0.1;

        double worstRippleDb = 0.0;
        for (double hz = 20.0; hz <= 16000.0; hz *= 1.07)
        {
            const auto delayRemoved = std::polar (1.0, 2.0 * juce::MathConstants<double>::pi * hz * latency / rate);
            const auto measured = dft (side, hz, rate) * delayRemoved;
            const auto model = analogSideModel (hz, 4.0 * rate, knobs.low, knobs.high) * (mid * separationFactor);
            const auto filters = dft (roundTrip, hz, rate) * std::polar (1.0, 2.0 * juce::MathConstants<double>::pi * hz * 59.5 / rate);

            // The oversampling filters are linear phase; their passband ripple bounds the
            // magnitude error, and their response explains the measurement to float precision.
            const double rippleDb = std::abs (20.0 * std::log10 (std::abs (filters)));
            worstRippleDb = std::max (worstRippleDb, rippleDb);

            const double errorDb = 20.0 * std::log10 (std::abs (measured) / std::abs (model));
            EXPECT_LE (std::abs (errorDb), rippleDb + 1.0e-3) << hz << " Hz";
            EXPECT_NEAR (std::arg (measured / model), 0.0, 1.0e-3) << hz << " Hz";
            EXPECT_LT (std::abs (measured - model * filters), 1.0e-4 * std::abs (model)) << hz << " Hz";
        }

        EXPECT_LT (worstRippleDb, 0.01);

        // The side is about as loud as the mid scaled by the separation at every frequency: the
        // network is nearly all-pass (gain 0.66 x 1.5).
        const auto at1k = dft (side, 1000.0, rate);
        EXPECT_NEAR (std::abs (at1k) / separationFactor, 0.665 * 1.5, 0.02);
    }
}

TEST (PhaseNetwork, TheCircuitsEquationsAreTheAnalogModel)
{
    // The equations of one oversampled sample, which every kernel is held to bit for bit, without
    // the oversampler: with headroom off, the side of an impulse of side drive is the
    // bilinear-transformed analog network to single precision, and the mid takes no correction.
    const double oversampledRate = 4.0 * 48000.0;
    const size_t length = 65536;

    for (auto [low, high] : { std::pair { 3.0, 7.5 }, std::pair { 0.0, 10.0 }, std::pair { 10.0, 0.0 } })
    {
        SCOPED_TRACE (juce::String (low) + " / " + juce::String (high));
        PhaseNetworkState state;
        state.reset (oversampledRate);
        state.setRcCoefficients (low, high);
        const circuit245f::SampleControls controls { 1.0, 0.8, 0.0, 1.0, state.lowCoefficient, state.highCoefficient };

        std::vector<double> side (length);
        for (size_t n = 0; n < length; ++n)
        {
            const auto out = circuit245f::oversampledSample (state, 0.0f, n == 0 ? 1.0f : 0.0f, controls);
            side[n] = out.side;
            ASSERT_EQ (out.midCorrection, 0.0f) << n;
        }

        for (double hz = 20.0; hz <= 20000.0; hz *= 1.07)
        {
            const auto model = analogSideModel (hz, oversampledRate, low, high);
            EXPECT_LT (std::abs (dft (side, hz, oversampledRate) - model), 1.0e-6 * std::abs (model)) << hz << " Hz";
        }
    }
}

TEST (PhaseNetwork, BlockSizeIndependence)
{
    // The same input gives bit-identical output however the host cuts it, including blocks longer
    // than announced and a host that announces no block size at all.
    const auto input = test::noise (9000, 0.9f, 11);

    auto reference = [&]
    {
        auto p = test::makePrepared (48000.0, 512);
        return test::process (*p, input, 512);
    }();

    struct Case
    {
        int announced, hostBlock;
    };
    for (auto c : { Case { 512, 1 }, Case { 512, 7 }, Case { 512, 64 }, Case { 512, 480 }, Case { 512, 4096 }, Case { 0, 1 }, Case { 0, 33 },
                    Case { 64, 1000 } })
    {
        auto p = test::makePrepared (48000.0, c.announced);
        const auto out = test::process (*p, input, c.hostBlock);
        EXPECT_EQ (out.left, reference.left) << c.announced << " / " << c.hostBlock;
        EXPECT_EQ (out.right, reference.right) << c.announced << " / " << c.hostBlock;
    }

    // The circuit on its own: prepared for no block size at all it works in pieces of one
    // sample, with the same result.
    auto circuitOutput = [&] (int announced, int hostBlock)
    {
        PhaseNetwork network;
        network.prepare ({ 48000.0, announced }, test::factoryPhaseNetworkControls());
        auto mono = test::steadyStereo();
        return test::processInBlocks (input, hostBlock,
                                      [&] (juce::AudioBuffer<float>& b) { network.process (b, test::factoryPhaseNetworkControls(), mono); });
    };
    const auto circuitReference = circuitOutput (512, 512);
    EXPECT_EQ (circuitReference.left, reference.left);
    EXPECT_EQ (circuitOutput (0, 100).left, circuitReference.left);
    EXPECT_EQ (circuitOutput (0, 100).right, circuitReference.right);
}

TEST (PhaseNetwork, InputConventions)
{
    const auto input = test::noise (4000, 0.8f, 5);

    // The mid alone drives the circuit: inputs with the same channel sum give the same output.
    test::Stereo sameSum (input.size());
    for (size_t i = 0; i < input.size(); ++i)
    {
        const auto mid = (float) (((double) input.left[i] + (double) input.right[i]) * 0.5);
        sameSum.left[i] = sameSum.right[i] = mid;
    }

    auto stereo = test::makePrepared (48000.0, 256);
    auto midOnly = test::makePrepared (48000.0, 256);
    const auto outStereo = test::process (*stereo, input, 256);
    const auto outMidOnly = test::process (*midOnly, sameSum, 256);
    EXPECT_EQ (outStereo.left, outMidOnly.left);
    EXPECT_EQ (outStereo.right, outMidOnly.right);

    // A mono input bus serves channel 0 as the mid and never reads channel 1.
    test::Stereo garbageRight = input;
    std::fill (garbageRight.right.begin(), garbageRight.right.end(), std::numeric_limits<float>::quiet_NaN());
    test::Stereo doubledLeft = input;
    doubledLeft.right = doubledLeft.left;

    auto monoBus = test::makePrepared (48000.0, 256, true);
    auto stereoBus = test::makePrepared (48000.0, 256);
    const auto outMono = test::process (*monoBus, garbageRight, 256);
    const auto outDoubled = test::process (*stereoBus, doubledLeft, 256);
    EXPECT_EQ (outMono.left, outDoubled.left);
    EXPECT_EQ (outMono.right, outDoubled.right);
}

TEST (PhaseNetwork, MonoAndZeroSeparationCollapseTheImage)
{
    const auto input = test::noise (48000, 0.5f, 3);

    for (const char* setting : { "mono", "separation" })
    {
        SCOPED_TRACE (setting);
        auto p = std::make_unique<Processor>();
        if (std::string (setting) == "mono")
            test::setParameter (*p, "mono", 1.0f);
        else
            test::setParameter (*p, "separation", 0.0f);
        p->prepareToPlay (48000.0, 512);

        const auto out = test::process (*p, input, 512);

        // Once the ramps are over and the network's states have decayed, left equals right.
        double lastDifference = 0.0;
        for (size_t n = 24000; n < out.size(); ++n)
            lastDifference = std::max (lastDifference, (double) std::abs (out.left[n] - out.right[n]));
        EXPECT_LT (lastDifference, 1.0e-6);

        // Mono starts in stereo and glides: the first samples after the latency still differ.
        if (std::string (setting) == "mono")
        {
            double early = 0.0;
            for (size_t n = 60; n < 400; ++n)
                early = std::max (early, (double) std::abs (out.left[n] - out.right[n]));
            EXPECT_GT (early, 0.01);
        }
    }
}

TEST (PhaseNetwork, HeadroomLimitsLoudSignalsAndOffIsLinear)
{
    // A loud low tone: its clipped harmonics stay well inside the passband of the oversampling
    // filters, so the limited peak shows through the down-sampling.
    test::Stereo loud (24000);
    for (size_t n = 0; n < loud.size(); ++n)
        loud.left[n] = loud.right[n] = 3.0f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * (double) n / 48000.0);

    auto limited = test::makePrepared (48000.0, 512);
    auto linear = makeLinear (48000.0, 512);

    const auto outLimited = test::process (*limited, loud, 512);
    const auto outLinear = test::process (*linear, loud, 512);

    float peakLimited = 0.0f, peakLinear = 0.0f;
    for (size_t n = 0; n < loud.size(); ++n)
    {
        peakLimited = std::max ({ peakLimited, std::abs (outLimited.left[n]), std::abs (outLimited.right[n]) });
        peakLinear = std::max ({ peakLinear, std::abs (outLinear.left[n]), std::abs (outLinear.right[n]) });
    }

    // The outputs are limited at the oversampled rate; the down-sampling filter may overshoot a
    // little on top of that.
    EXPECT_LT (peakLimited, (float) headroom::outputLevel * 1.1f);
    EXPECT_GT (peakLimited, (float) headroom::outputLevel * 0.95f);
    EXPECT_GT (peakLinear, 3.0f);

    // Linear: scaling the input scales the output, however loud.
    test::Stereo doubled = loud;
    for (size_t n = 0; n < loud.size(); ++n)
    {
        doubled.left[n] *= 2.0f;
        doubled.right[n] *= 2.0f;
    }
    auto linear2 = makeLinear (48000.0, 512);
    const auto outDoubled = test::process (*linear2, doubled, 512);
    for (size_t n = 0; n < loud.size(); n += 7)
        ASSERT_NEAR (outDoubled.left[n], 2.0f * outLinear.left[n], 1.0e-4f * (1.0f + std::abs (outDoubled.left[n]))) << n;

    // Within the knee of the input and gain stages, quiet material passes them untouched: the
    // headroom only acts at the outputs, where quiet signals stay below the knee as well.
    const auto quiet = test::noise (8000, 0.2f, 4);
    auto quietLimited = test::makePrepared (48000.0, 512);
    auto quietLinear = makeLinear (48000.0, 512);
    EXPECT_EQ (test::process (*quietLimited, quiet, 512).left, test::process (*quietLinear, quiet, 512).left);
}

TEST (Smoothing, RampLengthsAtBothRates)
{
    // Each control of a circuit glides over its own time at the host rate: set from the
    // parameter's value at preparation, then one step per sample towards a new target.
    struct Row
    {
        const char* id;
        float from, to;
        int steps48k, steps44k;
    };
    const Row rows[] = {
        { "gain", 3.0f, 5.0f, 720, 661 },         { "separation", 8.0f, 2.0f, 720, 661 }, { "low", 3.0f, 6.0f, 720, 661 },
        { "high", 7.5f, 1.0f, 720, 661 },         { "headroom", 1.0f, 0.0f, 480, 441 },   { "width", 100.0f, 50.0f, 960, 882 },
        { "range", 630.0f, 1000.0f, 1920, 1764 },
    };

    for (double rate : { 48000.0, 44100.0 })
    {
        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (row.id) + " at " + juce::String (rate));
            const int steps = exactlyEqual (rate, 48000.0) ? row.steps48k : row.steps44k;
            const std::string id = row.id;

            auto phaseControls = test::factoryPhaseNetworkControls();
            auto legacyControls = test::factoryLegacyControls();
            auto set = [&] (float value)
            {
                float* knob = id == "gain"         ? &phaseControls.gain
                              : id == "separation" ? &phaseControls.separation
                              : id == "low"        ? &phaseControls.low
                              : id == "high"       ? &phaseControls.high
                              : id == "headroom"   ? &phaseControls.headroom
                              : id == "width"      ? &legacyControls.width
                                                   : &legacyControls.range;
                *knob = value;
            };
            set (row.from);

            PhaseNetwork network;
            LegacyNetwork legacy { 60 };
            network.prepare ({ rate, 4096 }, phaseControls);
            legacy.prepare ({ rate, 4096 }, legacyControls);
            auto mono = test::steadyStereo();
            EXPECT_FALSE (network.isSmoothing() || legacy.isSmoothing());

            auto run = [&] (int length)
            {
                juce::AudioBuffer<float> block (2, length);
                block.clear();
                if (id == "width" || id == "range")
                    legacy.process (block, legacyControls, mono);
                else
                    network.process (block, phaseControls, mono);
            };

            set (row.to);
            run (steps - 1);
            EXPECT_TRUE (network.isSmoothing() || legacy.isSmoothing());
            run (1);
            EXPECT_FALSE (network.isSmoothing() || legacy.isSmoothing());
        }
    }
}

TEST (Smoothing, ApproximatelyEqualTargetsDoNotRestartARamp)
{
    juce::SmoothedValue<double> smoother;
    smoother.reset (48000.0, 0.015);
    smoother.setCurrentAndTargetValue (2.0);
    setTargetIfChanged (smoother, 4.0);
    for (int i = 0; i < 100; ++i)
        smoother.getNextValue();
    const double midRamp = smoother.getCurrentValue();

    setTargetIfChanged (smoother, std::nextafter (4.0, 5.0));
    EXPECT_EQ (smoother.getTargetValue(), 4.0);
    EXPECT_EQ (smoother.getCurrentValue(), midRamp);

    // A real change restarts the full ramp from where the value is.
    setTargetIfChanged (smoother, 3.0);
    EXPECT_EQ (smoother.getTargetValue(), 3.0);
    int steps = 0;
    while (smoother.isSmoothing())
    {
        smoother.getNextValue();
        ++steps;
    }
    EXPECT_EQ (steps, 720);
}

TEST (Preparation, MonoGlidesFromStereoAndPreparingAgainStartsFromRest)
{
    // The legacy network at width 0 passes each channel through, so its side is the input's own
    // times the mono gain: opposite DC on the two channels shows that gain directly.
    auto p = std::make_unique<Processor>();
    p->useLegacyCircuit = true;
    test::setParameter (*p, "width", 0.0f);
    test::setParameter (*p, "mono", 1.0f);
    p->prepareToPlay (48000.0, 1024);

    test::Stereo opposite (2048);
    std::fill (opposite.left.begin(), opposite.left.end(), 1.0f);
    std::fill (opposite.right.begin(), opposite.right.end(), -1.0f);

    // The mono glide starts in stereo and takes 720 samples (15 ms) to reach mono, 60 late.
    const auto out = test::process (*p, opposite, 1024);
    for (size_t n = 60; n < out.size(); ++n)
    {
        const double gain = n - 60 < 720 ? 1.0 - (double) (n - 60 + 1) / 720.0 : 0.0;
        ASSERT_NEAR (out.left[n], gain, 1.0e-6) << n;
        ASSERT_EQ (out.right[n], -out.left[n]) << n;
    }
    EXPECT_EQ (out.left.back(), 0.0f);

    // Prepared again after loud input, processed or bypassed: every path starts from silence.
    for (bool bypassed : { false, true })
    {
        test::process (*p, test::noise (512, 1.0f, 9), 512, bypassed);
        p->prepareToPlay (48000.0, 1024);
        EXPECT_EQ (test::process (*p, test::Stereo (1000), 1000, bypassed).left, std::vector<float> (1000, 0.0f)) << bypassed;
    }

    // ... and every glide starts at the present value: the 245F network's gain at 7 (side and
    // limiters off) holds from the first sample.
    p->useLegacyCircuit = false;
    test::setParameter (*p, "separation", 0.0f);
    test::setParameter (*p, "headroom", 0.0f);
    test::setParameter (*p, "gain", 7.0f);
    p->prepareToPlay (48000.0, 1024);

    test::Stereo ones (200);
    std::fill (ones.left.begin(), ones.left.end(), 1.0f);
    ones.right = ones.left;
    const auto gained = test::process (*p, ones, 200);
    for (size_t n = 60; n < ones.size(); ++n)
        ASSERT_EQ (gained.left[n], (float) (7.0 * gainPerKnobUnit)) << n;
}

} // namespace vorn
