#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// JUCE is started once so that benchmarks of GUI classes (images, fonts, components) work.
int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
