// The program's one-line banner: title and version, 78 characters with two
// blanks at each end. Batch mode prints it in a box; the interactive title
// screen shows it in both tape rows.
#pragma once

#include <array>
#include <cstddef>

namespace tromlex {

inline constexpr std::size_t kBannerLength = 78;

namespace detail {
inline constexpr char kBannerTitle[] = "Tromlex " TROMLEX_VERSION;
inline constexpr char kBannerSubject[] = "Rotor-Chiffriermaschine Modell D, M3 und M4";

// The title at the left, the subject at the right, a bar of "\xC4" between
// them, and two blanks at each end.
constexpr std::array<char, kBannerLength + 1> ComposeBanner() {
  std::array<char, kBannerLength + 1> line{};
  const std::size_t title = sizeof kBannerTitle - 1, subject = sizeof kBannerSubject - 1;
  static_assert(sizeof kBannerTitle - 1 + sizeof kBannerSubject - 1 + 4 + 4 <= kBannerLength,
                "banner texts too long");
  for (std::size_t i = 0; i < kBannerLength; ++i) line[i] = ' ';
  for (std::size_t i = 0; i < title; ++i) line[2 + i] = kBannerTitle[i];
  const std::size_t subjectStart = kBannerLength - 2 - subject;
  for (std::size_t i = 0; i < subject; ++i) line[subjectStart + i] = kBannerSubject[i];
  for (std::size_t i = 2 + title + 1; i + 1 < subjectStart; ++i) line[i] = '\xC4';
  line[kBannerLength] = '\0';
  return line;
}
}  // namespace detail

// Code page 437 bytes, NUL-terminated.
inline constexpr std::array<char, kBannerLength + 1> kBanner = detail::ComposeBanner();

}  // namespace tromlex
