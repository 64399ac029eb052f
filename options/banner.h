// The program's one-line banner: title and version, 78 characters with two
// blanks at each end. Batch mode prints it in a box; the interactive title
// screen shows it in both tape rows.
#pragma once

#include "runtime/messages.h"

#include <cstddef>
#include <string>

namespace tromlex {

inline constexpr std::size_t kBannerLength = 78;
inline constexpr char kBannerTitle[] = "Tromlex " TROMLEX_VERSION;
static_assert(sizeof kBannerTitle - 1 + MaxColumns(Msg::kBannerSubject) + 4 + 4 <= kBannerLength,
              "banner texts too long");

// The title at the left, the subject (in the current language) at the
// right, a bar of "\u2500" between them, and two blanks at each end: UTF-8,
// kBannerLength characters.
std::string BannerLine();

}  // namespace tromlex
