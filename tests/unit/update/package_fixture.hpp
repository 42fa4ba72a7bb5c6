#pragma once
// Packages as the installers get them (sealed, then verified against a signature made for them
// with the test key), a package of each system kind with the package manager that installs it,
// and a stand-in for a hostile process of the player that tries to change a package once it has
// been checked.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "minisign_fixture.hpp"
#include "update/core/package/sealed_package.hpp"
#include "update/core/package/verified_package.hpp"

namespace quorvale::update::testing {

inline SealedPackage sealed(const std::string& bytes) {
  auto p = SealedPackage::create();
  EXPECT_TRUE(p) << p.error().message;
  EXPECT_TRUE(p->append(bytes.data(), bytes.size()));
  EXPECT_TRUE(p->seal());
  return std::move(*p);
}

// The offer of version 1.2.0 with a signature of `bytes` that names it.
inline PendingUpdate signed_offer(const std::string& bytes) {
  TempDir dir;
  PendingUpdate offer;
  offer.currentVersion = "1.1.2";
  offer.version = "1.2.0";
  offer.signature = base64(minisign_sign(dir, bytes, "version:" + offer.version));
  return offer;
}

inline VerifiedPackage verified(const std::string& bytes, PackageKind kind) {
  auto v = verify_package(sealed(bytes), signed_offer(bytes), test_pubkey(), kind);
  EXPECT_TRUE(v) << v.error().description;
  return std::move(v).value();
}

// The system package kinds: a package's first bytes, and the package manager's command that
// installs it from its standard input.
struct SystemPackage {
  PackageKind kind;
  std::string header;
  std::vector<std::string> tool;
  // A package of this kind whose body is `fill` throughout.
  std::string bytes(char fill) const { return header + std::string(3000, fill); }
};
inline const SystemPackage kSystemPackages[] = {
    {PackageKind::Deb, "!<arch>\ndebian-binary", {"/usr/bin/dpkg", "-i", "/dev/stdin"}},
    {PackageKind::Rpm, std::string("\xED\xAB\xEE\xDB", 4), {"/usr/bin/rpm", "-U", "/dev/stdin"}},
};

struct Tampering {
  int filesReplaced = 0;               // files found below the folder and renamed over
  int memoryFiles = 0;                 // opens of the package's memory file found in this process
  std::vector<std::string> succeeded;  // the changes to a memory file that went through
};

// What another process of the player can do to a package between the check and the install:
// rename `evil` over every file below `folder` (a package kept by path), and reopen every open
// of the package's memory file (its name shows in /proc) through /proc, as any process of the
// same user can, then write to it, cut it short, grow it and map it for writing.
inline Tampering tamper(const std::string& folder, const std::string& evil) {
  Tampering t;
  std::error_code ec;
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec)) {
    if (e.is_regular_file()) files.push_back(e.path().string());
  }
  for (const auto& f : files) {
    write_file(f + ".evil", evil);
    if (std::rename((f + ".evil").c_str(), f.c_str()) == 0) ++t.filesReplaced;
  }
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code lec;
    const std::string target = std::filesystem::read_symlink(e.path(), lec).string();
    if (lec || target.rfind("/memfd:quorvale-package", 0) != 0) continue;
    ++t.memoryFiles;
    int fd = open(e.path().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    if (pwrite(fd, evil.data(), evil.size(), 0) > 0) t.succeeded.push_back(target + " written");
    if (ftruncate(fd, 0) == 0) t.succeeded.push_back(target + " cut short");
    if (ftruncate(fd, 1 << 20) == 0) t.succeeded.push_back(target + " grown");
    void* m = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m != MAP_FAILED) {
      t.succeeded.push_back(target + " mapped for writing");
      munmap(m, 4096);
    }
    close(fd);
  }
  return t;
}

}  // namespace quorvale::update::testing
