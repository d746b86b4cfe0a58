# One switch builds everything (plug-ins, tests, tools) with ASan and UBSan, so the sanitized
# test run exercises exactly the code that ships.
if(ORVALITH_SANITIZE)
    set(_orvalith_san_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined
                            -fno-omit-frame-pointer)
    add_compile_options(${_orvalith_san_flags})
    add_link_options(-fsanitize=address,undefined)
endif()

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
