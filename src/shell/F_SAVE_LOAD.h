#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "platform/render/BitmapData.h"

// Files read and written directly on disk, relative to the working
// directory: the settings file under "Save/" and every picture.
class F_SAVE_LOAD {
public:
    F_SAVE_LOAD() = delete;

    static const std::string _saveDir;  // "Save/"
    static const std::string _saveExp;  // ".dat"

    // The whole content of Save/<name>.dat, or "" when there is no such file
    // (or it cannot be read).
    static std::string Load(const std::string& name);

    // What reading Save/<name>.dat found: no file, its content, or a file
    // that is there but cannot be read (no permission, a folder, a link to
    // nothing, larger than any save file: kMaxSaveBytes), with the reason.
    struct SaveFile {
        enum class State { Missing, Read, Unreadable };
        State state = State::Missing;
        std::string text;  // when Read
        std::string why;   // when Unreadable
    };
    static SaveFile Read(const std::string& name);
    static constexpr std::size_t kMaxSaveBytes = 1 << 20;

    // Moves Save/<name>.dat aside, so that the next save does not overwrite
    // it: to Save/<name>.dat.bad, or .bad.1, .bad.2 and so on when that is
    // taken; an earlier file kept aside is never replaced. Gives the new
    // path, or "" with the reason in `why` when it cannot be moved.
    static std::string KeepAside(const std::string& name, std::string& why);

    // Removes the temporary files that writes of Save/<name>.dat left behind
    // when the program was stopped between writing and renaming them; a
    // temporary file that a running writer holds stays. Touches no other
    // file.
    static void RemoveStaleTemporaries(const std::string& name);

    // Makes sure Save/ exists (throws std::runtime_error when it cannot be
    // made), then replaces Save/<name>.dat by `text`. The write goes to a
    // new temporary file of a name no one can guess in Save/
    // (<name>.dat.<8 letters>.tmp), locked while it is written, which is
    // flushed and renamed over the old file, so a crash leaves either the old
    // or the new content. A failed write leaves the old file as it was and
    // says so in one line on standard error naming the file; it goes no
    // further: the caller keeps its values in memory.
    static void Save(const std::string& name, const std::string& text);

    // The system call that writes the bytes of a save file. Tests put a
    // failing one in its place (a full disk, a write that takes nothing).
    static ssize_t (*writeCall)(int fd, const void* data, std::size_t size);

    // Creates every folder named in a path ("a/b/" makes a and a/b; "a/f"
    // makes a only).
    static void CheckDir2Make4path(const std::string& path);
    // Creates one folder. A file in the way is moved aside to path + "_",
    // with one line on standard error naming both, unless that name is
    // taken, which is reported as an error rather than overwriting it.
    static void CheckDir2Make(const std::string& path);

    // Whether the path exists (a folder counts; a link counts by its target).
    static bool CheckFile(const std::string& path);
    // The decoded picture; 100 by 100 of 0xCCCCCCCC when the file cannot be
    // read (a folder, anything that is not a regular file, a file larger than
    // a picture file may be: FileBytes), 0 by 0 when it is read but is not a
    // picture. Decoding goes by content, not by name. Either fallback writes
    // one line naming the file to standard error.
    static platform::BitmapDataPtr getImage(const std::string& path);
};
