#pragma once

// Opening a profile file for the writer, and what a file that is no readable profile becomes:
// moved aside, read without writing, or left alone when a newer game wrote it. Only the profile
// store's files include this.

#include "platform/store/profile_sqlite.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::store_detail {

struct FileOpening
{
    std::unique_ptr<ProfileFile> file; // null when the location refused the profile
    KeyMap keys;                       // the keys of the profile that was read
    bool readProfile = false;          // `keys` come from an existing profile
    std::string problem;               // why `file` is null
    std::vector<std::string> movedAside;
    std::vector<std::string> notes; // values of the file that read otherwise than stored
    std::string newer; // a newer version's profile, left as it is: why (and `file` is null)
};

// Opens the profile at `path` for writing and reads its keys. Where the place refuses writes,
// `readUnwritable` still reads the keys without writing.
FileOpening OpenProfileFile(const fs::path& path, bool readUnwritable);

}
