// Files of a program's own in the temporary folder, gone when they are closed or the program ends.
#pragma once

#include <string>

namespace kestrow {

// $TMPDIR, or /tmp when it is not set.
std::string TemporaryFolder();

// Opens a new file in `folder` for reading and writing by its owner only. The file has no name
// while it is open (or loses it at once), so nothing is left behind however the program ends.
// Returns its descriptor, or -1 with errno set.
int OpenNamelessFile(const std::string& folder);

}  // namespace kestrow
