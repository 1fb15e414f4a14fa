// The settings chunks: the library's controls chunk 'elck' and the processor's state 'juce'.

#include "AaxFixture.h"

#include "StateBlocks.h"

#include <algorithm>
#include <map>

namespace
{
// Three distinct values on the three parameters and the bypass engaged, through automation.
void setAll (aaxhost::Effect& effect, double threshold, double attack, double release, bool bypass)
{
    // The first pair is spelled out so that the braced ones after it take its type, a const char*
    // and a double. A refused value ends this helper but not the test that called it, which
    // carries on with the parameters set so far.
    for (const auto& [id, value] : {std::pair{"threshold", threshold},
                                    {"attack", attack},
                                    {"release", release},
                                    {"MasterBypassID", bypass ? 1.0 : 0.0}})
        ASSERT_EQ (effect.update (id, value), AAX_SUCCESS) << id;
}

// The chunk calls of Effect work in uint8_t while the block helpers build vectors of char.
// Converting element by element keeps the bit pattern: a char of -1 arrives as 0xFF.
std::vector<uint8_t> bytes (const std::vector<char>& block)
{
    return {block.begin(), block.end()};
}
} // namespace

TEST_F (AaxWine, OffersTheControlsChunkThenTheProcessorChunk)
{
    aaxhost::Effect effect (description, stereoComponent);
    EXPECT_EQ (effect.chunkIds(), (std::vector<AAX_CTypeID>{controlsChunk, processorChunk}));
    // typeId puts the first letter in the top byte, so 'j' 0x6A, 'u' 0x75, 'c' 0x63, 'e' 0x65 read
    // left to right in the number.
    EXPECT_EQ (processorChunk, 0x6A756365u);
    EXPECT_EQ (effect.chunkName (controlsChunk), "Complete Controls State");

    // The two chunks sit at indices 0 and 1, so 2 is the first index past the end.
    AAX_CTypeID past = 0;
    EXPECT_NE (effect.parameters()->GetChunkIDFromIndex (2, &past), AAX_SUCCESS);

    const auto unknown = aaxhost::typeId ("nope");
    // Starts as success so that the check below fails if the call reports nothing.
    AAX_Result result = AAX_SUCCESS;
    effect.chunk (unknown, &result);
    EXPECT_EQ (result, AAX_ERROR_INVALID_CHUNK_ID);
    EXPECT_EQ (effect.setChunk (unknown, {1, 2, 3}), AAX_ERROR_INVALID_CHUNK_ID);
}

TEST_F (AaxWine, ProcessorChunkIsTheProcessorsStateBlockByteForByte)
{
    aaxhost::Effect effect (description, monoComponent);
    // Nothing has been set yet, so this pins the values a new instance starts with.
    EXPECT_EQ (effect.chunk (processorChunk), stateBlock (-68.0f, 26.0f, 200.0f));

    // Three different values, so that two parameters swapped in the block would show. All three
    // are exact in binary (1/4, 3/4, 1/8), which keeps rounding out of the byte comparison.
    setAll (effect, 0.25, 0.75, 0.125, true);
    const auto chunk = effect.chunk (processorChunk);
    EXPECT_EQ (chunk, stateBlockFromNormalised (0.25, 0.75, 0.125)) << "the bypass is not the processor's";
    // Stops the test here if the block is too short for the four-byte read that follows.
    ASSERT_GT (chunk.size(), 8u);
    EXPECT_EQ (std::string (chunk.begin(), chunk.begin() + 4), "VC2!");
}

TEST_F (AaxWine, ProcessorChunkFromAnotherInstanceBringsItsValuesToTheHostSide)
{
    aaxhost::Effect source (description, stereoComponent);
    setAll (source, 0.9, 0.02, 0.6, true);
    const auto chunk = source.chunk (processorChunk);

    aaxhost::Effect target (description, stereoComponent);
    // Forgets what was posted while the instance was being set up, so that hostValues() holds just
    // what the chunk caused.
    target.clearAutomation();
    ASSERT_EQ (target.setChunk (processorChunk, chunk), AAX_SUCCESS);

    const auto heard = target.hostValues();
    for (const char* id : {"threshold", "attack", "release"})
    {
        SCOPED_TRACE (id);
        ASSERT_EQ (heard.count (id), 1u);
        // What the host heard is compared at float precision, the parameter itself exactly.
        EXPECT_FLOAT_EQ (heard.at (id), source.value (id));
        EXPECT_EQ (target.value (id), source.value (id));
    }
    EXPECT_EQ (heard.count ("MasterBypassID"), 0u) << "the bypass is not in this chunk";
    EXPECT_EQ (target.value ("MasterBypassID"), 0.0);
    EXPECT_EQ (target.chunk (processorChunk), chunk);
}

TEST_F (AaxWine, ControlsChunkMovesTheParametersButNotTheBypass)
{
    aaxhost::Effect source (description, stereoComponent);
    setAll (source, 0.15, 0.45, 0.85, true);

    // A mono target for a stereo source: the settings carry over between components.
    aaxhost::Effect target (description, monoComponent);
    ASSERT_EQ (target.setChunk (controlsChunk, source.chunk (controlsChunk)), AAX_SUCCESS);
    for (const char* id : {"threshold", "attack", "release"})
        EXPECT_EQ (target.value (id), source.value (id)) << id;
    // The library leaves the master bypass out of its controls chunk.
    EXPECT_EQ (target.value ("MasterBypassID"), 0.0);
    // Equal processor blocks show that the values reached the processor's state as well as the
    // parameters.
    EXPECT_EQ (target.chunk (processorChunk), source.chunk (processorChunk));
}

TEST_F (AaxWine, DamagedAndForeignProcessorChunksChangeNothing)
{
    aaxhost::Effect donor (description, stereoComponent);
    setAll (donor, 0.9, 0.9, 0.9, false);
    const auto good = donor.chunk (processorChunk);
    const auto goodControls = donor.chunk (controlsChunk);

    auto foreignRoot = good;
    // Both names are 17 characters long, so the overwrite shifts nothing and the block's stored
    // length still fits. The name alone makes it foreign.
    const std::string from = "TorvaleParameters", to = "OtherParameterSet";
    const auto at = std::search (foreignRoot.begin(), foreignRoot.end(), from.begin(), from.end());
    // Without a match the copy below would write past the end of the vector.
    ASSERT_NE (at, foreignRoot.end());
    std::copy (to.begin(), to.end(), at);

    const struct
    {
        const char* what;
        std::vector<uint8_t> data;
    } cases[] = {
        {"empty", {}},
        {"header only", {good.begin(), good.begin() + 8}},
        {"cut short", {good.begin(), good.end() - 20}},
        {"wrong magic", bytes (withByte ({good.begin(), good.end()}, 0, 'X'))},
        {"stored length zero", bytes (withStoredLengthZero ({good.begin(), good.end()}))},
        {"foreign parameter set", foreignRoot},
        {"noise", bytes (randomBlock (300, 7))},
        {"a controls chunk", goodControls},
    };

    aaxhost::Effect target (description, stereoComponent);
    // Moves release away from its default and from the donor's 0.9, so that both a reset to
    // defaults and a partly applied chunk would change the block.
    ASSERT_EQ (target.update ("release", 0.3), AAX_SUCCESS);
    const auto before = target.chunk (processorChunk);
    const auto controlsBefore = target.chunk (controlsChunk);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        target.clearAutomation();
        // The result code is left open here; what counts is that state and host hear nothing of
        // it. The target is not reset between cases, as each must leave it as it was.
        target.setChunk (processorChunk, c.data);
        EXPECT_EQ (target.chunk (processorChunk), before);
        EXPECT_EQ (target.chunk (controlsChunk), controlsBefore);
        EXPECT_TRUE (target.hostValues().empty()) << "the host was told of a change";
    }

    // A VST3 session's state holds the processor block first, then the framework's private data:
    // the processor takes the block.
    const auto vst3State = bytes (joinVst3State ({good.begin(), good.end()}, privateDataWithBypass (true)));
    // The same instance still takes a good block after all the refused ones.
    ASSERT_EQ (target.setChunk (processorChunk, vst3State), AAX_SUCCESS);
    EXPECT_EQ (target.chunk (processorChunk), good);
}

// The library's controls chunk is read entry by entry: an entry it can read is applied, the rest of
// a damaged chunk is ignored. Nothing may take a value the chunk does not carry, or leave [0, 1].
TEST_F (AaxWine, DamagedControlsChunksApplyOnlyTheEntriesTheyCarry)
{
    aaxhost::Effect donor (description, monoComponent);
    setAll (donor, 0.9, 0.9, 0.9, false);
    const auto goodControls = donor.chunk (controlsChunk);
    const auto donorState = donor.chunk (processorChunk);
    auto identifierDamaged = goodControls;
    // After the 4 header bytes come 'd' at 4, '_' at 5 and 't' at 6, so index 7 is the 'h'.
    identifierDamaged[7] = 0x7f; // "d_threshold" becomes "d_t\x7freshold"

    // The chunk: a 4-byte header, then per entry a type letter, '_', the identifier, its 0 and the
    // value; threshold's entry ends at byte 24.
    const struct
    {
        const char* what;
        std::vector<uint8_t> data;
        // True where threshold's entry survives whole: 4 header bytes, 2 for "d_", 9 for the name,
        // 1 for its 0 and 8 for the value make 24. A cut at 10 leaves just "d_thre".
        bool carriesThreshold;
    } cases[] = {
        {"empty", {}, false},
        {"header only", {goodControls.begin(), goodControls.begin() + 4}, false},
        {"cut inside the first entry", {goodControls.begin(), goodControls.begin() + 10}, false},
        {"cut after the first entry", {goodControls.begin(), goodControls.begin() + 24}, true},
        {"cut short", {goodControls.begin(), goodControls.end() - 3}, true},
        {"first identifier damaged", identifierDamaged, false},
        {"noise", bytes (randomBlock (64, 3)), false},
        {"a processor chunk", donorState, false},
    };

    aaxhost::Effect target (description, monoComponent);
    ASSERT_EQ (target.update ("release", 0.3), AAX_SUCCESS);
    const auto before = target.chunk (processorChunk);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A damaged chunk may rightly change values here, so each case starts again from the same
        // state.
        ASSERT_EQ (target.setChunk (processorChunk, before), AAX_SUCCESS);
        const std::map<std::string, double> prior{{"threshold", target.value ("threshold")},
                                                  {"attack", target.value ("attack")},
                                                  {"release", target.value ("release")}};
        target.setChunk (controlsChunk, c.data);
        for (const auto& [id, was] : prior)
        {
            const auto now = target.value (id.c_str());
            // Compared exactly: release, for instance, may stay near 0.3 or become the donor's
            // 0.9, but a value pieced together from a cut entry matches neither.
            EXPECT_TRUE (now == was || now == donor.value (id.c_str())) << id << " became " << now;
        }
        EXPECT_EQ (target.value ("threshold"),
                   c.carriesThreshold ? donor.value ("threshold") : prior.at ("threshold"));
        EXPECT_EQ (target.value ("MasterBypassID"), 0.0);
    }

    // The undamaged chunk still applies in full after the damaged ones, which also shows that the
    // donor's values were there to be read.
    ASSERT_EQ (target.setChunk (controlsChunk, goodControls), AAX_SUCCESS);
    EXPECT_EQ (target.chunk (processorChunk), donorState);
}
