// The program's one-line banner: title and version, 78 characters with two
// blanks at each end. Batch mode prints it in a box; the interactive title
// screen shows it in both tape rows.
#pragma once

#include <array>
#include <cstddef>

namespace tromlex {

inline constexpr std::size_t kBannerLength = 78;

namespace detail {
inline constexpr char kBannerText[] =
    "Tromlex " TROMLEX_VERSION " \xC4 Rotor-Chiffriermaschine Modell D, M3 und M4";

constexpr std::array<char, kBannerLength + 1> CenteredBanner() {
  std::array<char, kBannerLength + 1> line{};
  std::size_t length = sizeof kBannerText - 1;
  if (length > kBannerLength - 4) length = kBannerLength - 4;
  std::size_t left = (kBannerLength - length) / 2;
  for (std::size_t i = 0; i < kBannerLength; ++i) line[i] = ' ';
  for (std::size_t i = 0; i < length; ++i) line[left + i] = kBannerText[i];
  line[kBannerLength] = '\0';
  return line;
}
}  // namespace detail

// Code page 437 bytes ("\xC4" is a horizontal bar), NUL-terminated.
inline constexpr std::array<char, kBannerLength + 1> kBanner = detail::CenteredBanner();

}  // namespace tromlex
