# The window's parts: pictures (decoded once per module, off the message thread), typeface and the system's font list, events the display connection read early, message and About windows, knob widgets, settings.
list(APPEND ORVALITH_SHARED_SOURCES
    ${PROJECT_SOURCE_DIR}/source/editor/AboutUs.cpp
    ${PROJECT_SOURCE_DIR}/source/editor/BackgroundImage.cpp
    ${PROJECT_SOURCE_DIR}/source/editor/DecodedPictures.cpp
    ${PROJECT_SOURCE_DIR}/source/editor/ImageManager.cpp
    ${PROJECT_SOURCE_DIR}/source/editor/InfoWindow.cpp
    ${PROJECT_SOURCE_DIR}/source/editor/LabelTypeface.cpp
    ${PROJECT_SOURCE_DIR}/source/editor/LabeledSlider.cpp
    ${PROJECT_SOURCE_DIR}/source/editor/LookAndFeelSlider.cpp
    ${PROJECT_SOURCE_DIR}/source/editor/OverrideLED.cpp
    ${PROJECT_SOURCE_DIR}/source/editor/PalettePixelData.cpp
    ${PROJECT_SOURCE_DIR}/source/editor/PictureDecoding.cpp
    ${PROJECT_SOURCE_DIR}/source/editor/QueuedWindowEventsWaker.cpp
    ${PROJECT_SOURCE_DIR}/source/editor/SettingsPages.cpp
    ${PROJECT_SOURCE_DIR}/source/editor/SettingsWindow.cpp
    ${PROJECT_SOURCE_DIR}/source/editor/SliderWithOverrideLED.cpp
    ${PROJECT_SOURCE_DIR}/source/editor/StatusLabels.cpp
    ${PROJECT_SOURCE_DIR}/source/editor/SystemFontList.cpp)

# The window itself: its content, the device menu and the scaling wrapper the host opens.
list(APPEND ORVALITH_SHARED_SOURCES
    ${PROJECT_SOURCE_DIR}/source/editor/DeviceMenu.cpp
    ${PROJECT_SOURCE_DIR}/source/editor/OVLEditor.cpp
    ${PROJECT_SOURCE_DIR}/source/editor/OpeningWindowKeeper.cpp
    ${PROJECT_SOURCE_DIR}/source/editor/WindowSettingsFile.cpp
    ${PROJECT_SOURCE_DIR}/source/editor/WrappedOVLEditor.cpp)
