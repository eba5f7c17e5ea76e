#include "Analysis.h"

#include <complex>

namespace vorn::render
{

double decibels (double linear) { return linear > 1.0e-12 ? 20.0 * std::log10 (linear) : -240.0; }

NonFiniteSamples findNonFinite (const juce::AudioBuffer<float>& audio)
{
    NonFiniteSamples found;

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            if (std::isfinite (audio.getSample (c, i)))
                continue;

            if (found.count++ == 0)
            {
                found.firstSample = i;
                found.firstChannel = c;
            }
        }
    }

    return found;
}

Report analyse (const juce::AudioBuffer<float>& output, const std::vector<float>& referenceMid)
{
    Report report;
    const int n = output.getNumSamples();
    const float* left = output.getReadPointer (0);
    const float* right = output.getReadPointer (1);

    double sumSquares[2] {}, sumLR = 0.0, sumRef = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const double reference = i < (int) referenceMid.size() ? referenceMid[(size_t) i] : 0.0;

        if (! std::isfinite (left[i]) || ! std::isfinite (right[i]) || ! std::isfinite (reference))
            continue;

        const double l = left[i], r = right[i];
        report.peak[0] = std::max (report.peak[0], std::abs (left[i]));
        report.peak[1] = std::max (report.peak[1], std::abs (right[i]));
        sumSquares[0] += l * l;
        sumSquares[1] += r * r;
        sumLR += l * r;

        sumRef += reference * reference;
        report.monoDeviation = std::max (report.monoDeviation, std::abs (0.5 * (l + r) - reference));
    }

    if (n > 0)
    {
        report.rms[0] = (float) std::sqrt (sumSquares[0] / n);
        report.rms[1] = (float) std::sqrt (sumSquares[1] / n);
        report.referenceMidRms = std::sqrt (sumRef / n);
    }

    const double norm = std::sqrt (sumSquares[0] * sumSquares[1]);
    report.correlation = norm > 0.0 ? sumLR / norm : 0.0;
    return report;
}

FrequencyResponse measureResponse (const std::vector<float>& leftIr, const std::vector<float>& rightIr, double sampleRate, double inputAmplitude,
                                   int pointsPerOctave)
{
    using Complex = std::complex<double>;
    FrequencyResponse response;
    const double pi = juce::MathConstants<double>::pi;
    const double top = std::min (20000.0, 0.49 * sampleRate);

    for (double hz = 20.0; hz <= top; hz *= std::pow (2.0, 1.0 / pointsPerOctave))
    {
        // A direct transform at each plotted frequency: exact on a log axis, and cheap enough for
        // a few hundred points.
        Complex l, r;
        const Complex step = std::polar (1.0, -2.0 * pi * hz / sampleRate);
        Complex rotation = 1.0;
        for (size_t i = 0; i < leftIr.size(); ++i)
        {
            l += (double) leftIr[i] * rotation;
            r += (double) rightIr[i] * rotation;
            rotation *= step;
            if ((i & 1023) == 1023)
                rotation /= std::abs (rotation); // keep the phasor on the unit circle
        }

        response.hz.push_back (hz);
        response.leftDb.push_back (decibels (std::abs (l) / inputAmplitude));
        response.rightDb.push_back (decibels (std::abs (r) / inputAmplitude));
        response.phaseDifferenceDegrees.push_back (std::arg (l / r) * 180.0 / pi);
    }

    return response;
}

} // namespace vorn::render
