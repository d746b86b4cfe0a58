# Warnings apply to our own files only; JUCE's headers come in as system headers so their
# noise never hides ours.
add_library(orvalith_warnings INTERFACE)
target_compile_options(orvalith_warnings INTERFACE
    -Wall -Wextra -Wno-unused-parameter
    $<IF:$<CXX_COMPILER_ID:GNU>,-Wshadow=local,-Wshadow-uncaptured-local> # clang spells it differently
    -Wnon-virtual-dtor)

# Settings every JUCE-based target of ours shares.
add_library(orvalith_juce_defaults INTERFACE)
target_compile_definitions(orvalith_juce_defaults INTERFACE
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_JACK=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
