# The framework's modules, each compiled once per configuration into a static library of its own.
#
# A framework module is an interface target that hands its sources to every target linking it,
# so each program that linked the modules compiled them again. Here the modules are split by
# what configures them:
#   orvalith_framework_graphics  core, events and graphics,
#   orvalith_framework_gui       data structures, GUI and audio basics: both configured as the
#                                product, and shared by the product, the hosting test harness
#                                and the asset painter
#   orvalith_framework_plugin    the audio-processor layer configured as the product's plug-in
#                                (formats/), and the hosting test harness's own copy configured
#                                as a host (tests/hosting)
#
# Sharing the lower modules between a plug-in and a host is sound because on Linux their code
# reads only two settings in which the two differ, both inside function bodies (the accessibility
# name JucePlugin_Name, and JucePlugin_Build_Standalone, which only decides whether a window makes
# a splash screen, disabled anyway), and no class or inline function of their headers depends on
# one: both see the same declarations. The audio-processor layer is not like that: hosting and
# plug-in settings change its classes, so each configuration compiles it once.

# The framework's code keeps its line tables, for the stack traces of crashes and sanitizer
# reports, but not the description of every local variable and type: that is most of its debug
# information and a quarter of its compile time, and nobody steps through the framework's insides.
function(orvalith_framework_debug_info target)
    target_compile_options(${target} PRIVATE -g1)
endfunction()

# Adds the sources of the named framework modules to target, with what their headers and code
# need, but not the modules they build on: those come from the framework libraries target links.
function(orvalith_compile_framework_modules target)
    foreach(module IN LISTS ARGN)
        get_target_property(sources juce::${module} INTERFACE_SOURCES)
        get_target_property(definitions juce::${module} INTERFACE_COMPILE_DEFINITIONS)
        get_target_property(dependencies juce::${module} INTERFACE_LINK_LIBRARIES)
        target_sources(${target} PRIVATE ${sources})
        target_compile_definitions(${target} PUBLIC ${definitions})
        foreach(dependency IN LISTS dependencies)
            # Another module would bring its sources along; system libraries, package-config
            # imports and the SDK header targets carry none.
            set(dependency_sources)
            if(TARGET ${dependency})
                get_target_property(dependency_sources ${dependency} INTERFACE_SOURCES)
            endif()
            if(NOT dependency_sources)
                target_link_libraries(${target} PUBLIC ${dependency})
            endif()
        endforeach()
    endforeach()
    target_include_directories(${target} SYSTEM PUBLIC ${JUCE_MODULES_DIR})
    target_link_libraries(${target} PUBLIC orvalith_juce_defaults PRIVATE juce::juce_recommended_config_flags)
    orvalith_framework_debug_info(${target})
    target_compile_definitions(${target} PUBLIC JUCE_MODAL_LOOPS_PERMITTED=1)
endfunction()

# The lower modules are two libraries only so that the asset painter, which draws with the first,
# need not wait for the second: every file of the product waits for the painter's pictures.
add_library(orvalith_framework_graphics STATIC)
orvalith_compile_framework_modules(orvalith_framework_graphics juce_core juce_events juce_graphics)

add_library(orvalith_framework_gui STATIC)
orvalith_compile_framework_modules(orvalith_framework_gui
    juce_data_structures juce_gui_basics juce_gui_extra juce_audio_basics)
target_link_libraries(orvalith_framework_gui PUBLIC orvalith_framework_graphics)

# Both take the product's own settings (plug-in name, formats), exactly as its plug-in layer does.
foreach(library orvalith_framework_graphics orvalith_framework_gui)
    target_compile_definitions(${library} PRIVATE $<TARGET_PROPERTY:OrvalithV2,COMPILE_DEFINITIONS>)
endforeach()
