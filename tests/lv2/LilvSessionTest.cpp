// What a host keeping one instance learns of the three parameters over LV2: the module's patch:Set
// messages after instantiation, after each state restore and in answer to patch:Get, and
// state:StateChanged only for changes the host does not already know of. A host shows and automates
// from these values, so each must equal the plug-in's own.

#include "LilvHost.h"
#include "Lv2Bundle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

namespace
{
using Values = std::map<std::string, float>;

const Values defaults{{"threshold", -68.0f}, {"attack", 26.0f}, {"release", 200.0f}};
const Values changed{{"threshold", -30.0f}, {"attack", 5.0f}, {"release", 300.0f}};

struct Lv2Session : ::testing::Test
{
    lilvhost::Session session{lv2bundle::searchFolder(), lv2bundle::uri, 48000.0, 256};

    void SetUp() override { ASSERT_EQ (session.error(), ""); }

    void apply (const Values& values)
    {
        for (const auto& [id, value] : values)
            session.set (id, value);
        session.run();
    }

    // The values the plug-in reports in answer to a patch:Get for all of them.
    Values asked()
    {
        session.get (std::nullopt);
        return session.run().values;
    }
};

void expectValues (const Values& actual, const Values& wanted)
{
    ASSERT_EQ (actual.size(), wanted.size());
    for (const auto& [id, value] : wanted)
    {
        ASSERT_EQ (actual.count (id), 1u) << id;
        EXPECT_NEAR (actual.at (id), value, 1e-3) << id;
    }
}
} // namespace

TEST_F (Lv2Session, ReportsEveryParameterOnceAfterInstantiation)
{
    const auto first = session.run();
    expectValues (first.values, defaults);
    EXPECT_EQ (first.patchSets, 3);
    EXPECT_EQ (first.stateChanges, 0);

    const auto second = session.run();
    EXPECT_EQ (second.patchSets, 0);
}

TEST_F (Lv2Session, AnswersPatchGetForOneOrAllParameters)
{
    session.run();
    const std::string self = lv2bundle::uri;
    const struct
    {
        const char* what;
        std::optional<std::string> property, subject;
        Values wanted;
    } cases[] = {
        {"no property", {}, {}, defaults},
        {"no property, the plug-in as subject", {}, self, defaults},
        {"one property", "attack", {}, {{"attack", 26.0f}}},
        {"one property, the plug-in as subject", "release", self, {{"release", 200.0f}}},
        {"a property the plug-in does not have", "ratio", {}, {}},
        {"another subject", {}, std::string ("urn:torvale:someone-else"), {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        session.get (c.property, c.subject);
        const auto answer = session.run();
        expectValues (answer.values, c.wanted);
        EXPECT_EQ (answer.patchSets, (int) c.wanted.size());
        EXPECT_EQ (answer.stateChanges, 0);
    }
}

TEST_F (Lv2Session, HostsOwnSetTakesEffectWithoutAStateChangeNotice)
{
    session.run();
    session.set ("threshold", -40.0f);
    const auto afterSet = session.run();
    EXPECT_EQ (afterSet.stateChanges, 0);
    expectValues (asked(), {{"threshold", -40.0f}, {"attack", 26.0f}, {"release", 200.0f}});
}

TEST_F (Lv2Session, ReportsEveryParameterAfterARestoreIncludingUnchangedOnes)
{
    session.run();
    apply ({{"threshold", -28.0f}});
    const auto saved = session.saveState();
    ASSERT_NE (saved, "");

    // A second instance as a host makes it when a session loads: at its defaults, then restored.
    // Only the threshold differs, yet the host has to hear all three.
    lilvhost::Session loaded (lv2bundle::searchFolder(), lv2bundle::uri, 48000.0, 256);
    ASSERT_EQ (loaded.error(), "");
    ASSERT_TRUE (loaded.restoreState (saved));
    const auto first = loaded.run();
    expectValues (first.values, {{"threshold", -28.0f}, {"attack", 26.0f}, {"release", 200.0f}});
    EXPECT_EQ (first.stateChanges, 0);

    // Restored again over other values: every value reported, none a change of the plug-in's own.
    for (const auto& [id, value] : changed)
        loaded.set (id, value);
    loaded.run();
    ASSERT_TRUE (loaded.restoreState (saved));
    const auto again = loaded.run();
    expectValues (again.values, {{"threshold", -28.0f}, {"attack", 26.0f}, {"release", 200.0f}});
    EXPECT_EQ (again.stateChanges, 0);
}

TEST_F (Lv2Session, DefaultPresetGivesTheDefaultSettings)
{
    // The framework's one program, listed beside the factory presets.
    const auto labels = session.presetLabels();
    ASSERT_EQ (std::count (labels.begin(), labels.end(), "Default"), 1);

    session.run();
    apply (changed);
    expectValues (asked(), changed);

    ASSERT_TRUE (session.restorePreset ("Default"));
    const auto afterPreset = session.run();
    expectValues (afterPreset.values, defaults);
    EXPECT_EQ (afterPreset.stateChanges, 0);
    expectValues (asked(), defaults);

    // And the state a host saves after it holds the defaults too.
    lilvhost::Session other (lv2bundle::searchFolder(), lv2bundle::uri, 48000.0, 256);
    ASSERT_EQ (other.error(), "");
    other.run();
    for (const auto& [id, value] : changed)
        other.set (id, value);
    other.run();
    ASSERT_TRUE (other.restoreState (session.saveState()));
    expectValues (other.run().values, defaults);
}
