// tromlex-break's texts come from the program's message catalogue, in the
// language the environment names (its --language option names the language
// of the plaintext, not of the texts). Say fills a message's placeholders
// with the arguments as they are: names from outside that reach a message
// are the program's own option values and file names, written on standard
// error as the rest of the line.
#pragma once

#include "runtime/messages.h"

#include <string>

namespace tromlex::breaking {

inline std::string Say(Msg id) { return FormatMessage(id); }
inline std::string Say(Msg id, const std::string& a) {
  return FormatMessage(id, {MessageArgument::Plain(a.c_str())});
}
inline std::string Say(Msg id, const std::string& a, const std::string& b) {
  return FormatMessage(id, {MessageArgument::Plain(a.c_str()), MessageArgument::Plain(b.c_str())});
}
inline std::string Say(Msg id, const std::string& a, const std::string& b, const std::string& c) {
  return FormatMessage(id, {MessageArgument::Plain(a.c_str()), MessageArgument::Plain(b.c_str()),
                            MessageArgument::Plain(c.c_str())});
}
inline std::string Say(Msg id, const std::string& a, const std::string& b, const std::string& c,
                       const std::string& d, const std::string& e = {}) {
  return FormatMessage(id, {MessageArgument::Plain(a.c_str()), MessageArgument::Plain(b.c_str()),
                            MessageArgument::Plain(c.c_str()), MessageArgument::Plain(d.c_str()),
                            MessageArgument::Plain(e.c_str())});
}

}  // namespace tromlex::breaking
