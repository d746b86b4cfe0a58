# One switch builds everything (plug-ins, tests, tools) with ASan and UBSan, so the sanitized
# test run exercises exactly the code that ships. It optimises at -O1, the level the sanitizers
# are made for: they check the same at -O2, but compiling their checks at -O2 takes twice as long.
if(ORVALITH_SANITIZE)
    set(_orvalith_san_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined
                            -fno-omit-frame-pointer -O1)
    add_compile_options(${_orvalith_san_flags})
    add_link_options(-fsanitize=address,undefined)
endif()

# Build-time tools that only produce files for the build skip the sanitizers.
function(orvalith_without_sanitizers target)
    if(ORVALITH_SANITIZE)
        foreach(property COMPILE_OPTIONS LINK_OPTIONS)
            get_target_property(options ${target} ${property})
            if(options)
                list(REMOVE_ITEM options ${_orvalith_san_flags} -fsanitize=address,undefined)
                set_target_properties(${target} PROPERTIES ${property} "${options}")
            endif()
        endforeach()
    endif()
endfunction()

# Test hosts that load and unload plug-in libraries run with sanitizer defaults of their own.
function(orvalith_plugin_host_sanitizer_defaults target)
    if(ORVALITH_SANITIZE)
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/HostSanitizerDefaults.cpp)
    endif()
endfunction()
