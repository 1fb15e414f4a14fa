# Project-wide compiler settings. No fast-math: the gate must see NaN and infinity.

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_library(torvale_warnings INTERFACE)
target_compile_options(torvale_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wno-unused-parameter -fno-fast-math
    # gcc 12 misreads JUCE 7's ListenerList iterator bookkeeping as a dangling pointer.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)

option(TORVALE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TORVALE_RTSAN "Build the real-time checks with RealtimeSanitizer (clang 20 or newer)" OFF)
option(TORVALE_FUZZ "Build the libFuzzer targets (clang)" OFF)

if(TORVALE_SANITIZE OR TORVALE_FUZZ)
    # Undefined behaviour is reported and, through UBSAN_OPTIONS=halt_on_error=1, fatal; being
    # recoverable lets tests/support/ubsan.supp name the framework's own known reports.
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

if(TORVALE_FUZZ)
    # Coverage for libFuzzer in everything the fuzz targets link; only they link the fuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(TORVALE_RTSAN)
    # clang 22 stumbles over a template constructor in JUCE 7's headers without
    # -fdelayed-template-parsing.
    add_compile_options(-fsanitize=realtime -fdelayed-template-parsing)
    add_link_options(-fsanitize=realtime)
endif()
