// Turns the compiled message catalogues (the .mo files msgfmt writes) into
// the program's table of texts: a header with one identifier per message and
// the width of each text in every language, so that layouts can check their
// columns when they are compiled, and a source with the texts themselves.
//
// Usage: compile_catalogue OUT.h OUT.cpp de=de.mo en=en.mo ...
// The first catalogue is the source language: it names every message. Each
// message's context is its identifier; the build stops with a message when
// a translation lacks a text, holds one for an unknown or changed source
// text, uses other placeholders, or holds a character the screen cannot
// show (code page 437; messages named "terminal-..." are written to the
// terminal directly and may hold any).
#include "runtime/cp437.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Catalogue {
  std::string language;
  // context -> (source text, translated text)
  std::map<std::string, std::pair<std::string, std::string>> entries;
};

bool Fail(const std::string& message) {
  std::fprintf(stderr, "compile_catalogue: %s\n", message.c_str());
  return false;
}

// Reads one .mo file, every offset and length checked against its size.
bool ReadCatalogue(const std::string& path, Catalogue& catalogue) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot open " + path);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto word = [&](std::size_t at, bool swap, std::uint32_t& value) {
    if (at > bytes.size() || bytes.size() - at < 4) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    value = swap ? (std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 |
                    std::uint32_t{b[2]} << 8 | b[3])
                 : (std::uint32_t{b[3]} << 24 | std::uint32_t{b[2]} << 16 |
                    std::uint32_t{b[1]} << 8 | b[0]);
    return true;
  };
  std::uint32_t magic = 0;
  if (!word(0, false, magic)) return Fail(path + ": too short for a catalogue");
  bool swap = false;
  if (magic == 0xDE120495u) {
    swap = true;
  } else if (magic != 0x950412DEu) {
    return Fail(path + ": not a compiled message catalogue");
  }
  std::uint32_t count = 0, originals = 0, translations = 0;
  if (!word(8, swap, count) || !word(12, swap, originals) || !word(16, swap, translations))
    return Fail(path + ": header cut short");
  auto text = [&](std::uint32_t table, std::uint32_t k, std::string& out) {
    std::uint32_t length = 0, offset = 0;
    const std::size_t at = std::size_t{table} + 8 * std::size_t{k};
    if (!word(at, swap, length) || !word(at + 4, swap, offset)) return false;
    if (offset > bytes.size() || bytes.size() - offset <= length) return false;
    if (bytes[offset + length] != '\0') return false;
    out.assign(bytes, offset, length);
    return true;
  };
  for (std::uint32_t k = 0; k < count; ++k) {
    std::string original, translated;
    if (!text(originals, k, original) || !text(translations, k, translated))
      return Fail(path + ": entry " + std::to_string(k) + " lies outside the file");
    if (original.empty()) continue;  // the header entry
    const std::size_t separator = original.find('\x04');
    if (separator == std::string::npos)
      return Fail(path + ": a message without its identifier (msgctxt): " + original);
    catalogue.entries[original.substr(0, separator)] = {original.substr(separator + 1), translated};
  }
  return true;
}

// The characters of a UTF-8 text, or false where it is not valid UTF-8.
bool DecodeUtf8(const std::string& text, std::vector<char32_t>& out) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    int length = c < 0x80                 ? 1
                 : c >= 0xC2 && c <= 0xDF ? 2
                 : c >= 0xE0 && c <= 0xEF ? 3
                 : c >= 0xF0 && c <= 0xF4 ? 4
                                          : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) return false;
    char32_t ch = length == 1 ? c : c & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((b & 0xC0) != 0x80) return false;
      ch = ch << 6 | (b & 0x3F);
    }
    out.push_back(ch);
    i += static_cast<std::size_t>(length);
  }
  return true;
}

// The placeholders %1 .. %9 a text holds, as a sorted list ("%%" is a "%").
std::multiset<char> Placeholders(const std::string& text) {
  std::multiset<char> found;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (text[i + 1] >= '1' && text[i + 1] <= '9') found.insert(text[i + 1]);
    ++i;
  }
  return found;
}

struct Measure {
  unsigned columns = 0;  // the widest line, placeholders not counted
  unsigned lines = 1;
};

// The texts of messages named "terminal-..." go to the terminal as they are;
// every other text passes the console, which shows code page 437.
bool MeasureText(const std::string& language, const std::string& id, const std::string& text,
                 Measure& measure) {
  const bool anyCharacter = id.rfind("terminal-", 0) == 0;
  std::vector<char32_t> chars;
  if (!DecodeUtf8(text, chars)) return Fail(language + " " + id + ": not valid UTF-8");
  unsigned column = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t ch = chars[i];
    if (ch == '\n') {
      ++measure.lines;
      column = 0;
      continue;
    }
    if (ch == '%' && i + 1 < chars.size()) {
      if (chars[i + 1] == '%') ++column;
      ++i;
      continue;
    }
    if (ch < 0x20 || ch == 0x7F || (!anyCharacter && tromlex::UnicodeToCp437(ch) < 0))
      return Fail(language + " " + id + ": a character the screen cannot show");
    ++column;
    if (column > measure.columns) measure.columns = column;
  }
  return true;
}

// A C++ identifier from a message identifier: "usage-syntax" gives
// "kUsageSyntax".
bool Identifier(const std::string& id, std::string& out) {
  out = "k";
  bool upper = true;
  for (char c : id) {
    if (c == '-' || c == '.' || c == '_') {
      upper = true;
      continue;
    }
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9')) return Fail("bad message identifier: " + id);
    out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return out.size() > 1 || Fail("empty message identifier");
}

// The text as a C++ string literal; octal escapes, which end after three
// digits, keep the bytes after them from joining in.
std::string Literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x7F || c == '?') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: compile_catalogue OUT.h OUT.cpp LANG=FILE.mo ...\n");
    return 2;
  }
  std::vector<Catalogue> catalogues;
  for (int k = 3; k < argc; ++k) {
    const std::string argument = argv[k];
    const std::size_t equals = argument.find('=');
    if (equals == std::string::npos || equals == 0) return Fail("expected LANG=FILE: " + argument);
    Catalogue catalogue;
    catalogue.language = argument.substr(0, equals);
    if (!ReadCatalogue(argument.substr(equals + 1), catalogue)) return 1;
    catalogues.push_back(std::move(catalogue));
  }
  const Catalogue& source = catalogues.front();
  if (source.entries.empty()) return Fail("the source catalogue holds no message"), 1;

  bool ok = true;
  std::vector<std::string> ids, names;
  std::vector<std::vector<std::string>> texts(catalogues.size());
  std::vector<std::vector<Measure>> measures(catalogues.size());
  for (const auto& [id, entry] : source.entries) {
    std::string name;
    if (!Identifier(id, name)) return 1;
    ids.push_back(id);
    names.push_back(name);
    for (std::size_t l = 0; l < catalogues.size(); ++l) {
      const Catalogue& c = catalogues[l];
      const auto found = c.entries.find(id);
      if (found == c.entries.end() || found->second.second.empty()) {
        ok = Fail(c.language + " has no text for " + id);
        continue;
      }
      if (found->second.first != entry.first) {
        ok = Fail(c.language + " translates another source text for " + id +
                  " (update it with msgmerge)");
        continue;
      }
      const std::string& text = found->second.second;
      if (Placeholders(text) != Placeholders(entry.first))
        ok = Fail(c.language + " " + id + ": other placeholders than the source text");
      Measure measure;
      if (!MeasureText(c.language, id, text, measure)) ok = false;
      texts[l].push_back(text);
      measures[l].push_back(measure);
    }
  }
  for (const Catalogue& c : catalogues) {
    for (const auto& [id, entry] : c.entries) {
      if (source.entries.count(id) == 0) ok = Fail(c.language + " holds an unknown message " + id);
    }
  }
  if (!ok) return 1;

  std::ostringstream header;
  header << "// Generated from the message catalogues by compile_catalogue; do not edit.\n"
            "#pragma once\n\n#include <cstddef>\n#include <cstdint>\n\nnamespace tromlex {\n\n"
            "enum class Msg : std::uint16_t {\n";
  for (const std::string& name : names) header << "  " << name << ",\n";
  header << "};\n\ninline constexpr std::size_t kMessageCount = " << ids.size()
         << ";\ninline constexpr std::size_t kLanguageCount = " << catalogues.size()
         << ";\n\n// The languages, the source language first.\n"
            "inline constexpr const char* kLanguageCodes[kLanguageCount] = {";
  for (const Catalogue& c : catalogues) header << Literal(c.language) << ", ";
  header << "};\n\n// The widest line of each text in characters (placeholders not counted),\n"
            "// and its number of lines, in every language.\n"
            "inline constexpr std::uint16_t kMessageColumns[kLanguageCount][kMessageCount] = {\n";
  for (const auto& row : measures) {
    header << "    {";
    for (const Measure& m : row) header << m.columns << ", ";
    header << "},\n";
  }
  header << "};\ninline constexpr std::uint16_t kMessageLines[kLanguageCount][kMessageCount] = {\n";
  for (const auto& row : measures) {
    header << "    {";
    for (const Measure& m : row) header << m.lines << ", ";
    header << "},\n";
  }
  header << "};\n\n// The texts, UTF-8.\n"
            "extern const char* const kMessageTexts[kLanguageCount][kMessageCount];\n"
            "// The identifier of each message, as the catalogues name it.\n"
            "extern const char* const kMessageIds[kMessageCount];\n\n}  // namespace tromlex\n";

  std::ostringstream source_file;
  source_file << "// Generated from the message catalogues by compile_catalogue; do not edit.\n"
                 "#include \"catalogue/messages.h\"\n\nnamespace tromlex {\n\n"
                 "const char* const kMessageTexts[kLanguageCount][kMessageCount] = {\n";
  for (const auto& row : texts) {
    source_file << "    {\n";
    for (const std::string& text : row) source_file << "        " << Literal(text) << ",\n";
    source_file << "    },\n";
  }
  source_file << "};\n\nconst char* const kMessageIds[kMessageCount] = {\n";
  for (const std::string& id : ids) source_file << "    " << Literal(id) << ",\n";
  source_file << "};\n\n}  // namespace tromlex\n";

  auto write = [](const char* path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out) || Fail(std::string("cannot write ") + path);
  };
  return write(argv[1], header.str()) && write(argv[2], source_file.str()) ? 0 : 1;
}
