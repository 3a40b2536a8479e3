#pragma once

#include "plugin/ApvtsManager.h"
#include "plugin/PluginProcessor.h"
#include "views/AboutView.h"
#include "views/BackgroundImageView.h"
#include "views/ControlView.h"
#include "views/DraggableLabelView.h"
#include "views/KeloSlider.h"
#include "views/LayoutList.h"
#include "views/LevelMeterView.h"
#include "views/ModalView.h"
#include "views/SpeakerLayoutView.h"

#include <functional>
#include <memory>

namespace brisquel
{

/** The plug-in's window: every view over one full-size skin, scaled by the window width
    divided by the skin width. It keeps the skin's aspect ratio, opens at 826 × 539 and is
    limited by the main display. Its images come decoded from the shared state's
    EditorImageDecoder, whose work the constructor waits for if it is still running.
    Message thread only.
*/
class AudioPluginAudioProcessorEditor : public juce::AudioProcessorEditor,
                                        public ControlViewListener
{
public:
    static constexpr int minimumHeight = 539;
    static constexpr int faderEffectiveWidth = 48;

    AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor& owner, ApvtsManager& manager);
    ~AudioPluginAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void onInfoButtonPressed (ControlView*) override;
    void onHelpButtonPressed (ControlView*) override;

    /** Limits the size to the main display's user area, never below 826 × 539. */
    void setEditorSizeLimitToDisplay();

    struct SizeLimits
    {
        int minimumWidth, minimumHeight, maximumWidth, maximumHeight;
        bool operator== (const SizeLimits& other) const;
    };

    /** The limits for a display's user area and a skin size. */
    static SizeLimits computeSizeLimits (double userWidth, double userHeight, int skinWidth, int skinHeight, double ratio);

    /** The smallest whole-pixel rectangle enclosing a design rectangle scaled by s. */
    static juce::Rectangle<int> scaleDesignRectangle (juce::Rectangle<int> design, float scale);

    /** Opens the documentation; replaceable so that tests do not start a browser. */
    static std::function<void (const juce::URL&)> openDocumentation;

    // The views, for tests and snapshots.
    SpeakerLayoutView& getSpeakerLayoutView() { return *speakerLayoutView; }
    LevelMeterView& getInputMeter() { return *levelMeterInput; }
    LevelMeterView& getOutputMeter() { return *levelMeterOutput; }
    KeloSlider& getMasterGainSlider() { return *slMasterGain; }
    DraggableLabelView& getGainLabel() { return *gainVolumeLabelView; }
    LayoutList& getLayoutList() { return *layoutList; }
    ControlView& getControlView() { return *controlView; }
    ModalView& getModalView() { return *modalView; }
    AboutView& getAboutView() { return *aboutView; }

private:
    AudioPluginAudioProcessor& pluginProcessor;
    ApvtsManager& apvtsManager;
    std::unique_ptr<BackgroundImageView> backgroundImageView;
    std::unique_ptr<KeloSlider> slMasterGain;
    std::unique_ptr<LayoutList> layoutList;
    std::unique_ptr<SpeakerLayoutView> speakerLayoutView;
    std::unique_ptr<LevelMeterView> levelMeterInput;
    std::unique_ptr<LevelMeterView> levelMeterOutput;
    std::unique_ptr<ModalView> modalView;
    std::unique_ptr<AboutView> aboutView;
    std::unique_ptr<ControlView> controlView;
    std::unique_ptr<DraggableLabelView> gainVolumeLabelView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessorEditor)
};

} // namespace brisquel
