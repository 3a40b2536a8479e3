#include "Generator.h"

#include "Dsp.h"
#include "HrirDataSet.h"
#include "StereoRendering.h"
#include "WavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

namespace kelo::irgen
{

namespace
{
    const double pi = std::acos (-1.0);

    // Equaliser: makes the frontal response flat. Inverse of its 1/3-octave
    // smoothed magnitude relative to its level at 150-500 Hz, minimum phase.
    // Boosts are softly limited to +6 dB, except at low frequencies, where
    // up to +15 dB undo the measurement loudspeaker's roll-off (and with it
    // the phase turn it causes around the crossover below). Under 55 Hz the
    // data is unusable and the gain is held.
    constexpr double smoothingOctaves = 1.0 / 3.0;
    constexpr double maxBoostDb = 6.0;
    constexpr double maxLowBoostDb = 15.0;
    constexpr double lowBoostBelowHz = 500.0;
    constexpr double referenceStartHz = 150.0;
    constexpr double referenceEndHz = 500.0;
    constexpr double equaliserHoldBelowHz = 55.0;
    constexpr std::size_t equaliserDesignSize = 32768;
    constexpr std::size_t equaliserLength = 8192;
    constexpr std::size_t equaliserFade = 2048;

    // Below the crossover the measurements are replaced by a flat response
    // (see LowFrequencyExtension); level and timing come from this band.
    constexpr double crossoverHz = 250.0;
    constexpr double lowBandStartHz = 150.0;
    constexpr double lowBandEndHz = 400.0;

    // Final responses end with a fade well before the frame budget.
    constexpr std::size_t responseFadeStart = 16384;
    constexpr std::size_t responseEnd = 20480;

    constexpr double lfeCutoffHz = 120.0;

    static_assert (responseEnd <= outputFrames, "responses must fit the output");

    struct Direction
    {
        double azimuth, elevation;
    };

    // One key per physical direction: -180 and 180 are the same place, and
    // straight up every azimuth is.
    std::pair<long, long> directionKey (const Speaker& s)
    {
        double az = s.azimuth;
        if (az <= -180.0)
            az += 360.0;
        if (s.elevation >= 90.0)
            az = 0.0;
        return { std::lround (az * 1000.0), std::lround (s.elevation * 1000.0) };
    }

    double bandPower (const std::vector<double>& power, double fromHz, double toHz, double fftSize,
                      double sampleRate)
    {
        const auto first = static_cast<std::size_t> (std::ceil (fromHz * fftSize / sampleRate));
        const auto last = static_cast<std::size_t> (std::floor (toHz * fftSize / sampleRate));
        double sum = 0;
        for (std::size_t k = first; k <= last; ++k)
            sum += power[k];
        return sum / double (last + 1 - first);
    }

    double toDb (double amplitude) { return 20.0 * std::log10 (amplitude); }

    // First sample reaching a tenth of the peak: the arrival of the direct sound.
    std::size_t onsetOf (const Signal& x)
    {
        double peak = 0;
        for (double v : x)
            peak = std::max (peak, std::abs (v));
        for (std::size_t n = 0; n < x.size(); ++n)
            if (std::abs (x[n]) >= 0.1 * peak)
                return n;
        return 0;
    }

    // Minimum-phase filter that makes `frontal` flat at its level in the
    // reference band (1/3-octave resolution).
    Signal designEqualiser (const Signal& frontal, double sampleRate)
    {
        const double size = double (equaliserDesignSize);
        const auto power = powerSpectrum (frontal, equaliserDesignSize);
        const auto smoothed = smoothFractionalOctave (power, smoothingOctaves);
        const double reference = bandPower (power, referenceStartHz, referenceEndHz, size, sampleRate);
        const auto holdBin = static_cast<std::size_t> (std::lround (equaliserHoldBelowHz * size / sampleRate));

        std::vector<double> magnitude (smoothed.size());
        for (std::size_t k = 0; k < smoothed.size(); ++k)
        {
            const double level = smoothed[std::max (k, holdBin)];
            double gainDb = 10.0 * std::log10 (reference / std::max (level, 1.0e-30));
            const double limit = double (k) * sampleRate / size < lowBoostBelowHz ? maxLowBoostDb : maxBoostDb;
            if (gainDb > 0) // boosts approach the limit smoothly instead of being clipped
                gainDb = limit * std::tanh (gainDb / limit);
            magnitude[k] = std::pow (10.0, gainDb / 20.0);
        }

        Signal eq = minimumPhaseFromMagnitude (magnitude, equaliserDesignSize);
        eq.resize (equaliserLength);
        fadeOut (eq, equaliserLength - equaliserFade, equaliserLength);
        return eq;
    }

    // Replaces the unusable low end of every (equalised) response by a flat
    // one, and fades the result out within the output length.
    //
    // Above the crossover the response is kept; below it comes a delayed
    // impulse, joined with a Linkwitz-Riley crossover. Its level is the mean
    // of the two ears' levels in the low band: the head is small against
    // these wavelengths, so there is no level difference to keep. Its delay
    // keeps the low-frequency interaural time difference, which is larger
    // than that of the first arrival: each ear's delay is fitted to its phase
    // in the low band relative to the frontal response (what is left of the
    // measurement loudspeaker's phase there is the same in every response and
    // cancels) and added to the frontal arrival time.
    class LowFrequencyExtension
    {
    public:
        LowFrequencyExtension (const Signal& frontal, double sampleRate)
            : rate (sampleRate),
              first (static_cast<std::size_t> (std::ceil (lowBandStartHz * analysisSize / sampleRate))),
              last (static_cast<std::size_t> (std::floor (lowBandEndHz * analysisSize / sampleRate))),
              reference (fftOfSize (analysisSize).realForward (frontal)),
              frontalArrival (onsetOf (frontal))
        {
        }

        std::size_t frontalDelay() const noexcept { return frontalArrival; }

        EarResponses operator() (const EarResponses& equalised) const
        {
            const auto left = fit (equalised.left);
            const auto right = fit (equalised.right);
            const double level = std::sqrt (0.5 * (left.power + right.power));
            return { extend (equalised.left, level, left.delay), extend (equalised.right, level, right.delay) };
        }

    private:
        static constexpr std::size_t analysisSize = 16384;

        struct Fit
        {
            double power = 0;      // mean |H|^2 in the low band
            std::size_t delay = 0; // samples
        };

        Fit fit (const Signal& response) const
        {
            const auto spectrum = fftOfSize (analysisSize).realForward (response);

            Fit result;
            std::vector<Complex> relative;
            for (std::size_t k = first; k <= last; ++k)
            {
                result.power += std::norm (spectrum[k]);
                const Complex r = spectrum[k] * std::conj (reference[k]);
                relative.push_back (std::abs (r) > 0 ? r / std::abs (r) : Complex());
            }
            result.power /= double (last + 1 - first);

            // Best pure delay (relative to the front) for the relative phase.
            // +-1 ms covers every head-sized path difference and stays inside
            // half a period of the band's top, so the fit is unambiguous.
            const auto range = static_cast<long> (std::lround (0.001 * rate));
            long bestShift = 0;
            double bestMatch = -1.0e300;
            for (long shift = -range; shift <= range; ++shift)
            {
                double match = 0;
                for (std::size_t i = 0; i < relative.size(); ++i)
                {
                    const double angle = 2.0 * pi * double (first + i) * double (shift) / double (analysisSize);
                    match += relative[i].real() * std::cos (angle) - relative[i].imag() * std::sin (angle);
                }
                if (match > bestMatch)
                {
                    bestMatch = match;
                    bestShift = shift;
                }
            }
            result.delay = static_cast<std::size_t> (std::max (0L, long (frontalArrival) + bestShift));
            return result;
        }

        Signal extend (const Signal& response, double level, std::size_t delay) const
        {
            Signal out = response;
            out.resize (responseEnd, 0.0);
            linkwitzRileyHighpass4 (out, crossoverHz, rate);

            Signal low (responseEnd, 0.0);
            low[delay] = level;
            linkwitzRileyLowpass4 (low, crossoverHz, rate);
            for (std::size_t n = 0; n < responseEnd; ++n)
                out[n] += low[n];

            fadeOut (out, responseFadeStart, responseEnd);
            return out;
        }

        double rate;
        std::size_t first, last;
        std::vector<Complex> reference;
        std::size_t frontalArrival;
    };

    EarResponses equalise (const EarResponses& measured, const Signal& equaliser)
    {
        return { convolve (measured.left, equaliser), convolve (measured.right, equaliser) };
    }

    std::vector<float> toOutput (const Signal& x, double scale)
    {
        std::vector<float> out (outputFrames, 0.0f);
        for (std::size_t n = 0; n < x.size() && n < outputFrames; ++n)
            out[n] = static_cast<float> (x[n] * scale);
        return out;
    }

    // Sum of |x[n]|: the largest output any input within [-1, 1] can produce.
    double outputL1 (const std::vector<float>& x)
    {
        double sum = 0;
        for (float v : x)
            sum += std::abs (double (v));
        return sum;
    }
} // namespace

GeneratedSet computeImpulseResponses (const std::string& sofaPath)
{
    const double rate = outputSampleRate;
    const HrirDataSet data (sofaPath, rate);
    const auto entries = allIrFiles();

    // Distinct directions, in a fixed order.
    std::map<std::pair<long, long>, Direction> directions;
    for (const auto& entry : entries)
        if (! entry.speaker->lfe)
            directions.emplace (directionKey (*entry.speaker), Direction { entry.speaker->azimuth, entry.speaker->elevation });

    const auto frontalKey = directionKey (speakerByLabel ("C"));
    if (directions.count (frontalKey) == 0)
        throw std::logic_error ("no frontal speaker among the layouts");

    // The data set is left/right symmetric, so either ear of C serves as the
    // frontal reference.
    const Speaker& front = speakerByLabel ("C");
    const Signal frontMeasured = data.at (front.azimuth, front.elevation).left;
    const Signal equaliser = designEqualiser (frontMeasured, rate);
    const LowFrequencyExtension extendLowFrequencies (convolve (frontMeasured, equaliser), rate);

    std::map<std::pair<long, long>, EarResponses> finished;
    for (const auto& [key, direction] : directions)
        finished.emplace (key, extendLowFrequencies (equalise (data.at (direction.azimuth, direction.elevation), equaliser)));

    // One scale for everything, so that the level differences and delays
    // between directions stay as measured. It makes the stereo pair as loud
    // on headphones as the dry signal is: the mean of the uncorrelated and
    // the correlated case (they differ by a few tenths of a dB), rounded to
    // 0.1 dB.
    const auto stereo = measureStereoRendering (finished.at (directionKey (speakerByLabel ("L30"))),
                                                finished.at (directionKey (speakerByLabel ("R30"))), rate);
    const double scaleDb = std::round (-5.0 * (stereo.uncorrelatedDb + stereo.correlatedDb)) / 10.0;
    const double scale = std::pow (10.0, scaleDb / 20.0);

    Levels levels;
    levels.scale = scale;
    levels.directions = directions.size();
    levels.stereo = stereo.withGain (scaleDb);

    // What the scale promises. A change to the processing that breaks it
    // fails the build instead of shipping a set that is too soft or clips.
    if (std::abs (levels.stereo.uncorrelatedDb) > 0.5 || std::abs (levels.stereo.correlatedDb) > 0.5)
        throw std::logic_error ("the stereo pair does not render at the dry signal's loudness");
    if (levels.stereo.peakSineDb >= 0.0)
        throw std::logic_error ("a -6 dBFS sine on both stereo speakers would reach full scale");

    const auto& frontalFinal = finished.at (frontalKey).left;
    const auto frontalPower = powerSpectrum (frontalFinal, outputFrames);
    levels.frontalLevelDb =
        10.0 * std::log10 (bandPower (frontalPower, 100.0, 10000.0, double (outputFrames), rate)) + toDb (scale);
    levels.frontalLowLevelDb =
        10.0 * std::log10 (bandPower (frontalPower, 30.0, 80.0, double (outputFrames), rate)) + toDb (scale);

    // Low-frequency channels: the frontal speaker's low-frequency level and
    // arrival, band-limited, the same at both ears.
    Signal lfe (responseEnd, 0.0);
    lfe[extendLowFrequencies.frontalDelay()] = std::pow (10.0, levels.frontalLowLevelDb / 20.0) / scale;
    butterworthLowpass4 (lfe, lfeCutoffHz, rate);
    fadeOut (lfe, responseFadeStart, responseEnd);

    std::map<std::pair<long, long>, std::shared_ptr<const StereoResponse>> outputs;
    for (const auto& [key, ears] : finished)
        outputs.emplace (key, std::make_shared<const StereoResponse> (
                                  StereoResponse { toOutput (ears.left, scale), toOutput (ears.right, scale) }));
    const auto lfeOutput =
        std::make_shared<const StereoResponse> (StereoResponse { toOutput (lfe, scale), toOutput (lfe, scale) });

    GeneratedSet set;
    for (const auto& entry : entries)
    {
        auto response = entry.speaker->lfe ? lfeOutput : outputs.at (directionKey (*entry.speaker));
        for (const auto* ear : { &response->left, &response->right })
        {
            const double l1 = outputL1 (*ear);
            if (l1 > levels.maxL1)
            {
                levels.maxL1 = l1;
                levels.maxL1File = entry.fileName;
            }
            for (float v : *ear)
                levels.maxSample = std::max (levels.maxSample, std::abs (double (v)));
        }
        set.files.push_back ({ entry, std::move (response) });
    }


    levels.maxMagnitudeDb = -1.0e300;
    std::set<const StereoResponse*> seen;
    for (const auto& file : set.files)
    {
        if (! seen.insert (file.response.get()).second)
            continue;
        for (const auto* ear : { &file.response->left, &file.response->right })
        {
            const auto power = powerSpectrum (Signal (ear->begin(), ear->end()), outputFrames);
            const double peak = *std::max_element (power.begin(), power.end());
            levels.maxMagnitudeDb = std::max (levels.maxMagnitudeDb, 10.0 * std::log10 (peak));
        }
    }

    set.levels = levels;
    return set;
}

void writeImpulseResponses (const GeneratedSet& set, const std::filesystem::path& directory)
{
    namespace fs = std::filesystem;
    fs::create_directories (directory);

    const fs::path stamp = directory / stampFileName;
    fs::remove (stamp);

    std::set<std::string> names;
    for (const auto& file : set.files)
        names.insert (file.entry.fileName);
    std::vector<fs::path> stale;
    for (const auto& entry : fs::directory_iterator (directory))
        if (entry.is_regular_file() && entry.path().extension() == ".wav"
            && names.count (entry.path().filename().string()) == 0)
            stale.push_back (entry.path());
    for (const auto& path : stale)
        fs::remove (path);

    for (const auto& file : set.files)
        writeFileBytes (directory / file.entry.fileName,
                        encodeStereoFloatWav (file.response->left, file.response->right,
                                              static_cast<std::uint32_t> (outputSampleRate)));

    const std::string text = describeLevels (set.levels) + "\n";
    writeFileBytes (stamp, std::vector<std::uint8_t> (text.begin(), text.end()));
}

Levels generateImpulseResponses (const std::string& sofaPath, const std::filesystem::path& directory)
{
    const auto set = computeImpulseResponses (sofaPath);
    writeImpulseResponses (set, directory);
    return set.levels;
}

std::string describeLevels (const Levels& levels)
{
    char text[512];
    std::snprintf (text, sizeof text,
                   "%zu directions; scale %.1f dB; stereo pink noise vs dry %+.2f LU uncorrelated, %+.2f LU "
                   "left = right; -6 dBFS sine on both speakers peaks at %.2f dBFS (%.0f Hz); worst-case gain (L1) "
                   "%.4f (%s); peak sample %.4f; peak magnitude %.2f dBFS; frontal level %.2f dBFS (30-80 Hz: "
                   "%.2f dBFS)",
                   levels.directions, toDb (levels.scale), levels.stereo.uncorrelatedDb, levels.stereo.correlatedDb,
                   levels.stereo.peakSineDb, levels.stereo.peakSineHz, levels.maxL1, levels.maxL1File.c_str(),
                   levels.maxSample, levels.maxMagnitudeDb, levels.frontalLevelDb, levels.frontalLowLevelDb);
    return text;
}

} // namespace kelo::irgen
