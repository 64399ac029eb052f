// A scratch directory for one test: a fresh directory under /tmp, removed
// with everything in it when the object goes.
#pragma once

#include <map>
#include <string>

namespace tromlex::testing {

using Files = std::map<std::string, std::string>;  // relative path -> bytes

// The regular files under root by relative path ("d/x.txt"); links are not
// followed.
Files ReadTree(const std::string& root);

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  // Empty when no directory could be made.
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Writes the file, making the directories of its path first.
  void Write(const std::string& name, const std::string& bytes) const;
  void MakeDirectory(const std::string& name) const;  // and those above it
  std::string Read(const std::string& name) const;    // "" when there is none
  bool Exists(const std::string& name) const;         // links not followed
  // Gives a file an old stamp: a run takes the further matches of a pattern
  // only when they are older than its start.
  void Backdate(const std::string& name) const;
  // Gives a file the stamp of now plus seconds (before now where negative).
  void Stamp(const std::string& name, long long secondsFromNow) const;
  // Writes a sparse source of size bytes: a block of text (4 KiB) every
  // 64 MiB, holes (NUL bytes, which the program drops) between. Returns the
  // text of all blocks, what the source holds apart from the holes; empty
  // when the file could not be written.
  std::string WriteSparseSource(const std::string& name, long long size) const;
  Files Snapshot() const { return ReadTree(path_); }
  // Removes the directory now, for a child that ends without destructors.
  void Remove();

 private:
  std::string path_;
};

}  // namespace tromlex::testing
