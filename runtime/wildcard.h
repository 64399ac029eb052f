// Matching file names against DOS wildcards.
#pragma once

namespace tromlex {

// "*" stands for any run of characters, "?" for one; letters match in either
// case. "NAME.*" also takes NAME itself, and "NAME." takes NAME without an
// extension, as on DOS.
bool MatchesWildcard(const char* pattern, const char* name);

}  // namespace tromlex
