#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace brisquel::host
{

/** A path exactly as it was written, byte for byte, which the system resolves as it resolves
    any program's argument: a relative path from the working folder, "." and ".." after the
    links before them are followed, and "~" as an ordinary character. juce::File would rewrite
    it as text first (it drops "x/.." pairs whatever x is, reads a leading "~" as the home
    folder and decodes bytes that are not UTF-8 into other characters), and so name another
    file than the shell, cp or the kernel do.

    Messages name the path as written (see getText).
*/
class WrittenPath
{
public:
    WrittenPath() = default;
    explicit WrittenPath (std::string pathBytes) : bytes (std::move (pathBytes)) {}

    /** A file the framework names, by its absolute path. */
    WrittenPath (const juce::File& file);   // NOLINT: implicit, so that callers holding a File pass it as it is

    bool isEmpty() const noexcept { return bytes.empty(); }

    /** What the system is given. */
    const char* forSystem() const noexcept { return bytes.c_str(); }
    const std::string& getBytes() const noexcept { return bytes; }

    /** The path as written, for messages (see textOf). */
    juce::String getText() const { return textOf (bytes); }

    /** The folder part as written: "." for a name alone, "/" for a name at the root. */
    WrittenPath getFolder() const;

    /** The part after the last slash: the name within getFolder(). */
    std::string getLastPart() const;

    /** Whether it can only name a folder, as the system reads it: it ends in a slash, "." or "..". */
    bool namesAFolder() const;

    /** The file the system resolves it to (realpath: absolute, every link, "." and ".."
        followed), for the framework, which takes a File. Nothing, with errno set, where the
        system cannot resolve it, or (EILSEQ) where the result is not UTF-8, which a File
        cannot hold. */
    std::optional<juce::File> resolve() const;

    /** Bytes as text for messages: UTF-8 as it is, and each byte that is not part of valid
        UTF-8 as the character U+DC00 + byte (U+DC80 to U+DCFF, which valid UTF-8 never
        decodes to), which printable() writes back as \\xNN. */
    static juce::String textOf (const std::string& bytes);

private:
    std::string bytes;
};

} // namespace brisquel::host
