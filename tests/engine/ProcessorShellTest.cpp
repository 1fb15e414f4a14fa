/*
 * Tests the processor around the gate: its fixed answers to the host, the bus layouts, the saved
 * state, the transport flag and what happens when parameters change during processing. State
 * blocks come either from save or, byte by byte, from blockAround, and go back in through restore
 * or setStateInformation. The result is then read from the raw parameter values, a second save or
 * the gate's own state. Most tests first move the processor away from the outcome they expect, so
 * that doing nothing cannot pass. The last test runs a second thread as the host and shares only
 * atomics and the processor with it.
 */
#include "AudioTestHelpers.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

using namespace enginetest;
using namespace testaudio;

namespace
{
juce::MemoryBlock save (TORVALEAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (TORVALEAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// A state block around arbitrary text, built byte by byte as a host would store it.
juce::MemoryBlock blockAround (const juce::String& text, juce::int64 storedLength = -1)
{
    // The pointer refers to the string's own storage, so it is usable only while text lives.
    const auto utf8 = text.toRawUTF8();
    const auto length = (juce::uint32) std::strlen (utf8);
    juce::MemoryOutputStream out;
    // writeInt stores the low byte first, so this number appears in the block as the characters
    // "VC2!".
    out.writeInt (0x21324356);
    // A negative storedLength means the true length. Any other value lets the header disagree with
    // the text, as the cases with 60 and 100000 need.
    out.writeInt ((int) (storedLength < 0 ? length : (juce::uint32) storedLength));
    out.write (utf8, length);
    // The closing zero byte is not counted in the stored length, so a block is 8 + length + 1
    // bytes.
    out.writeByte (0);
    return out.getMemoryBlock();
}

// A null value leaves that PARAM element out altogether. The others are inserted as given, which
// lets a test write text such as "nan" or "1e999" that a save would not be asked to produce.
juce::String stateXml (const char* tag, const char* threshold, const char* attack, const char* release)
{
    juce::String xml = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <") + tag + ">";
    if (threshold != nullptr)
        xml << "<PARAM id=\"threshold\" value=\"" << threshold << "\"/>";
    if (attack != nullptr)
        xml << "<PARAM id=\"attack\" value=\"" << attack << "\"/>";
    if (release != nullptr)
        xml << "<PARAM id=\"release\" value=\"" << release << "\"/>";
    return xml + "</" + tag + ">";
}

// The tolerance absorbs float rounding but is far below the 0.1 step, so a value one step off
// still fails.
void expectSettings (TORVALEAudioProcessor& processor, GateSettings expected)
{
    const auto raw = rawSettings (processor);
    EXPECT_NEAR (raw.thresholdDb, expected.thresholdDb, 1e-4f);
    EXPECT_NEAR (raw.attackMs, expected.attackMs, 1e-4f);
    EXPECT_NEAR (raw.releaseMs, expected.releaseMs, 1e-4f);
}

// The position starts empty, which stands for a host that has a play head but reports no position.
struct StubPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};
} // namespace

TEST (ProcessorShell, AnswersTheHostsFixedQuestions)
{
    TORVALEAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "TORVALE");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.signalPresent.load());
    EXPECT_FALSE (processor.transportRunning.load());

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // The one program is the default settings; a program that does not exist changes nothing.
    const auto plainValues = [&processor]
    {
        // The values follow the order of ParameterSpecs::all, so the vectors compared with them
        // must list threshold, attack and release in that order.
        std::vector<float> values;
        for (const auto& spec : ParameterSpecs::all)
            values.push_back (processor.parameters.getRawParameterValue (spec.id)->load());
        return values;
    };
    const std::vector<float> changed{-30.0f, 5.0f, 300.0f}, defaults{-68.0f, 26.0f, 200.0f};
    for (size_t i = 0; i < changed.size(); ++i)
        if (auto* parameter = processor.parameters.getParameter (ParameterSpecs::all[i].id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (changed[i]));
    ASSERT_EQ (plainValues(), changed);
    // The missing program is tried while the changed values are still in place. After program 0
    // has brought back the defaults, an unwanted reset could no longer be noticed.
    processor.setCurrentProgram (5);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (plainValues(), changed);
    processor.setCurrentProgram (0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (plainValues(), defaults);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    for (const int index : {1, -1, 99})
        EXPECT_EQ (processor.getProgramName (index), "");
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getProgramName (0), "Default");

    ASSERT_TRUE (processor.hasEditor());
    {
        // The caller owns the editor. The inner scope destroys it while the processor it refers to
        // is still alive.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (&editor->processor, &processor);
    }

    // Buses: one stereo input and one stereo output, neither added to nor removed.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
    EXPECT_FALSE (processor.addBus (true));
    EXPECT_FALSE (processor.addBus (false));
    EXPECT_FALSE (processor.removeBus (true));
    EXPECT_FALSE (processor.removeBus (false));
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (ProcessorShell, LeavesTheMidiBufferAlone)
{
    auto processor = makeProcessor (2, 48000.0);
    juce::AudioBuffer<float> buffer = toBuffer (noise (256, -20.0f), 2);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 10);
    // The block is processed in place with one event at sample 10, and the event's count, position
    // and type must all survive.
    processor->processBlock (buffer, midi);
    ASSERT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ ((*midi.begin()).samplePosition, 10);
    EXPECT_TRUE ((*midi.begin()).getMessage().isNoteOn());
}

TEST (ProcessorShell, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* what;
        Set input;
        Set output;
        bool accepted;
    };
    // The channel set decides, not the channel count: two discrete channels are refused although
    // stereo also has two.
    const Case cases[] = {
        {"mono/mono", Set::mono(), Set::mono(), true},
        {"stereo/stereo", Set::stereo(), Set::stereo(), true},
        {"mono/stereo", Set::mono(), Set::stereo(), false},
        {"stereo/mono", Set::stereo(), Set::mono(), false},
        {"disabled input", Set::disabled(), Set::stereo(), false},
        {"disabled output", Set::stereo(), Set::disabled(), false},
        {"both disabled", Set::disabled(), Set::disabled(), false},
        {"5.1", Set::create5point1(), Set::create5point1(), false},
        {"LCR", Set::createLCR(), Set::createLCR(), false},
        {"quadraphonic", Set::quadraphonic(), Set::quadraphonic(), false},
        {"two discrete channels", Set::discreteChannels (2), Set::discreteChannels (2), false},
        {"one discrete channel", Set::discreteChannels (1), Set::discreteChannels (1), false},
        {"7.1.4", Set::create7point1point4(), Set::create7point1point4(), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new processor for each case, so that a refused layout leaves the default stereo buses
        // and not those of an earlier case.
        TORVALEAudioProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted);
        // The check above only asks, while this call applies the layout. Both must give the same
        // answer.
        EXPECT_EQ (processor.setBusesLayout (layout), c.accepted);
        // After a refusal both buses keep their two default channels.
        const int expectedChannels = c.accepted ? c.input.size() : 2;
        EXPECT_EQ (processor.getTotalNumInputChannels(), expectedChannels);
        EXPECT_EQ (processor.getTotalNumOutputChannels(), expectedChannels);
    }

    // Disabling a bus goes through the same rule.
    TORVALEAudioProcessor processor;
    EXPECT_FALSE (processor.getBus (true, 0)->enable (false));
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabled());
}

TEST (ProcessorShell, SavesTheParameterTreeAsAOneLineXmlBlock)
{
    TORVALEAudioProcessor processor;
    const auto block = save (processor);
    // Nine bytes are overhead: 4 for the magic number, 4 for the length and 1 for the closing
    // zero. A larger block makes the header reads below valid and keeps size - 9 above zero.
    ASSERT_GT (block.getSize(), 9u);

    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0) << "magic 0x21324356, little-endian";
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const juce::String text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) block.getSize() - 9);
    // A string ends at the first zero byte, so a zero inside the text would make this count
    // smaller than the stored length.
    EXPECT_EQ ((size_t) text.getNumBytesAsUTF8(), block.getSize() - 9) << "no zero byte inside the text";
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TorvaleParameters");
    ASSERT_EQ (xml->getNumChildElements(), 3);
    const std::pair<const char*, double> expected[] = {
        {"threshold", -68.0}, {"attack", 26.0}, {"release", 200.0}};
    for (const auto& [id, value] : expected)
    {
        // Looking children up by id keeps the check independent of their order in the tree.
        const auto* child = xml->getChildByAttribute ("id", id);
        ASSERT_NE (child, nullptr) << id;
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_NEAR (child->getDoubleAttribute ("value"), value, 1e-4) << id;
    }

    TORVALEAudioProcessor fresh;
    // Every setting is moved off its default first, so the defaults found afterwards must have
    // come from the block.
    setParameters (fresh, {-20.0f, 3.0f, 30.0f});
    restore (fresh, block);
    expectSettings (fresh, defaultSettings);
}

TEST (ProcessorShell, StateRoundTripIsExactAndByteIdentical)
{
    const GateSettings cases[] = {
        defaultSettings, {-45.3f, 0.1f, 499.9f}, {-80.0f, 50.0f, 5.0f}, {-10.0f, 12.3f, 123.4f}};
    for (const auto& settings : cases)
    {
        SCOPED_TRACE (settings.thresholdDb);
        TORVALEAudioProcessor original;
        setParameters (original, settings);
        // The stored floats are the reference, not the literals, because snapping can leave a
        // value a rounding error away from the number written in the table.
        const auto exact = rawSettings (original);
        const auto block = save (original);

        // Change everything, then bring the block back.
        setParameters (original, {-33.3f, 44.4f, 333.3f});
        restore (original, block);
        const auto back = rawSettings (original);
        EXPECT_EQ (back.thresholdDb, exact.thresholdDb);
        EXPECT_EQ (back.attackMs, exact.attackMs);
        EXPECT_EQ (back.releaseMs, exact.releaseMs);
        // Saving again must give the same bytes, so a load followed by a save does not look like a
        // change to a host that compares blocks.
        EXPECT_EQ (save (original), block);

        TORVALEAudioProcessor other;
        restore (other, block);
        EXPECT_EQ (save (other), block);
        EXPECT_EQ (rawSettings (other).thresholdDb, exact.thresholdDb);
    }
}

TEST (ProcessorShell, ForeignOrDamagedBlocksChangeNothing)
{
    TORVALEAudioProcessor source;
    setParameters (source, {-30.0f, 1.0f, 100.0f});
    const auto valid = save (source);

    struct Case
    {
        juce::String what;
        juce::MemoryBlock block;
    };
    std::vector<Case> cases;
    cases.push_back ({"empty", {}});
    // Sizes 1 to 7 cut the header short. Size 8 holds a complete header with no text behind it.
    for (size_t size = 1; size <= 8; ++size)
        cases.push_back (
            {"first " + juce::String ((int) size) + " bytes", juce::MemoryBlock (valid.getData(), size)});
    {
        auto wrongMagic = valid;
        static_cast<char*> (wrongMagic.getData())[0] = 'W';
        cases.push_back ({"wrong magic", wrongMagic});
    }
    {
        auto zeroLength = valid;
        // Bytes 4 to 7 hold the stored length, right after the magic number.
        zeroLength.copyFrom ("\0\0\0\0", 4, 4);
        cases.push_back ({"stored length 0", zeroLength});
    }
    {
        auto negativeLength = valid;
        // Read as a signed 32-bit integer, this length is negative. The swap keeps the stored
        // bytes little-endian on any machine.
        const juce::uint32 length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x80000010);
        negativeLength.copyFrom (&length, 4, 4);
        cases.push_back ({"stored length with the top bit set", negativeLength});
    }
    cases.push_back ({"truncated XML", juce::MemoryBlock (valid.getData(), valid.getSize() / 2)});
    // The declaration, the space and the root tag take 58 characters, so a length of 60 ends the
    // text at "<P", inside the first PARAM.
    cases.push_back ({"stored length shorter than the XML",
                      blockAround (stateXml ("TorvaleParameters", "-20", "2", "20"), 60)});
    cases.push_back ({"not XML", blockAround ("hello, world")});
    cases.push_back (
        {"another plug-in's tree", blockAround (stateXml ("OtherParameters", "-20", "2", "20"))});
    cases.push_back ({"a prefix of the tag", blockAround (stateXml ("Torvale", "-20", "2", "20"))});
    // The threshold and release around the bad attack are valid, so a loader that applied values
    // one by one would be caught by the changed -20 or 20. 1e999 is too large even for a double,
    // while 1e39 fits a double but exceeds the float limit of about 3.4e38.
    for (const char* bad : {"nan", "NaN", "inf", "-inf", "Infinity", "1e999", "-nan", "1e39", "-1e39"})
        cases.push_back ({juce::String ("attack value ") + bad,
                          blockAround (stateXml ("TorvaleParameters", "-20", bad, "20"))});
    {
        // The fixed seed gives the same 200 bytes on every run. They follow a genuine 8-byte
        // header, so the block gets past the check of the magic number.
        std::mt19937 rng (3);
        juce::MemoryBlock garbage (valid.getData(), 8);
        for (int i = 0; i < 200; ++i)
        {
            const char byte = (char) (rng() % 256);
            garbage.append (&byte, 1);
        }
        cases.push_back ({"garbage after the header", garbage});
    }

    // A UTF-8 lead byte as the last character, its continuation bytes missing: once before the
    // closing zero byte, once as the very last byte of the block.
    {
        auto dangling = blockAround ("<TorvaleParameters/>");
        // Size - 2 is the last character of the text, just before the closing zero. 0xe9 announces
        // a three-byte sequence, so two continuation bytes are missing.
        static_cast<unsigned char*> (dangling.getData())[dangling.getSize() - 2] = 0xe9;
        cases.push_back ({"dangling UTF-8 lead byte", dangling});
        // Without the closing zero, a decoder that trusted the lead byte would read beyond the
        // block. The earlier case is unaffected, since push_back stored its own copy.
        dangling.setSize (dangling.getSize() - 1);
        cases.push_back ({"dangling UTF-8 lead byte, no closing zero", dangling});
        // 0xf4 announces four bytes, so three of them would lie beyond the end.
        static_cast<unsigned char*> (dangling.getData())[dangling.getSize() - 1] = 0xf4;
        cases.push_back ({"dangling four-byte lead byte", dangling});
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TORVALEAudioProcessor processor;
        // These settings differ from the defaults and from the values in every block above, so
        // both a partial load and a reset to the defaults would show.
        setParameters (processor, {-50.0f, 7.0f, 70.0f});
        const auto before = save (processor);
        processor.setStateInformation (c.block.getData(), (int) c.block.getSize());
        expectSettings (processor, {-50.0f, 7.0f, 70.0f});
        EXPECT_EQ (save (processor), before);
    }
}

TEST (ProcessorShell, AcceptedBlocksAreReadAsTheHostWroteThem)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        GateSettings expected;
    };
    // Steps count from each minimum: 2.26 is 21.6 steps above 0.1, so it becomes step 22, which is
    // 2.3. Finite values outside the range are clamped, and 1e30 still fits a float, unlike the
    // 1e39 that makes a block be refused.
    const Case cases[] = {
        {"root tag in other letter case",
         blockAround (stateXml ("torvaleparameters", "-20", "2", "20")),
         {-20.0f, 2.0f, 20.0f}},
        {"stored length beyond the block",
         blockAround (stateXml ("TorvaleParameters", "-20", "2", "20"), 100000),
         {-20.0f, 2.0f, 20.0f}},
        {"a parameter missing takes its default",
         blockAround (stateXml ("TorvaleParameters", "-20", nullptr, "20")),
         {-20.0f, 26.0f, 20.0f}},
        {"values between steps snap",
         blockAround (stateXml ("TorvaleParameters", "-45.04", "2.26", "20.01")),
         {-45.0f, 2.3f, 20.0f}},
        {"values out of range are clamped",
         blockAround (stateXml ("TorvaleParameters", "5", "0", "-5")),
         {-10.0f, 0.1f, 5.0f}},
        {"large values are clamped",
         blockAround (stateXml ("TorvaleParameters", "-1e30", "1e30", "1e6")),
         {-80.0f, 50.0f, 500.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TORVALEAudioProcessor processor;
        // The attack starts at 7, so the 26 expected for the missing parameter shows that it
        // returns to its default and does not keep its old value.
        setParameters (processor, {-50.0f, 7.0f, 70.0f});
        restore (processor, c.block);
        expectSettings (processor, c.expected);

        // Whatever came in, the gate runs with values it can use.
        processor.prepareToPlay (48000.0, 512);
        // The block is 4096 samples long although 512 were announced, so the restored values also
        // run through an oversized block.
        auto buffer = toBuffer (noise (4096, -30.0f), 2);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        EXPECT_TRUE (allFinite (buffer));
        EXPECT_GT (processor.getGate().attackCoefficient, 0.0f);
        EXPECT_LT (processor.getGate().releaseCoefficient, 1.0f);
    }
}

TEST (ProcessorShell, RestoringStateLeavesTheGateRunning)
{
    auto processor = makeProcessor (2, 48000.0);
    setParameters (*processor, {-40.0f, 10.0f, 100.0f});
    // Two blocks cover the first 6000 samples: silence, then loud noise, then 1000 samples of
    // silence. They leave the gate in the middle of its hold time.
    auto signal = channels (join ({silence (2000), noise (3000, -10.0f), silence (6000)}), 2);
    processBlock (*processor, signal, 0, 5000);
    processBlock (*processor, signal, 5000, 1000);

    // This must be a copy, because the gate goes on changing and is compared with this moment
    // below.
    const GateEngine before = processor->getGate();
    const float reductionBefore = processor->channelReductionDb[0].load();
    // With no hold time left, a restore that reset the gate could go unnoticed.
    ASSERT_GT (before.holdSamplesLeft, 0);

    TORVALEAudioProcessor other;
    setParameters (other, {-20.0f, 0.1f, 5.0f});
    restore (*processor, save (other));

    const auto& after = processor->getGate();
    expectSameGateState (after, before);
    // The new attack is already stored as a parameter, but the coefficient stays as it was until a
    // block is processed.
    EXPECT_EQ (after.attackCoefficient, before.attackCoefficient);
    EXPECT_EQ (processor->channelReductionDb[0].load(), reductionBefore);

    // The restored values take effect from the next block, on the running state.
    processBlock (*processor, signal, 6000, 10);
    // 0.1 ms at 48000 Hz is 4.8 samples, so the coefficient is exp(-1 / 4.8), about 0.812. The
    // former 10 ms gave 480 samples and about 0.998.
    EXPECT_NEAR (processor->getGate().attackCoefficient, std::exp (-1.0 / 4.8), 1e-6);
    // Ten more silent samples take exactly ten off the hold count, so the hold continues and does
    // not start again.
    EXPECT_EQ (processor->getGate().holdSamplesLeft, before.holdSamplesLeft - 10);
}

TEST (ProcessorShell, BlockWithoutChannelsLeavesEverythingAlone)
{
    auto processor = makeProcessor (2, 48000.0);
    auto signal = channels (noise (3000, -10.0f), 2);
    processInBlocks (*processor, signal, 3000);
    // The flag must be set beforehand, or a block that wrongly cleared it would not be noticed.
    ASSERT_TRUE (processor->signalPresent.load());

    const GateEngine before = processor->getGate();
    const float reductionBefore = processor->channelReductionDb[0].load();
    // The attack changes without a block being run, so any update of the coefficients in the empty
    // block would become visible.
    setParameter (*processor, ParameterIDs::attack, 0.1f);

    // The buffer has 64 samples but no channels, which is a different case from a block of length
    // zero.
    juce::AudioBuffer<float> noChannels (0, 64);
    juce::MidiBuffer midi;
    processor->processBlock (noChannels, midi);

    const auto& after = processor->getGate();
    EXPECT_TRUE (processor->signalPresent.load());
    expectSameGateState (after, before);
    EXPECT_EQ (after.attackCoefficient, before.attackCoefficient) << "not even the coefficients";
    EXPECT_EQ (processor->channelReductionDb[0].load(), reductionBefore);
}

TEST (ProcessorShell, TransportRunningFollowsThePlayHead)
{
    struct Case
    {
        const char* what;
        bool hasPlayHead;
        bool hasPosition;
        bool playing;
        bool recording;
        bool expected;
    };
    // Without a position the playing and recording columns are not used, and the flag has to
    // become false.
    const Case cases[] = {
        {"playing", true, true, true, false, true},
        {"recording", true, true, false, true, true},
        {"both", true, true, true, true, true},
        {"stopped", true, true, false, false, false},
        {"no position", true, false, false, false, false},
        {"no play head", false, false, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeProcessor (2, 48000.0);
        StubPlayHead head;
        if (c.hasPosition)
        {
            juce::AudioPlayHead::PositionInfo info;
            info.setIsPlaying (c.playing);
            info.setIsRecording (c.recording);
            head.position = info;
        }

        // Start from the opposite answer so the block has to change it.
        StubPlayHead opposite;
        juce::AudioPlayHead::PositionInfo info;
        info.setIsPlaying (!c.expected);
        opposite.position = info;
        processor->setPlayHead (&opposite);
        auto signal = channels (noise (128, -20.0f), 2);
        processBlock (*processor, signal, 0, 64);
        // Confirms the starting point. Otherwise a flag that never moved could pass the check that
        // follows.
        ASSERT_EQ (processor->transportRunning.load(), !c.expected);

        processor->setPlayHead (c.hasPlayHead ? &head : nullptr);
        processBlock (*processor, signal, 64, 64);
        EXPECT_EQ (processor->transportRunning.load(), c.expected);
        // Both stub heads are destroyed at the end of this pass before the processor, which was
        // declared first, so its pointer to them is cleared here.
        processor->setPlayHead (nullptr);
    }
}

// The host moves the parameters and saves or restores the state on other threads while the audio
// thread runs: every block still sees usable values and the output stays finite and never louder.
TEST (ProcessorShell, ParametersChangedFromAnotherThreadWhileProcessing)
{
    auto processor = makeProcessor (2, 48000.0, 256);
    TORVALEAudioProcessor other;
    // The two blocks lie far apart in all three settings, so each restore makes a large jump.
    setParameters (other, {-20.0f, 0.1f, 5.0f});
    const auto blockA = save (other);
    setParameters (other, {-80.0f, 50.0f, 500.0f});
    const auto blockB = save (other);

    const Channels input = channels (join ({noise (24000, -20.0f), sweep (24000, -90.0f, 0.0f)}), 2);

    for (const bool viaState : {false, true})
    {
        SCOPED_TRACE (viaState ? "state restores" : "parameter changes");
        // Both counters are atomic because the two threads share them. The thread captures them by
        // reference, so it must be joined before this scope ends.
        std::atomic<bool> done{false};
        std::atomic<int> changes{0};
        std::thread host (
            [&]
            {
                std::mt19937 rng (17);
                std::uniform_real_distribution<float> unit (0.0f, 1.0f);
                while (!done.load())
                {
                    if (viaState)
                    {
                        // Even counts load the first block and odd counts the second, so the
                        // settings change on every pass.
                        restore (*processor, (changes.load() % 2) == 0 ? blockA : blockB);
                        juce::MemoryBlock saved;
                        processor->getStateInformation (saved);
                    }
                    else
                    {
                        for (auto* parameter : processor->getParameters())
                            parameter->setValueNotifyingHost (unit (rng));
                    }
                    // Counted after the whole change, so the waiting loops below see only finished
                    // ones.
                    ++changes;
                }
            });

        // The rounds overlap the other thread's changes however the scheduler runs it: on a loaded
        // machine it may not have started before the first rounds are over.
        while (changes.load() == 0)
            std::this_thread::yield();
        // Failures are collected in a flag so that the code always reaches the join. Leaving this
        // scope with the thread still joinable would end the whole program.
        bool allGood = true;
        // Runs at least 20 rounds and goes on until three changes are counted. The cap of 10000
        // keeps a stalled host thread from holding the test forever, and the first failure ends
        // the loop.
        for (int round = 0; (round < 20 || changes.load() < 3) && round < 10000 && allGood; ++round)
        {
            // Processing works in place, so each round starts from a new copy and the input stays
            // available for the comparison.
            auto output = input;
            processInBlocks (*processor, output, 256);
            for (size_t ch = 0; ch < 2 && allGood; ++ch)
                for (size_t i = 0; i < input[0].size() && allGood; ++i)
                    allGood =
                        std::isfinite (output[ch][i]) && std::abs (output[ch][i]) <= std::abs (input[ch][i]);
            // Read between rounds on the thread that also makes the processBlock calls, so no
            // block is running meanwhile.
            const auto& gate = processor->getGate();
            allGood = allGood && gate.attackCoefficient > 0.0f && gate.attackCoefficient < 1.0f &&
                      gate.releaseCoefficient > 0.0f && gate.releaseCoefficient < 1.0f;
        }
        // Has to come before the join, because the host thread loops until it sees this flag.
        done = true;
        host.join();

        EXPECT_TRUE (allGood);
        // At least two changes mean that, in the state pass, both blocks have been restored.
        EXPECT_GT (changes.load(), 1);
        // The host thread has finished by now, so these are its final values, and they must lie
        // within the legal ranges.
        const auto raw = rawSettings (*processor);
        EXPECT_TRUE (raw.thresholdDb >= -80.0f && raw.thresholdDb <= -10.0f);
        EXPECT_TRUE (raw.attackMs >= 0.1f && raw.attackMs <= 50.0f);
        EXPECT_TRUE (raw.releaseMs >= 5.0f && raw.releaseMs <= 500.0f);
    }
}
