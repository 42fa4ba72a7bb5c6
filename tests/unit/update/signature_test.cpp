/*
 * Drives verify_package with real minisign signatures from the test fixture. It checks which
 * signatures are accepted and, for those refused, the exact error kind or text. Each signature is
 * made over kPackage with a chosen trusted comment, legacy flag or key, then wrapped by offer()
 * into the PendingUpdate a feed would carry. Cases cover genuine signatures, a trusted version
 * that differs from the offer, comments with no version field, forged or spliced signatures, and
 * malformed signature files and public keys.
 */
#include "update/core/package/signature.hpp"

#include <gtest/gtest.h>

#include "minisign_fixture.hpp"
#include "package_fixture.hpp"
#include "update/core/texts.hpp"

namespace quorvale::update {
namespace {

using namespace testing;

// Through the installers' own entry point, with the package sealed as a download is.
UpdateResult<VerifiedPackage> verify(const std::string& package, const PendingUpdate& update,
                                     const std::string& pubkey) {
  // AppImage is the kind for every case here, which works because kPackage begins with the ELF
  // magic that an AppImage install accepts.
  return verify_package(sealed(package), update, pubkey, PackageKind::AppImage);
}

PendingUpdate offer(const std::string& version, const std::string& sig_file) {
  PendingUpdate p;
  p.currentVersion = "1.1.2";
  p.version = version;
  p.signature = base64(sig_file);
  return p;
}

const std::string kPackage = std::string(
                                 "\x7F"
                                 "ELF",
                                 4) +
                             std::string(200, 'x');

TEST(VerifyPackage, GenuineSignaturesFromMinisign) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string trusted;
    bool legacy;
    std::string offered;
  } cases[] = {
      {"legacy algorithm", "timestamp:1700000000\tversion:1.2.0", true, "1.2.0"},
      {"version field equal", "timestamp:1\tversion:1.2.0\tfile:pkg", false, "1.2.0"},
      {"version field with leading v", "version:vv1.2.0+7", false, "1.2.0+7"},
      {"first version field counts", "version:1.2.0\tversion:9.9.9", true, "1.2.0"},
      {"unparsable but identical", "version:nightly", false, "nightly"},
  };
  // The trusted version must match the offer: vv1.2.0+7 still matches 1.2.0+7, only the first
  // version field is read, and unparsable text like nightly matches only itself.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string sig = minisign_sign(dir, kPackage, c.trusted, c.legacy);
    auto r = verify(kPackage, offer(c.offered, sig), test_pubkey());
    EXPECT_TRUE(r) << r.error().description;
  }
  // A .sig file that went through a Windows editor still reads.
  std::string sig = minisign_sign(dir, kPackage, "version:1.2.0");
  std::string crlf;
  // Each \n becomes \r\n, so every line of the file ends in a carriage return before its newline.
  for (char ch : sig) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  EXPECT_TRUE(verify(kPackage, offer("1.2.0", crlf), test_pubkey()));
}

TEST(VerifyPackage, SignedForAnotherVersion) {
  TempDir dir;
  std::string sig = minisign_sign(dir, kPackage, "timestamp:1\tversion:1.3.0");
  auto r = verify(kPackage, offer("1.2.0", sig), test_pubkey());
  ASSERT_FALSE(r);
  EXPECT_EQ(
      r.error().description,
      "The update was signed for version 1.3.0 but the update endpoint announced version 1.2.0. The endpoint "
      "response may have been tampered with to force installing a different release.");

  // Two versions that differ only in build metadata are different releases.
  sig = minisign_sign(dir, kPackage, "version:1.2.0+1");
  // 1.2.0+1 against 1.2.0+2 is refused even though version precedence ignores build metadata.
  EXPECT_EQ(verify(kPackage, offer("1.2.0+2", sig), test_pubkey()).error().kind,
            UpdateErrorKind::SignedForOtherVersion);
  // Without a parse on one side the texts must match exactly.
  sig = minisign_sign(dir, kPackage, "version:1.2");
  EXPECT_EQ(verify(kPackage, offer("1.2.0", sig), test_pubkey()).error().kind,
            UpdateErrorKind::SignedForOtherVersion);
}

TEST(VerifyPackage, SignedWithoutAVersionIsRefused) {
  // Whoever controls the feed could otherwise offer an old, genuinely signed package under a
  // newer version number.
  TempDir dir;
  // Each comment lacks a field that starts with version: (empty, other fields only, a longer field
  // name, a leading space, or version: inside another field's value). Each is tried with both
  // legacy and current signing.
  const char* comments[] = {
      "",  // minisign's own default: timestamp and file name only
      "timestamp:1700000000\tfile:pkg",
      "versions:1.2.0",
      " version:1.2.0",
      "file:version:1.2.0",
  };
  for (const char* comment : comments) {
    SCOPED_TRACE(comment);
    for (bool legacy : {false, true}) {
      std::string sig = minisign_sign(dir, kPackage, comment, legacy);
      auto r = verify(kPackage, offer("1.2.0", sig), test_pubkey());
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind, UpdateErrorKind::SignedWithoutVersion);
      EXPECT_EQ(
          r.error().description,
          "The update signature does not name the version it was signed for (no `version:` field in its "
          "trusted comment). The endpoint response may have been tampered with to force installing a "
          "different release.");
    }
  }
}

TEST(VerifyPackage, ForgeriesAreRefused) {
  TempDir dir;
  const std::string sig = minisign_sign(dir, kPackage, "version:1.2.0");

  // A key from other.pub gives the different-key message rather than a failed verification.
  auto r = verify(kPackage, offer("1.2.0", sig), test_pubkey("other.pub"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().description, "The signature was created with a different key than the one provided");

  std::string tampered = kPackage;
  // Flipping the lowest bit of the last byte keeps the size but changes the content, so the
  // signature no longer verifies.
  tampered.back() ^= 1;
  r = verify(tampered, offer("1.2.0", sig), test_pubkey());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().description, "The signature verification failed");

  // Editing the trusted comment breaks the global signature, so the version cannot be swapped.
  std::string edited = sig;
  // 13 is the length of version:1.2.0, so only the digits change, and the offer names the edited
  // version so the broken global signature is the only fault.
  edited.replace(edited.find("version:1.2.0"), 13, "version:1.3.0");
  r = verify(kPackage, offer("1.3.0", edited), test_pubkey());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdateErrorKind::BadSignature);

  // The key id is not all: a signature by another key relabelled with ours still fails.
  const std::string stranger = minisign_sign(dir, kPackage, "version:1.2.0", false, "other.key");
  PendingUpdate relabelled = offer("1.2.0", stranger);
  auto lines_of = [](const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  };
  // Both files are split into their four lines: untrusted comment, signature, trusted comment and
  // global signature.
  auto ours = lines_of(sig), theirs = lines_of(stranger);
  // Line 2 is base64 of 2 algorithm bytes, 8 key-id bytes, 64 signature bytes; base64 groups
  // of 3 bytes make the key id sit inside characters 0..15 (bytes 0..11), so splice by decode.
  auto decode = [](const std::string& b64) {
    std::string out;
    // bits starts at -8, so the first byte comes out after two characters: 12 bits collected leave
    // bits at 4, and the 8 above them are taken. Decoding stops at the first character outside the
    // alphabet, such as padding.
    int val = 0, bits = -8;
    for (char ch : b64) {
      auto pos = std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/").find(ch);
      if (pos == std::string::npos) break;
      val = (val << 6) + static_cast<int>(pos);
      bits += 6;
      if (bits >= 0) {
        out += static_cast<char>((val >> bits) & 0xFF);
        bits -= 8;
      }
    }
    return out;
  };
  std::string line2 = decode(theirs[1]);
  std::string ours2 = decode(ours[1]);
  // Bytes 2 to 9 carry the key id; theirs is overwritten with ours while their algorithm and
  // signature bytes stay.
  line2.replace(2, 8, ours2.substr(2, 8));
  // The spliced line is re-encoded, the four lines are joined again, and the whole file is
  // base64-encoded as offer() does.
  relabelled.signature =
      base64(theirs[0] + "\n" + base64(line2) + "\n" + theirs[2] + "\n" + theirs[3] + "\n");
  r = verify(kPackage, relabelled, test_pubkey());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdateErrorKind::BadSignature);
}

TEST(VerifyPackage, MalformedSignaturesAndKeys) {
  TempDir dir;
  const std::string sig = minisign_sign(dir, kPackage, "version:1.2.0");
  std::vector<std::string> lines;
  {
    std::stringstream in(sig);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  // 74 bytes, the size the signature line decodes to, so only the algorithm bytes are wrong.
  const std::string sig74_bad_algo = base64(std::string("EX") + std::string(72, '\0'));
  struct Case {
    const char* name;
    std::string signature;  // already base64 where it should be
    UpdateErrorKind kind;
  } cases[] = {
      {"not base64", "@@not base64@@", UpdateErrorKind::SignatureNotBase64},
      {"base64url alphabet", "_-_-", UpdateErrorKind::SignatureNotBase64},
      {"not UTF-8", base64("\xff\xfe\n\n\n\n"), UpdateErrorKind::SignatureNotUtf8},
      {"three lines", base64(lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n"),
       UpdateErrorKind::BadMinisignData},
      {"line 2 too short", base64(lines[0] + "\n" + base64("EDshort") + "\n" + lines[2] + "\n" + lines[3]),
       UpdateErrorKind::BadMinisignData},
      {"unknown algorithm", base64(lines[0] + "\n" + sig74_bad_algo + "\n" + lines[2] + "\n" + lines[3]),
       UpdateErrorKind::UnsupportedAlgorithm},
      {"no trusted comment prefix", base64(lines[0] + "\n" + lines[1] + "\ntrusted:x\n" + lines[3]),
       UpdateErrorKind::BadMinisignData},
      {"global signature too short",
       base64(lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + base64("abc")),
       UpdateErrorKind::BadMinisignData},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // offer() with an empty file only fills in the versions; the signature field is then replaced
    // with the case's text, which is already encoded.
    PendingUpdate p = offer("1.2.0", "");
    p.signature = c.signature;
    auto r = verify(kPackage, p, test_pubkey());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, c.kind) << r.error().description;
  }
  // A one-character file, properly base64-encoded, ends with the generic invalid-encoding text.
  EXPECT_EQ(verify(kPackage, offer("1.2.0", "x"), test_pubkey()).error().description,
            "Invalid encoding in minisign data");

  // The public key setting: base64 of the whole .pub file, whose second line is the key.
  struct KeyCase {
    const char* name;
    std::string pubkey;
    UpdateErrorKind kind;
  } keys[] = {
      {"empty", "", UpdateErrorKind::BadMinisignData},
      {"only the key line", base64("RWTa5gMvMh1q35ZnuAo1Ih5fWfWH5H6CPK60KsgQLWWJLfknpLR8G15C"),
       UpdateErrorKind::BadMinisignData},
      {"key line of the wrong length", base64("c\n" + base64("Ed123")), UpdateErrorKind::BadMinisignData},
      {"another algorithm", base64("c\n" + base64("Xd" + std::string(40, '\0'))),
       UpdateErrorKind::UnsupportedAlgorithm},
  };
  // Xd followed by 40 NULs decodes to 42 bytes, a length that passes the size check, so the
  // refusal comes from the algorithm bytes alone; Ed123 is too short to get that far.
  for (const auto& k : keys) {
    SCOPED_TRACE(k.name);
    auto r = verify(kPackage, offer("1.2.0", sig), k.pubkey);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, k.kind) << r.error().description;
  }
}

}  // namespace
}  // namespace quorvale::update
