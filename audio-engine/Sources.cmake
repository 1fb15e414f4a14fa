# Every source file of audio-engine/ is part of the shared code.
file(GLOB torvale_audio_engine_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/audio-engine/*.cpp")
target_sources(TORVALE PRIVATE ${torvale_audio_engine_sources})
