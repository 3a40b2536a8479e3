#pragma once

#include "HrirDataSet.h"

namespace kelo::irgen
{

// How the two-speaker stereo layout sounds on headphones compared with the
// dry signal played straight to the ears, for unscaled responses.
struct StereoRendering
{
    double uncorrelatedDb = 0; // loudness of pink noise, rendered minus dry, independent left and right
    double correlatedDb = 0;   // the same with left = right
    double peakSineDb = 0;     // highest ear level of a -6 dBFS sine on both speakers (dBFS)
    double peakSineHz = 0;     // where it occurs

    // The figures after every response is multiplied by 10^(gainDb/20).
    StereoRendering withGain (double gainDb) const;
};

// Loudness as ITU-R BS.1770 measures it (K-weighting, the channels' mean
// squares summed; gating does not matter for steady noise) of pink noise
// from 20 Hz to 20 kHz, and the sine peak over the same band, both worked
// out from the spectra of the ear responses. The K-weighting is the standard's
// 48 kHz filter; the plug-in resamples the responses keeping their frequency
// response, so the figures hold at any processing rate.
StereoRendering measureStereoRendering (const EarResponses& leftSpeaker, const EarResponses& rightSpeaker,
                                        double sampleRate);

} // namespace kelo::irgen
