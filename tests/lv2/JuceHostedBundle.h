#pragma once

#include "Lv2Bundle.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The built bundle as the framework's LV2 hosting finds it. The hosting reads the user's ~/.lv2 and the
// system folders when it is made (loading another path into the same world later leaks inside its copy
// of lilv): a home of the test's own, whose ~/.lv2 holds the bundle as after the quick start, is where
// it finds the plug-in.
class JuceHostedBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (home.isReady());
        format = std::make_unique<juce::LV2PluginFormat>();
        format->findAllTypesForFile (types, lv2bundle::uri);
        ASSERT_EQ (types.size(), 1);
    }

    void TearDown() override
    {
        types.clear();
        format.reset();
    }

    lv2bundle::ScopedLv2Home home;
    std::unique_ptr<juce::LV2PluginFormat> format;
    juce::OwnedArray<juce::PluginDescription> types;
};
