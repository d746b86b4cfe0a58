/*
 * Compares, saves and waits on pixels read from the screen. looksTheSame is a tolerant comparison.
 * writePicture and keepScreenForDiagnosis store pixels as PNG files. editorInStandaloneWindow
 * finds the editor's origin from a window's shape. waitUntil runs the host's idle work until a
 * condition holds, and waitUntilSteady builds on it and looksTheSame to wait until repeated looks
 * agree.
 */
#include "hosting/desktop/EditorOnScreen.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace HostedTests
{
// Only the low three bytes are compared, channel by channel, and a pixel counts once however many
// channels differ. A channel going from 32 to 64 is within tolerance; 32 to 65 is not. Up to 10
// such pixels still match. An empty picture never matches, not even itself.
bool looksTheSame (const Picture& a, const Picture& b)
{
    // A channel off by more than this is drawn differently, not rounded differently; a few such
    // pixels are still noise, a knob's pointer moving changes hundreds.
    constexpr int channelTolerance = 32, pixelTolerance = 10;

    if (a.size() != b.size() || a.empty())
        return false;

    int differing = 0;

    for (size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs ((int) ((a[i] >> shift) & 0xff) - (int) ((b[i] >> shift) & 0xff)) > channelTolerance)
            {
                ++differing;
                break;
            }

    return differing <= pixelTolerance;
}

bool writePicture (const Picture& pixels, int width, const std::string& path)
{
    // Six pixels at width 3 give height 2. A count that is not a whole number of rows is refused.
    if (width <= 0 || pixels.empty() || pixels.size() % (size_t) width != 0)
        return false;

    const auto height = (int) (pixels.size() / (size_t) width);
    juce::Image picture (juce::Image::RGB, width, height, false);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixelAt (x, y, juce::Colour ((juce::uint32) (0xff000000 | pixels[(size_t) (y * width + x)])));

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    // The stream would write from the end of an existing file, so the old one goes first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, stream);
}

std::string keepScreenForDiagnosis (const Desktop& desktop, const std::string& name)
{
    const auto size = desktop.screenSize();
    // Gives the name itself or a numbered variant, so earlier pictures are kept. The path is
    // returned even if writing failed.
    const auto file = juce::File::getCurrentWorkingDirectory().getNonexistentChildFile (name, ".png");
    writePicture (desktop.pixels ({ 0, 0, size.x, size.y }), size.x, file.getFullPathName().toStdString());
    return file.getFullPathName().toStdString();
}

std::optional<ScreenPoint> editorInStandaloneWindow (ScreenArea window)
{
    constexpr int widestFrame = 16;
    // For a window 1150 wide, the frame is 5. With a height of 300, the editor's y is window.y +
    // 300 - 5 - 246, that is window.y + 49.
    const auto frame = (window.width - EditorLayout::width) / 2;

    if ((window.width - EditorLayout::width) % 2 != 0 || frame < 0 || frame > widestFrame
        || window.height < EditorLayout::height + frame)
        return std::nullopt;

    return ScreenPoint { window.x + frame, window.y + window.height - frame - EditorLayout::height };
}

bool EditorOnScreen::shows (ScreenArea local, const Picture& picture) const
{
    return looksTheSame (pixels (local), picture);
}

bool waitUntil (const std::function<bool()>& condition, const HostIdle& idle, int timeoutMs)
{
    // The condition is checked once more at the deadline, so a late success still counts. There is
    // no sleep here; only idle paces the loop.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();

        idle();
    }

    return true;
}

Picture waitUntilSteady (const EditorOnScreen& editor, ScreenArea local, const HostIdle& idle, int timeoutMs)
{
    constexpr int looksInARow = 4;
    constexpr juce::uint32 lookInterval = 150;

    std::vector<std::uint32_t> last;
    int same = 0;
    auto nextLook = juce::Time::getMillisecondCounter();

    // A new look is taken at most every 150 ms, and calls in between return false. The first look
    // is compared with an empty picture, which never matches. Four looks in a row means three
    // consecutive matches.
    const auto steady = [&]
    {
        if (juce::Time::getMillisecondCounter() < nextLook)
            return false;

        nextLook = juce::Time::getMillisecondCounter() + lookInterval;
        auto now = editor.pixels (local);
        same = looksTheSame (now, last) ? same + 1 : 0;
        last = std::move (now);
        return same + 1 >= looksInARow;
    };

    // On success these are the latest pixels taken.
    return waitUntil (steady, idle, timeoutMs) ? last : std::vector<std::uint32_t> {};
}
} // namespace HostedTests
