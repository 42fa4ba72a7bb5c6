// Runs one AppImage replacement, for the test that kills it part-way:
//   install_driver <install path> <location>...
// with the sealed package on standard input, as the test made it: the driver itself writes
// nothing but the replacement, so the test's count of write calls is the installer's alone.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "update/core/install/appimage_install.hpp"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  auto package = quorvale::update::SealedPackage::adopt(dup(STDIN_FILENO));
  if (!package) {
    std::fprintf(stderr, "%s\n", package.error().message.c_str());
    return 2;
  }
  std::vector<std::string> locations(argv + 2, argv + argc);
  auto r = quorvale::update::replace_appimage(*package, argv[1], locations);
  if (!r) std::fprintf(stderr, "%s\n", r.error().description.c_str());
  return r ? 0 : 1;
}
