#pragma once

#include <juce_core/juce_core.h>

namespace brisquel
{

/** The editor's read access to the input and output levels: one linear amplitude per
    channel (1.0 is full scale, 0.0 silence or no data). Each call replaces the whole
    contents of the given array; the input has one channel per speaker of the chosen
    layout, the output two.

    Threads: the message thread (the level meter views); implementations may lock and
    allocate.
*/
class IOLevelProviderInterface
{
public:
    virtual ~IOLevelProviderInterface() = default;

    virtual void getInputPeakLevels (juce::Array<float>& levels) const = 0;
    virtual void getOutputPeakLevels (juce::Array<float>& levels) const = 0;
    virtual void getInputRMSLevels (juce::Array<float>& levels) const = 0;
    virtual void getOutputRMSLevels (juce::Array<float>& levels) const = 0;
};

} // namespace brisquel
