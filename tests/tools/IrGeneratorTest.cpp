// Checks the generated speaker-to-ear impulse responses as files on disk:
// names, bytes, and the acoustics a listener depends on. One full set is
// generated into a temporary directory of this process for the whole suite.

#include "Generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr double sampleRate = 192000.0;
constexpr std::size_t frames = 32768;
constexpr std::size_t headerBytes = 702;
constexpr std::size_t fileBytes = 262846;

std::vector<std::uint8_t> readBytes (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary | std::ios::ate);
    if (! in)
        throw std::runtime_error ("cannot open " + path.string());
    std::vector<std::uint8_t> bytes (static_cast<std::size_t> (in.tellg()));
    in.seekg (0);
    in.read (reinterpret_cast<char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    return bytes;
}

struct Stereo
{
    std::vector<float> left, right;
};

// Reads the interleaved float samples; the header is checked separately.
Stereo readSamples (const fs::path& path)
{
    const auto bytes = readBytes (path);
    if (bytes.size() != fileBytes)
        throw std::runtime_error (path.string() + " has the wrong size");

    Stereo s;
    s.left.resize (frames);
    s.right.resize (frames);
    for (std::size_t i = 0; i < 2 * frames; ++i)
    {
        const std::uint8_t* p = bytes.data() + headerBytes + 4 * i;
        const std::uint32_t bits = std::uint32_t (p[0]) | std::uint32_t (p[1]) << 8 | std::uint32_t (p[2]) << 16
                                   | std::uint32_t (p[3]) << 24;
        std::memcpy (&(i % 2 == 0 ? s.left : s.right)[i / 2], &bits, sizeof bits);
    }
    return s;
}

double peakOf (const std::vector<float>& x)
{
    double p = 0;
    for (float v : x)
        p = std::max (p, std::abs (double (v)));
    return p;
}

double energyOf (const std::vector<float>& x)
{
    double e = 0;
    for (float v : x)
        e += double (v) * double (v);
    return e;
}

// Arrival of the direct sound: first sample reaching a tenth of the peak.
double onsetMs (const std::vector<float>& x)
{
    const double threshold = 0.1 * peakOf (x);
    for (std::size_t n = 0; n < x.size(); ++n)
        if (std::abs (double (x[n])) >= threshold)
            return 1000.0 * double (n) / sampleRate;
    return -1;
}

// |X(f)| by direct evaluation of the DFT sum at one frequency (Goertzel).
double magnitudeAt (const std::vector<float>& x, double hz)
{
    std::size_t length = x.size();
    while (length > 0 && x[length - 1] == 0.0f)
        --length;

    const double w = 2.0 * std::acos (-1.0) * hz / sampleRate;
    const double coefficient = 2.0 * std::cos (w);
    double s1 = 0, s2 = 0;
    for (std::size_t n = 0; n < length; ++n)
    {
        const double s0 = double (x[n]) + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt (std::max (0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2));
}

double db (double amplitude) { return 20.0 * std::log10 (amplitude); }

// Power-averaged level over 1/3 octave around `hz`, in dB.
double thirdOctaveLevelDb (const std::vector<float>& x, double hz)
{
    double power = 0;
    int count = 0;
    for (int i = -4; i <= 4; ++i) // 1/24-octave points spanning +-1/6 octave
    {
        const double m = magnitudeAt (x, hz * std::pow (2.0, i / 24.0));
        power += m * m;
        ++count;
    }
    return 10.0 * std::log10 (power / count);
}

// Points from `fromHz` to `toHz` (inclusive), `perOctave` to the octave.
std::vector<double> logGrid (double fromHz, double toHz, int perOctave)
{
    std::vector<double> points;
    for (int i = 0; fromHz * std::pow (2.0, double (i) / perOctave) <= toHz * (1.0 + 1.0e-9); ++i)
        points.push_back (fromHz * std::pow (2.0, double (i) / perOctave));
    return points;
}

// ITU-R BS.1770 K-weighting (its two sections at 48 kHz) as a power gain.
double kWeightingPower (double hz)
{
    using Complex = std::complex<double>;
    const Complex z1 = std::polar (1.0, -2.0 * std::acos (-1.0) * hz / 48000.0);
    const Complex z2 = z1 * z1;
    const Complex shelf = (1.53512485958697 - 2.69169618940638 * z1 + 1.19839281085285 * z2)
                          / (1.0 - 1.69065929318241 * z1 + 0.73248077421585 * z2);
    const Complex highpass = (1.0 - 2.0 * z1 + z2) / (1.0 - 1.99004745483398 * z1 + 0.99007225036621 * z2);
    return std::norm (shelf * highpass);
}

std::vector<float> sumOf (const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> sum (a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        sum[i] = a[i] + b[i];
    return sum;
}

double maxAbsDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    double d = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        d = std::max (d, std::abs (double (a[i]) - double (b[i])));
    return d;
}

std::vector<std::string> words (const std::string& text)
{
    std::istringstream in (text);
    return { std::istream_iterator<std::string> (in), std::istream_iterator<std::string>() };
}

/** A new, empty folder of this process alone: mkdtemp picks a name that no other process
    holds and creates the folder in the same step. */
fs::path newPrivateFolder()
{
    auto name = (fs::temp_directory_path() / "kelo_irgen_test_XXXXXX").string();
    if (::mkdtemp (name.data()) == nullptr)
        throw std::runtime_error ("cannot create a folder like " + name);
    return name;
}

class GeneratedImpulseResponses : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        try
        {
            root = newPrivateFolder();
            dir = root / "set";
            kelo::irgen::generateImpulseResponses (KELO_SOFA_FILE_PATH, dir);
        }
        catch (const std::exception& e)
        {
            failure = e.what();
        }
    }

    static void TearDownTestSuite()
    {
        if (! root.empty())
            fs::remove_all (root);
    }

    void SetUp() override { ASSERT_TRUE (failure.empty()) << "generation failed: " << failure; }

    static const Stereo& file (const std::string& name)
    {
        static std::map<std::string, Stereo> cache;
        auto it = cache.find (name);
        if (it == cache.end())
            it = cache.emplace (name, readSamples (dir / name)).first;
        return it->second;
    }

    static std::vector<std::string> wavFiles()
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator (dir))
            if (entry.path().extension() == ".wav")
                names.push_back (entry.path().filename().string());
        std::sort (names.begin(), names.end());
        return names;
    }

    static inline fs::path root; // this process's own folder
    static inline fs::path dir;  // the generated set, in `root`
    static inline std::string failure;
};

// The file names are the contract with the plug-in, which loads them by name.
TEST_F (GeneratedImpulseResponses, DirectoryHoldsExactlyTheExpectedFiles)
{
    const std::pair<const char*, const char*> layouts[] = {
        { "Stereo", "L R" },
        { "LCR", "L C R" },
        { "Quadraphonic", "L R BL BR" },
        { "Quadraphonic_SW", "L R BL BR LFE" },
        { "_5_0ch", "L R C Ls Rs" },
        { "_5_1ch", "L R C LFE Ls Rs" },
        { "Hexagonal", "FL FR SL SR BL BR" },
        { "Hexagonal_SW", "FL FR SL SR BL BR LFE" },
        { "_7_0ch", "L R C Lss Rss Lrs Rrs" },
        { "_7_1ch", "L R C LFE Lss Rss Lrs Rrs" },
        { "Octagonal", "L R C BL BR BC SL SR" },
        { "Octagonal_SW", "L R C BL BR BC SL SR LFE" },
        { "Cube", "BtFL BtFR BtBL BtBR TpFL TpFR TpBL TpBR" },
        { "Cube_SW", "BtFL BtFR BtBL BtBR TpFL TpFR TpBL TpBR LFE" },
        { "_9_0ch", "L R C Lss Rss Lrs Rrs Lw Rw" },
        { "_9_1ch", "L R C LFE Lss Rss Lrs Rrs Lw Rw" },
        { "_5_0_4ch__Tp_30___", "L R C Ls Rs HL HR HLs HRs" },
        { "_5_1_4ch__Tp_30___", "L R C LFE Ls Rs HL HR HLs HRs" },
        { "_5_0_4ch__Tp_45___", "L R C Ls Rs Ltf Rtf Ltr Rtr" },
        { "_5_1_4ch__Tp_45___", "L R C LFE Ls Rs Ltf Rtf Ltr Rtr" },
        { "_5_0_4_1ch__Tp_30___90___", "L R C Ls Rs HL HR HLs HRs T" },
        { "_5_1_4_1ch__Tp_30___90___", "L R C LFE Ls Rs HL HR HLs HRs T" },
        { "_5_0_5_1ch__Tp_30___90___", "L R C Ls Rs HL HR HLs HRs T HC" },
        { "_5_1_5_1ch__Tp_30___90___", "L R C LFE Ls Rs HL HR HLs HRs T HC" },
        { "_7_0_2ch__Tp_45___", "L R C Lss Rss Lrs Rrs Ltm Rtm" },
        { "_7_1_2ch__Tp_45___", "L R C LFE Lss Rss Lrs Rrs Ltm Rtm" },
        { "_7_0_4ch__Tp_30___", "L R C Ls Rs Lrs Rrs HL HR HLs HRs" },
        { "_7_1_4ch__Tp_30___", "L R C LFE Ls Rs Lrs Rrs HL HR HLs HRs" },
        { "_7_0_4ch__Tp_45___", "L R C Lss Rss Lrs Rrs Ltf Rtf Ltr Rtr" },
        { "_7_1_4ch__Tp_45___", "L R C LFE Lss Rss Lrs Rrs Ltf Rtf Ltr Rtr" },
        { "_7_0_5_1ch__Tp_30___90___", "L R C Ls Rs Lrs Rrs HL HR HLs HRs T HC" },
        { "_7_1_5_1ch__Tp_30___90___", "L R C LFE Ls Rs Lrs Rrs HL HR HLs HRs T HC" },
        { "_7_0_6ch__Tp_45___", "L R C Lss Rss Lrs Rrs Ltf Rtf Ltm Rtm Ltr Rtr" },
        { "_7_1_6ch__Tp_45___", "L R C LFE Lss Rss Lrs Rrs Ltf Rtf Ltm Rtm Ltr Rtr" },
        { "_9_0_4ch__Tp_45___", "L R C Lss Rss Lrs Rrs Lw Rw Ltf Rtf Ltr Rtr" },
        { "_9_1_4ch__Tp_45___", "L R C LFE Lss Rss Lrs Rrs Lw Rw Ltf Rtf Ltr Rtr" },
        { "_9_0_6ch__Tp_45___", "L R C Lss Rss Lrs Rrs Lw Rw Ltf Rtf Ltm Rtm Ltr Rtr" },
        { "_9_1_6ch__Tp_45___", "L R C LFE Lss Rss Lrs Rrs Lw Rw Ltf Rtf Ltm Rtm Ltr Rtr" },
        { "_22_0ch", "FL FR FC BL BR FLc FRc BC SiL SiR TpFL TpFR TpFC TpC TpBL TpBR TpSiL TpSiR TpBC BtFC BtFL BtFR" },
        { "_22_2ch",
          "FL FR FC LFE1 BL BR FLc FRc BC LFE2 SiL SiR TpFL TpFR TpFC TpC TpBL TpBR TpSiL TpSiR TpBC BtFC BtFL BtFR" },
        { "LFE", "LFE" },
        { "LFE2ch", "LFE1 LFE2" },
    };

    std::vector<std::string> expected;
    for (const auto& [prefix, labels] : layouts)
    {
        int number = 0;
        for (const auto& label : words (labels))
        {
            char nn[16];
            std::snprintf (nn, sizeof nn, "%02d", ++number);
            expected.push_back (std::string (prefix) + "_" + nn + "_" + label + ".wav");
        }
    }
    std::sort (expected.begin(), expected.end());

    EXPECT_EQ (expected.size(), 414u);
    EXPECT_EQ (wavFiles(), expected);

    std::set<std::string> others;
    for (const auto& entry : fs::directory_iterator (dir))
        if (entry.path().extension() != ".wav")
            others.insert (entry.path().filename().string());
    EXPECT_EQ (others, std::set<std::string> { "irgen.stamp" });
}

TEST_F (GeneratedImpulseResponses, EveryFileHasTheExactSizeAndHeader)
{
    std::vector<std::uint8_t> header (headerBytes, 0);
    auto put = [&] (std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        std::copy (bytes.begin(), bytes.end(), header.begin() + std::ptrdiff_t (at));
    };
    auto text = [&] (std::size_t at, const char* s) { std::memcpy (header.data() + at, s, std::strlen (s)); };
    auto u32 = [&] (std::size_t at, std::uint32_t v) {
        put (at, { std::uint8_t (v), std::uint8_t (v >> 8), std::uint8_t (v >> 16), std::uint8_t (v >> 24) });
    };
    auto u16 = [&] (std::size_t at, std::uint16_t v) { put (at, { std::uint8_t (v), std::uint8_t (v >> 8) }); };

    text (0, "RIFF");
    u32 (4, 262838);
    text (8, "WAVE");
    text (12, "JUNK");
    u32 (16, 28);
    text (48, "fmt ");
    u32 (52, 16);
    u16 (56, 3);
    u16 (58, 2);
    u32 (60, 192000);
    u32 (64, 1536000);
    u16 (68, 8);
    u16 (70, 32);
    text (72, "fact");
    u32 (76, 4);
    u32 (80, 32768);
    text (84, "bext");
    u32 (88, 602);
    text (412, "2026-01-01");
    text (422, "00-00-00");
    u16 (438, 1);
    text (694, "data");
    u32 (698, 262144);

    for (const auto& name : wavFiles())
    {
        const auto bytes = readBytes (dir / name);
        ASSERT_EQ (bytes.size(), fileBytes) << name;
        ASSERT_TRUE (std::equal (header.begin(), header.end(), bytes.begin())) << name;
    }
}

TEST_F (GeneratedImpulseResponses, RegenerationIsByteIdenticalAndClearsStaleFiles)
{
    const auto again = root / "again";
    fs::create_directories (again);
    std::ofstream (again / "Removed_01_X.wav") << "stale";

    kelo::irgen::generateImpulseResponses (KELO_SOFA_FILE_PATH, again);

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator (again))
        names.push_back (entry.path().filename().string());
    std::sort (names.begin(), names.end());

    auto expectedNames = wavFiles();
    expectedNames.push_back ("irgen.stamp");
    std::sort (expectedNames.begin(), expectedNames.end());
    ASSERT_EQ (names, expectedNames);

    for (const auto& name : names)
        EXPECT_TRUE (readBytes (dir / name) == readBytes (again / name)) << name;
    fs::remove_all (again);
}

TEST_F (GeneratedImpulseResponses, MissingDataSetIsReported)
{
    EXPECT_THROW (kelo::irgen::computeImpulseResponses ((dir / "no-such.sofa").string()), std::runtime_error);
}

// Several layouts use the same speaker; a file must carry the response of
// the speaker its layout puts in that channel, not of one with a similar name.
TEST_F (GeneratedImpulseResponses, FilesFollowTheirSpeakerPosition)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        { "Stereo_01_L.wav", "_7_1ch_01_L.wav", true },                 // L30 in both
        { "Stereo_01_L.wav", "Hexagonal_01_FL.wav", true },             // FL of the hexagon is L30
        { "Stereo_01_L.wav", "Quadraphonic_01_L.wav", false },          // L30 vs L45
        { "Quadraphonic_01_L.wav", "_22_0ch_01_FL.wav", true },         // L45 = FL45
        { "_5_0ch_04_Ls.wav", "_7_0ch_04_Lss.wav", true },              // both at 110, ear level
        { "_5_0ch_04_Ls.wav", "_5_0_4ch__Tp_30____08_HLs.wav", false }, // 110 up 30
        { "Hexagonal_05_BL.wav", "Quadraphonic_03_BL.wav", false },     // BL150 vs BL135
        { "Octagonal_06_BC.wav", "_22_0ch_08_BC.wav", true },
        { "LCR_02_C.wav", "_22_0ch_03_FC.wav", true },
        { "LCR_02_C.wav", "_5_0_5_1ch__Tp_30___90____11_HC.wav", false },
        { "_5_0_4_1ch__Tp_30___90____10_T.wav", "_22_0ch_14_TpC.wav", true },
        { "Cube_05_TpFL.wav", "_22_0ch_11_TpFL.wav", false },           // 35.26 vs 35 up
        { "Cube_01_BtFL.wav", "_22_0ch_21_BtFL.wav", false },           // -35.26 vs -20
        { "_22_0ch_06_FLc.wav", "Stereo_01_L.wav", false },             // 22.5 vs 30
    };
    for (const auto& c : cases)
    {
        const auto& a = file (c.a);
        const auto& b = file (c.b);
        const bool same = a.left == b.left && a.right == b.right;
        EXPECT_EQ (same, c.same) << c.a << " vs " << c.b;
    }
}

// A source off to one side reaches the near ear first and louder.
TEST_F (GeneratedImpulseResponses, LateralSpeakersLeadAndDominateAtTheNearEar)
{
    struct Case
    {
        const char* name;
        bool leftNear;
        double minItdMs, maxItdMs; // a KEMAR-sized head: ~0.25 ms at 30 degrees, ~0.6 ms at 90
    };
    const Case cases[] = {
        { "Stereo_01_L.wav", true, 0.15, 0.35 },
        { "Stereo_02_R.wav", false, 0.15, 0.35 },
        { "_22_0ch_06_FLc.wav", true, 0.10, 0.30 },
        { "Hexagonal_03_SL.wav", true, 0.50, 0.75 },
        { "Hexagonal_04_SR.wav", false, 0.50, 0.75 },
        { "_5_1ch_05_Ls.wav", true, 0.40, 0.70 },
        { "Hexagonal_06_BR.wav", false, 0.15, 0.35 },
        { "_5_1_4ch__Tp_45____08_Rtf.wav", false, 0.15, 0.40 },
        { "Cube_01_BtFL.wav", true, 0.15, 0.40 },
    };
    for (const auto& c : cases)
    {
        const auto& s = file (c.name);
        const auto& nearEar = c.leftNear ? s.left : s.right;
        const auto& farEar = c.leftNear ? s.right : s.left;
        const double itd = onsetMs (farEar) - onsetMs (nearEar);
        EXPECT_GE (itd, c.minItdMs) << c.name;
        EXPECT_LE (itd, c.maxItdMs) << c.name;
        EXPECT_GT (10.0 * std::log10 (energyOf (nearEar) / energyOf (farEar)), 3.0) << c.name;
    }
}

// One scale for all directions keeps the measured level differences: a
// source at the side is much louder at the near ear than a frontal one (head
// baffle and pinna gain) and weaker at the shadowed far ear. Scaling each
// direction on its own would pull these towards 0 dB.
TEST_F (GeneratedImpulseResponses, LevelsBetweenDirectionsAreKept)
{
    struct Case
    {
        const char* name;
        bool leftEar;
        double minDb, maxDb; // broadband energy relative to one ear of C
    };
    const Case cases[] = {
        { "Hexagonal_03_SL.wav", true, 6.0, 14.0 },
        { "Hexagonal_03_SL.wav", false, -14.0, -3.0 },
        { "_5_0ch_04_Ls.wav", true, 6.0, 14.0 },
        { "_5_0ch_04_Ls.wav", false, -16.0, -5.0 },
        { "Stereo_01_L.wav", true, 1.0, 8.0 },
    };
    const double centre = energyOf (file ("LCR_02_C.wav").left);
    for (const auto& c : cases)
    {
        const auto& s = file (c.name);
        const double level = 10.0 * std::log10 (energyOf (c.leftEar ? s.left : s.right) / centre);
        EXPECT_GE (level, c.minDb) << c.name << (c.leftEar ? " left" : " right");
        EXPECT_LE (level, c.maxDb) << c.name << (c.leftEar ? " left" : " right");
    }
}

// The data set is exactly left/right symmetric (each right-ear response is
// the mirrored left-ear one), so mirrored speakers, measured or interpolated,
// must agree up to rounding. 1e-6 of the peak is far below any real
// difference: neighbouring measurement points differ by over 10 % of it.
TEST_F (GeneratedImpulseResponses, MirroredSpeakersAreMirrorImages)
{
    const std::pair<const char*, const char*> pairs[] = {
        { "Stereo_01_L.wav", "Stereo_02_R.wav" },
        { "_22_0ch_06_FLc.wav", "_22_0ch_07_FRc.wav" },
        { "Hexagonal_03_SL.wav", "Hexagonal_04_SR.wav" },
        { "_5_0_4ch__Tp_45____06_Ltf.wav", "_5_0_4ch__Tp_45____07_Rtf.wav" },
        { "Cube_05_TpFL.wav", "Cube_06_TpFR.wav" },
        { "Cube_03_BtBL.wav", "Cube_04_BtBR.wav" },
        { "_5_0_4ch__Tp_30____08_HLs.wav", "_5_0_4ch__Tp_30____09_HRs.wav" },
        { "_22_0ch_17_TpSiL.wav", "_22_0ch_18_TpSiR.wav" },
    };
    for (const auto& [leftName, rightName] : pairs)
    {
        const auto& l = file (leftName);
        const auto& r = file (rightName);
        const double tolerance = 1.0e-6 * peakOf (l.left);
        EXPECT_LE (maxAbsDifference (l.left, r.right), tolerance) << leftName;
        EXPECT_LE (maxAbsDifference (l.right, r.left), tolerance) << leftName;
    }
}

// Speakers in the median plane reach both ears alike.
TEST_F (GeneratedImpulseResponses, MedianPlaneSpeakersAreAlikeAtBothEars)
{
    for (const char* name : { "LCR_02_C.wav", "Octagonal_06_BC.wav", "_22_0ch_13_TpFC.wav",
                              "_5_0_4_1ch__Tp_30___90____10_T.wav", "_22_0ch_20_BtFC.wav" })
    {
        const auto& s = file (name);
        EXPECT_LE (maxAbsDifference (s.left, s.right), 1.0e-6 * peakOf (s.left)) << name;
    }
}

// The equaliser makes the centre speaker neutral: within 2 dB from 20 Hz to
// 16 kHz at 1/3-octave resolution. Unequalised, the ear-canal resonance
// alone would stand 20 dB above the rest; what remains is mostly the
// narrow pinna notch near 8-9 kHz, which is deliberately not inverted.
TEST_F (GeneratedImpulseResponses, CentreSpeakerIsNeutral)
{
    const auto& c = file ("LCR_02_C.wav").left;
    const double reference = thirdOctaveLevelDb (c, 1000.0);
    for (double hz = 100.0; hz <= 16000.0; hz *= std::pow (2.0, 1.0 / 6.0))
        EXPECT_NEAR (thirdOctaveLevelDb (c, hz), reference, 2.0) << hz << " Hz";
    for (double hz : { 20.0, 40.0, 60.0 })
        EXPECT_NEAR (db (magnitudeAt (c, hz)), reference, 2.0) << hz << " Hz";
}

// Responses start with the measured travel time (~0.8 ms), without
// pre-ringing, and have died away well before the end of the file.
TEST_F (GeneratedImpulseResponses, ResponsesKeepTheirLeadInAndDecayToSilence)
{
    const double leadInFrames = 0.0003 * sampleRate;
    EXPECT_GT (onsetMs (file ("LCR_02_C.wav").left), 0.6);

    for (const auto& name : wavFiles())
    {
        const auto& s = file (name);
        for (const auto* ear : { &s.left, &s.right })
        {
            const double peak = peakOf (*ear);
            double leadIn = 0, tail = 0;
            for (std::size_t n = 0; n < std::size_t (leadInFrames); ++n)
                leadIn = std::max (leadIn, std::abs (double ((*ear)[n])));
            for (std::size_t n = frames / 2; n < frames; ++n)
                tail = std::max (tail, std::abs (double ((*ear)[n])));
            EXPECT_LT (leadIn, 0.01 * peak) << name;
            EXPECT_LT (tail, 1.0e-6 * peak) << name;
            EXPECT_EQ ((*ear)[frames - 1], 0.0f) << name;
        }
    }
}

// The common scale makes the stereo pair as loud on headphones as the dry
// signal: pink noise (20 Hz - 20 kHz), loudness as ITU-R BS.1770 weighs it,
// left and right independent or equal. Worked out here on a log-frequency
// grid, where pink noise has the same power at every point.
TEST_F (GeneratedImpulseResponses, StereoPairRendersAtTheDryLoudness)
{
    const auto& l = file ("Stereo_01_L.wav");
    const auto& r = file ("Stereo_02_R.wav");
    const auto bothLeft = sumOf (l.left, r.left);
    const auto bothRight = sumOf (l.right, r.right);

    double dry = 0, uncorrelated = 0, correlated = 0;
    for (double hz : logGrid (20.0, 20000.0, 48))
    {
        auto power = [hz] (const std::vector<float>& x) { return std::pow (magnitudeAt (x, hz), 2.0); };
        const double weight = kWeightingPower (hz);
        dry += 2.0 * weight;
        uncorrelated += weight * (power (l.left) + power (l.right) + power (r.left) + power (r.right));
        correlated += weight * (power (bothLeft) + power (bothRight));
    }
    EXPECT_NEAR (10.0 * std::log10 (uncorrelated / dry), 0.0, 0.5);
    EXPECT_NEAR (10.0 * std::log10 (correlated / dry), 0.0, 0.5);
}

// At that loudness a -6 dBFS sine fed to both stereo speakers stays below
// full scale at both ears at every frequency, pinna resonances included.
// (A full-scale input can exceed it; the processor's output clip takes that.)
TEST_F (GeneratedImpulseResponses, SineAtMinusSixDbfsOnBothStereoSpeakersStaysBelowFullScale)
{
    const auto& l = file ("Stereo_01_L.wav");
    const auto& r = file ("Stereo_02_R.wav");
    const double amplitude = std::pow (10.0, -6.0 / 20.0);
    for (const auto& ear : { sumOf (l.left, r.left), sumOf (l.right, r.right) })
        for (double hz : logGrid (20.0, 20000.0, 96))
            EXPECT_LT (amplitude * magnitudeAt (ear, hz), 1.0) << hz << " Hz";
}

// Low-frequency channels: band-limited, the same at both ears and in every
// layout, at the centre speaker's low-frequency level.
TEST_F (GeneratedImpulseResponses, LowFrequencyChannelsAreBandLimitedCentreLevelAndDiotic)
{
    const auto& reference = file ("LFE_01_LFE.wav");
    const auto& centre = file ("LCR_02_C.wav").left;
    const double passband = magnitudeAt (reference.left, 40.0);

    EXPECT_NEAR (db (passband), db (magnitudeAt (centre, 40.0)), 0.5);
    EXPECT_NEAR (db (magnitudeAt (reference.left, 80.0)), db (magnitudeAt (centre, 80.0)), 1.0);
    for (double hz = 500.0; hz <= 20000.0; hz *= std::pow (2.0, 1.0 / 12.0))
        EXPECT_LT (db (magnitudeAt (reference.left, hz) / passband), -40.0) << hz << " Hz";

    for (const char* name : { "LFE_01_LFE.wav", "LFE2ch_01_LFE1.wav", "LFE2ch_02_LFE2.wav", "_22_2ch_04_LFE1.wav",
                              "_22_2ch_10_LFE2.wav", "_5_1ch_04_LFE.wav", "Cube_SW_09_LFE.wav" })
    {
        const auto& s = file (name);
        EXPECT_EQ (s.left, s.right) << name;
        EXPECT_EQ (s.left, reference.left) << name;
    }
}

} // namespace
