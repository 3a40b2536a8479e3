#pragma once

#include <string>
#include <vector>

namespace kelo::irgen
{

// A loudspeaker position of the renderer. Azimuth is in degrees, positive to
// the listener's left (counter-clockwise seen from above, as in SOFA);
// elevation in degrees above ear level.
struct Speaker
{
    std::string label;   // e.g. "Lss110"
    std::string icon;    // short name, also used in file names, e.g. "Lss"
    double azimuth = 0.0;
    double elevation = 0.0;
    bool lfe = false;    // low-frequency channel: no direction
};

struct Layout
{
    std::string prefix;                 // file name prefix, e.g. "_7_1ch"
    std::vector<std::string> speakers;  // speaker labels in channel order
    std::vector<std::string> fileLabels; // one per speaker, in channel order
};

// One impulse-response file to produce.
struct IrFile
{
    std::string fileName; // "<prefix>_<NN>_<label>.wav"
    std::string layout;
    const Speaker* speaker = nullptr;
};

const std::vector<Speaker>& allSpeakers();
const Speaker& speakerByLabel (const std::string& label); // throws if unknown
const std::vector<Layout>& allLayouts();

// Every file in layout order, then channel order.
std::vector<IrFile> allIrFiles();

} // namespace kelo::irgen
