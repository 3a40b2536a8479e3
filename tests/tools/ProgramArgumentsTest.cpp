// Our command-line programs refuse what they do not understand: a non-zero exit and a first
// line on standard error that names the problem, followed by the usage text for a mistake in
// the command line (exit 2) and by nothing for a file or environment that cannot be used
// (exit 1). Every case fails before the program loads or renders anything.
#include "support/ChildProgram.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <ostream>
#include <vector>

namespace
{
struct Invocation
{
    const char* name;
    const char* program;
    std::vector<const char*> arguments; // "{dir}" stands for the test's own folder
    int exitCode;
    const char* named;                  // what the first line of the message must name
};

void PrintTo (const Invocation& invocation, std::ostream* stream)
{
    *stream << invocation.program;
    for (auto* argument : invocation.arguments)
        *stream << ' ' << argument;
}

constexpr auto fuzzSmoke = "kelo_state_fuzz_smoke";
constexpr auto responsiveness = "kelo_responsiveness";
constexpr auto snapshot = "kelo-snapshot";

const Invocation badInvocations[] = {
    { "FuzzIterationsWithLetters", fuzzSmoke, { "12x" }, 2, "12x" },
    { "FuzzNegativeIterations", fuzzSmoke, { "-5" }, 2, "-5" },
    { "FuzzUnknownOption", fuzzSmoke, { "--bogus" }, 2, "--bogus" },
    { "FuzzMissingInput", fuzzSmoke, { "{dir}/nope.bin" }, 2, "nope.bin" },
    { "FuzzFolderAsInput", fuzzSmoke, { "{dir}/folder" }, 2, "folder" },
    { "FuzzExtraArgument", fuzzSmoke, { "100", "200" }, 2, "200" },
    { "FuzzSeedsWithoutFolder", fuzzSmoke, { "--write-seeds" }, 2, "--write-seeds" },
    { "FuzzSeedsFolderUnderFile", fuzzSmoke, { "--write-seeds", "{dir}/file/seeds" }, 1, "file/seeds" },
    { "FuzzSeedFileUnwritable", fuzzSmoke, { "--write-seeds", "{dir}/blocked" }, 1, "seed-3.bin" },
    { "ResponsivenessRoundsNotANumber", responsiveness, { "--rounds", "abc" }, 2, "abc" },
    { "ResponsivenessZeroRounds", responsiveness, { "--rounds", "0" }, 2, "\"0\"" },
    { "ResponsivenessNegativeRounds", responsiveness, { "--rounds", "-5" }, 2, "-5" },
    { "ResponsivenessMissingValue", responsiveness, { "--order" }, 2, "--order" },
    { "ResponsivenessUnknownOrder", responsiveness, { "--order", "sideways" }, 2, "sideways" },
    { "ResponsivenessUnknownOption", responsiveness, { "--bogus", "1" }, 2, "--bogus" },
    { "ResponsivenessNoDisplay", responsiveness, { "--rounds", "1" }, 1, "X display" },
    { "SnapshotUnknownOption", snapshot, { "--bogus", "{dir}/pictures" }, 2, "--bogus" },
    { "SnapshotTwoDirectories", snapshot, { "{dir}/one", "{dir}/two" }, 2, "two" },
    { "SnapshotNoDirectory", snapshot, { "--offscreen" }, 2, "directory" },
    { "SnapshotDirectoryIsFile", snapshot, { "--offscreen", "{dir}/file" }, 1, "file" },
    { "SnapshotDirectoryUnderFile", snapshot, { "--offscreen", "{dir}/file/pictures" }, 1, "file/pictures" },
};

juce::File programFile (const juce::String& name)
{
    const std::map<juce::String, juce::String> paths { { fuzzSmoke, KELO_FUZZ_SMOKE_PROGRAM },
                                                       { responsiveness, KELO_RESPONSIVENESS_PROGRAM },
                                                       { snapshot, KELO_SNAPSHOT_PROGRAM } };
    return juce::File (paths.at (name));
}

class ProgramArguments : public testing::TestWithParam<Invocation>
{
protected:
    ProgramArguments()
    {
        // The display check must not depend on where the tests run.
        unsetenv ("DISPLAY");
        EXPECT_TRUE (scratch.getChildFile ("file").replaceWithText ("not a folder"));
        EXPECT_TRUE (scratch.getChildFile ("folder").createDirectory());
        // A folder where a seed file goes, with something in it: the file cannot be written.
        EXPECT_TRUE (scratch.getChildFile ("blocked/seed-3.bin/inside").create());
    }

    std::vector<juce::String> argumentsOf (const Invocation& invocation) const
    {
        std::vector<juce::String> arguments;
        for (auto* argument : invocation.arguments)
            arguments.push_back (juce::String (argument).replace ("{dir}", scratch.getFolder().getFullPathName()));
        return arguments;
    }

    brisquel::test::ScratchFolder scratch { "kelo-program-arguments" };
};

TEST_P (ProgramArguments, RefusesWithOneLineNamingTheProblem)
{
    const auto& invocation = GetParam();
    const auto program = programFile (invocation.program);
    if (! program.existsAsFile())
        GTEST_SKIP() << invocation.program << " is not built";

    const auto run = brisquel::test::runProgram (program, argumentsOf (invocation), scratch.getFolder());
    const auto& output = run.standardError;

    EXPECT_EQ (run.exitCode, invocation.exitCode) << output;
    const auto lines = juce::StringArray::fromLines (output.trimEnd());
    ASSERT_FALSE (lines.isEmpty());
    EXPECT_TRUE (lines[0].startsWith (juce::String (invocation.program) + ": ")) << lines[0];
    EXPECT_TRUE (lines[0].contains (invocation.named)) << lines[0];
    // The usage text after a mistake in the command line, once; after anything else nothing.
    EXPECT_EQ (output.contains ("usage:"), invocation.exitCode == 2) << output;
    EXPECT_EQ (output.indexOf ("usage:"), output.lastIndexOf ("usage:")) << output;
    if (invocation.exitCode != 2)
    {
        EXPECT_EQ (lines.size(), 1) << output;
    }
}

INSTANTIATE_TEST_SUITE_P (BadInvocations, ProgramArguments, testing::ValuesIn (badInvocations),
                          [] (const testing::TestParamInfo<Invocation>& row) { return std::string (row.param.name); });

// The way scripts/fuzz.sh starts libFuzzer: write the seeds, then replay one as a finding.
TEST (ProgramArgumentsValid, FuzzSmokeWritesSeedsAndReplaysOne)
{
    const brisquel::test::ScratchFolder scratch ("kelo-program-arguments");
    const auto corpus = scratch.getChildFile ("corpus");
    const auto program = programFile (fuzzSmoke);

    EXPECT_EQ (brisquel::test::runProgram (program, { "--write-seeds", corpus.getFullPathName() }, scratch.getFolder()).exitCode, 0);
    const auto seed = corpus.getChildFile ("seed-0.bin");
    ASSERT_GT (seed.getSize(), 0);

    const auto replay = brisquel::test::runProgram (program, { seed.getFullPathName() }, scratch.getFolder());
    EXPECT_EQ (replay.exitCode, 0) << replay.standardOutput << replay.standardError;
    EXPECT_TRUE (replay.standardOutput.startsWith ("replayed ")) << replay.standardOutput << replay.standardError;
}
} // namespace
