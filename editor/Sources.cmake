target_sources(TORVALE PRIVATE
    editor/PluginEditor.cpp)
