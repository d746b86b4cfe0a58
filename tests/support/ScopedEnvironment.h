#pragma once

#include <pwd.h>
#include <unistd.h>

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace TestSupport
{
/** Sets environment variables for one test and puts the old values back afterwards. */
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

    ~ScopedEnvironment()
    {
        for (const auto& [name, old] : saved)
        {
            if (old)
                ::setenv (name.c_str(), old->c_str(), 1);
            else
                ::unsetenv (name.c_str());
        }
    }

    void set (const std::string& name, const juce::String& value)
    {
        remember (name);
        ::setenv (name.c_str(), value.toRawUTF8(), 1);
    }

    /** A value as raw bytes, which need not be text at all. */
    void setBytes (const std::string& name, const std::string& bytes)
    {
        remember (name);
        ::setenv (name.c_str(), bytes.c_str(), 1);
    }

    void unset (const std::string& name)
    {
        remember (name);
        ::unsetenv (name.c_str());
    }

private:
    void remember (const std::string& name)
    {
        if (saved.count (name) == 0)
        {
            const char* old = std::getenv (name.c_str());
            saved[name] = old != nullptr ? std::optional<std::string> (old) : std::nullopt;
        }
    }

    std::map<std::string, std::optional<std::string>> saved;
};

/** While this lives, the process is a user the password database does not know, as in a
    container started under an arbitrary user id: its real user id is one without an entry, and
    its rights stay as they were (the effective user id is kept). With a HOME the program cannot
    use, it then has no home at all. For every thread of the process. */
class ScopedUserWithoutPasswordEntry
{
public:
    ScopedUserWithoutPasswordEntry()
    {
        auto unknown = (uid_t) 54321;

        while (::getpwuid (unknown) != nullptr)
            ++unknown;

        if (::setresuid (unknown, (uid_t) -1, (uid_t) -1) != 0)
            throw std::runtime_error ("cannot change the real user id (tests run as root)");
    }

    ~ScopedUserWithoutPasswordEntry() { ::setresuid (previous, (uid_t) -1, (uid_t) -1); }

    ScopedUserWithoutPasswordEntry (const ScopedUserWithoutPasswordEntry&) = delete;
    ScopedUserWithoutPasswordEntry& operator= (const ScopedUserWithoutPasswordEntry&) = delete;

private:
    const uid_t previous = ::getuid();
};

/** A fresh folder for one test, removed with everything in it afterwards. */
class TemporaryFolder
{
public:
    TemporaryFolder() : folder (makeUniqueFolder()) {}

    /** Not the framework's deleteRecursively: its directory iterator writes past its buffer on
        names that are not canonical UTF-8, which some tests leave behind on purpose. Links are
        removed, never followed. */
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all (folder.getFullPathName().toStdString(), ignored);
    }

    const juce::File& get() const noexcept { return folder; }

private:
    /** Test processes run in parallel and each starts by making folders: picking a free name
        and creating it must be one step, or two processes end up sharing (and deleting) one. */
    static juce::File makeUniqueFolder()
    {
        auto path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("orvalith-test-XXXXXX").getFullPathName().toStdString();

        if (::mkdtemp (path.data()) == nullptr)
            throw std::runtime_error ("cannot create a temporary folder");

        return juce::File (path);
    }

    juce::File folder;
};

/** Points every user folder the system uses into a temporary folder. */
class ScopedUserFolders
{
public:
    ScopedUserFolders()
    {
        environment.set ("HOME", home().getFullPathName());
        environment.set ("XDG_DATA_HOME", home().getChildFile ("data").getFullPathName());
        environment.set ("XDG_CONFIG_HOME", home().getChildFile ("config").getFullPathName());
        environment.set ("XDG_DOCUMENTS_DIR", home().getChildFile ("documents").getFullPathName());
    }

    juce::File home() const { return temporary.get(); }
    juce::File localData() const { return home().getChildFile ("data"); }
    ScopedEnvironment& env() { return environment; }

private:
    TemporaryFolder temporary;
    ScopedEnvironment environment;
};
} // namespace TestSupport
