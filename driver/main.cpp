#include <cstdio>

int main() {
  std::puts("tromlex " TROMLEX_VERSION);
  return 0;
}
