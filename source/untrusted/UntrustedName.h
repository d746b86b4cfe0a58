#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

namespace QAW
{
/** Names the system hands over (folder entries, link targets, environment variables, lines of
    the desktop's user-dirs.dirs) as text. A name is used to reach the thing it names again, so
    it becomes text only when its bytes are canonical UTF-8 (see isCanonicalUtf8) without a NUL:
    then the text turns back into exactly those bytes. Anything else is no name the program can
    use, and gives nothing: the framework's own conversion sizes its copy by characters and
    copies bytes, and writes past its end on a character spelt with more bytes than it needs.
    Any thread. */
[[nodiscard]] std::optional<juce::String> nameFromBytes (std::string_view bytes);

/** An environment variable's value as a name (see nameFromBytes); nothing when the variable is
    missing or is not such a name. Any thread, as long as nobody changes the environment. */
[[nodiscard]] std::optional<juce::String> environmentName (const char* variable);
} // namespace QAW
