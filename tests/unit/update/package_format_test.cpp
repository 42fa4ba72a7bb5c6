/*
 * Checks that accepted_format admits a package's leading bytes only for the install kind that can
 * use them, and that extract_appimage_from_targz copies out the right member of a .tar.gz. The
 * format cases run through one table, each under its own trace name, with byte vectors made by
 * v(). The archive test builds real archives with the system tar through make_targz. It then feeds
 * them to the extractor through file descriptors, as the installer does, and checks both the
 * result and what reached the output file.
 */
#include "update/core/package/package_format.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "minisign_fixture.hpp"

namespace quorvale::update {
namespace {

using namespace testing;

// Copies the text byte for byte into the vector form accepted_format takes; embedded NULs survive
// because the string carries its own length.
std::vector<std::uint8_t> v(const std::string& s) { return {s.begin(), s.end()}; }

TEST(PackageFormat, AcceptedFormatsByKind) {
  // The deb header is 21 characters (7 for the ar magic, 1 newline, 13 for the member name), which
  // is why the 21-byte cut is accepted and the 20-byte cut is not.
  const std::string deb = std::string("!<arch>\ndebian-binary") + std::string(100, ' ');
  const std::string rpm = std::string("\xED\xAB\xEE\xDB", 4) + std::string(100, '\0');
  const std::string elf = std::string(
                              "\x7F"
                              "ELF",
                              4) +
                          std::string(100, '\0');
  // Three bytes are enough here: the gzip magic followed by method byte 8. The case with method 7
  // shows that byte is checked too.
  const std::string gz = std::string("\x1F\x8B\x08", 3);
  struct Case {
    const char* name;
    std::string bytes;
    PackageKind kind;
    std::optional<PackageFormat> expected;
  } cases[] = {
      {"deb", deb, PackageKind::Deb, PackageFormat::Deb},
      {"deb of exactly 21 bytes", deb.substr(0, 21), PackageKind::Deb, PackageFormat::Deb},
      {"deb of 20 bytes", deb.substr(0, 20), PackageKind::Deb, std::nullopt},
      {"ar archive that is not a deb", "!<arch>\nother-member" + std::string(50, ' '), PackageKind::Deb,
       std::nullopt},
      {"rpm", rpm, PackageKind::Rpm, PackageFormat::Rpm},
      {"rpm of 96 bytes", rpm.substr(0, 96), PackageKind::Rpm, std::nullopt},
      {"rpm of 97 bytes", rpm.substr(0, 97), PackageKind::Rpm, PackageFormat::Rpm},
      {"elf for appimage", elf, PackageKind::AppImage, PackageFormat::Elf},
      {"elf of 52 bytes", elf.substr(0, 52), PackageKind::AppImage, std::nullopt},
      {"elf of 53 bytes", elf.substr(0, 53), PackageKind::None, PackageFormat::Elf},
      {"gzip for appimage", gz, PackageKind::AppImage, PackageFormat::TarGz},
      {"gzip of another method", std::string("\x1F\x8B\x07", 3), PackageKind::AppImage, std::nullopt},
      {"html for appimage", "<!doctype html><html><body>" + std::string(100, ' '), PackageKind::AppImage,
       std::nullopt},
      {"deb for appimage", deb, PackageKind::AppImage, std::nullopt},
      {"elf for deb", elf, PackageKind::Deb, std::nullopt},
      {"deb for rpm", deb, PackageKind::Rpm, std::nullopt},
      {"empty", "", PackageKind::None, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = v(c.bytes);
    // Kind None accepts an ELF as well (the 53-byte case), while a deb or an ELF offered under the
    // wrong kind, and empty input, give no format.
    EXPECT_EQ(accepted_format(c.kind, b), c.expected);
  }
}

// Builds a .tar.gz with the system tar from files written into a scratch directory.
std::vector<std::uint8_t> make_targz(const TempDir& dir,
                                     const std::vector<std::pair<std::string, std::string>>& files) {
  PosixProcessRunner runner;
  // Names are archived in the order given, so the extractor meets entries in exactly the list's
  // order; a name ending in '/' becomes a directory, and a parent folder is made before any nested
  // file.
  std::vector<std::string> argv = {"tar", "-C", dir / "src", "-czf", dir / "out.tar.gz"};
  runner.run(ProcessRequest{{"mkdir", "-p", dir / "src"}});
  for (const auto& [name, content] : files) {
    if (name.back() == '/') {
      runner.run(ProcessRequest{{"mkdir", "-p", dir / ("src/" + name)}});
    } else {
      if (auto slash = name.rfind('/'); slash != std::string::npos) {
        runner.run(ProcessRequest{{"mkdir", "-p", dir / ("src/" + name.substr(0, slash))}});
      }
      write_file(dir / ("src/" + name), content);
    }
    argv.push_back(name);
  }
  // The scratch dir is reused across calls: src keeps older files, but tar packs only the names
  // listed and writes out.tar.gz anew.
  EXPECT_TRUE(runner.run(ProcessRequest{argv}).success());
  return v(read_file(dir / "out.tar.gz"));
}

TEST(PackageFormat, FindsTheFirstAppImageEntryInATarGz) {
  TempDir dir;
  auto archive = make_targz(dir, {{"README", "r"},
                                  {"dir.AppImage/", ""},
                                  {"sub/.AppImage", "hidden"},
                                  {"sub/Quorvale_1.2.0_amd64.AppImage", "first"},
                                  {"Other.AppImage", "second"},
                                  {"x.appimage", "wrong case"}});
  // Extracts from a file as the installer does; the copy's bytes, or what it says instead.
  auto extract = [&](const std::vector<std::uint8_t>& bytes) -> std::pair<Result<bool>, std::string> {
    write_file(dir / "in.tgz", std::string(bytes.begin(), bytes.end()));
    int in = open((dir / "in.tgz").c_str(), O_RDONLY);
    // O_TRUNC empties the copy left by an earlier call, so an archive with no match leaves the
    // file empty.
    int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    auto r = extract_appimage_from_targz(in, out);
    close(in);
    close(out);
    return {r, read_file(dir / "out")};
  };
  // README is skipped, and so are the entries ahead of the one in sub/: a directory and a file
  // named only .AppImage. The search stops at the sub/ entry and never reaches Other.AppImage.
  auto [found, copy] = extract(archive);
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_TRUE(*found);
  EXPECT_EQ(copy, "first");

  // The suffix must end the name and match in case, so .AppImage.txt and .appimage both miss; that
  // is a successful result of false, not an error.
  auto [none, nothing] = extract(make_targz(dir, {{"Quorvale.AppImage.txt", "x"}, {"x.appimage", "y"}}));
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_EQ(nothing, "");

  // A cut-off download never counts as found (the installer then throws the copy away).
  auto [cut, part] = extract(std::vector<std::uint8_t>(archive.begin(), archive.begin() + 12));
  // Either an error or a false result passes; only a claimed find on 12 bytes fails the test.
  EXPECT_FALSE(cut && *cut);
}

}  // namespace
}  // namespace quorvale::update
