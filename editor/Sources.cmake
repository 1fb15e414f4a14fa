# Every source file of editor/ is part of the shared code.
file(GLOB torvale_editor_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/editor/*.cpp")
target_sources(TORVALE PRIVATE ${torvale_editor_sources})
