# The fuzz build: libFuzzer's coverage hooks everywhere, so the fuzzer sees into the shared code
# and the framework alike; the targets themselves link libFuzzer's main (tests/fuzz).
if(ORVALITH_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "ORVALITH_FUZZ needs clang (scripts/fuzz.sh configures it)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# The ThreadSanitizer build of the threaded code's tests (scripts/tsan.sh).
if(ORVALITH_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
