// Runs one AppImage replacement, for the test that kills it part-way:
//   install_driver <package file> <install path> <location>...
#include <cstdio>
#include <string>
#include <vector>

#include "update/appimage_install.hpp"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  std::vector<std::string> locations(argv + 3, argv + argc);
  auto r = quorvale::update::replace_appimage(argv[1], argv[2], locations);
  if (!r) std::fprintf(stderr, "%s\n", r.error().description.c_str());
  return r ? 0 : 1;
}
