#include "tests/support/scratch_dir.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tromlex::testing {

namespace {

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Collect(const std::string& root, const std::string& prefix, Files& files) {
  DIR* dir = ::opendir((root + "/" + prefix).c_str());
  if (dir == nullptr) return;
  while (const dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    const std::string relative = prefix.empty() ? name : prefix + "/" + name;
    struct stat st {};
    if (::lstat((root + "/" + relative).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      Collect(root, relative, files);
    } else if (S_ISREG(st.st_mode)) {
      files[relative] = ReadFile(root + "/" + relative);
    }
  }
  ::closedir(dir);
}

}  // namespace

Files ReadTree(const std::string& root) {
  Files files;
  Collect(root, "", files);
  return files;
}

ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/tromlex-test-XXXXXX";
  path_ = mkdtemp(pattern) != nullptr ? pattern : "";
}

ScratchDir::~ScratchDir() { Remove(); }

void ScratchDir::Remove() {
  if (path_.empty()) return;
  // Directories made unreadable by a test get their rights back first.
  const std::string command = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
  if (std::system(command.c_str()) != 0) {
  }
  path_.clear();
}

void ScratchDir::MakeDirectory(const std::string& name) const {
  for (std::size_t slash = name.find('/'); slash != std::string::npos;
       slash = name.find('/', slash + 1))
    ::mkdir((*this / name.substr(0, slash)).c_str(), 0755);
  ::mkdir((*this / name).c_str(), 0755);
}

void ScratchDir::Write(const std::string& name, const std::string& bytes) const {
  const std::size_t slash = name.rfind('/');
  if (slash != std::string::npos) MakeDirectory(name.substr(0, slash));
  std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ScratchDir::Read(const std::string& name) const { return ReadFile(*this / name); }

bool ScratchDir::Exists(const std::string& name) const {
  struct stat st {};
  return ::lstat((*this / name).c_str(), &st) == 0;
}

void ScratchDir::Backdate(const std::string& name) const {
  const timespec old[2] = {{1577836800, 0}, {1577836800, 0}};  // 2020-01-01
  ::utimensat(AT_FDCWD, (*this / name).c_str(), old, AT_SYMLINK_NOFOLLOW);
}

void ScratchDir::Stamp(const std::string& name, long long secondsFromNow) const {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  now.tv_sec += static_cast<time_t>(secondsFromNow);
  const timespec stamps[2] = {now, now};
  ::utimensat(AT_FDCWD, (*this / name).c_str(), stamps, AT_SYMLINK_NOFOLLOW);
}

std::string ScratchDir::WriteSparseSource(const std::string& name, long long size) const {
  std::string block;
  while (block.size() < 4096) block += "Der Text kommt in Bloecken.\n";
  const long long kStep = 64LL << 20;
  const int fd = ::open((*this / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return "";
  std::string all;
  for (long long at = 0; at < size; at += kStep) {
    if (::pwrite(fd, block.data(), block.size(), at) != static_cast<ssize_t>(block.size())) {
      ::close(fd);
      return "";
    }
    all += block;
  }
  const bool sized = ::ftruncate(fd, size) == 0;
  ::close(fd);
  return sized ? all : "";
}

}  // namespace tromlex::testing
