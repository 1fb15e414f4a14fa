target_sources(TORVALE PRIVATE
    audio-engine/GateEngine.cpp
    audio-engine/Parameters.cpp
    audio-engine/PluginProcessor.cpp)
