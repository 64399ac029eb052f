// What a run in another language must not show: the texts of the source
// language, German.
#pragma once

#include <string>
#include <vector>

namespace tromlex::testing {

// The pieces of German texts the output (UTF-8) holds. A piece is a line of
// a German text between its placeholders, at least five characters long,
// and found in no text of any other language (so "Enigma K", which English
// says too, is not one).
std::vector<std::string> GermanTextsIn(const std::string& output);

}  // namespace tromlex::testing
