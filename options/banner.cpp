#include "options/banner.h"

namespace tromlex {

std::string BannerLine() {
  const std::size_t title = sizeof kBannerTitle - 1;
  const std::size_t subject =
      kMessageColumns[CurrentLanguage()][static_cast<std::size_t>(Msg::kBannerSubject)];
  const std::size_t subjectStart = kBannerLength - 2 - subject;
  std::string line = "  ";
  line += kBannerTitle;
  line += ' ';
  for (std::size_t i = 2 + title + 1; i + 1 < subjectStart; ++i) line += "\u2500";
  line += ' ';
  line += Text(Msg::kBannerSubject);
  line += "  ";
  return line;
}

}  // namespace tromlex
