/*
 * Verifies a minisign signature over a sealed package with the libsodium functions from
 * sodium_lib(). The public key setting and the feed's signature are each a base64 text file whose
 * lines are decoded again: read_public_key and read_signature check lengths and algorithm tags and
 * copy out the key id, key, signature, trusted comment and global signature. verify_signature then
 * requires matching key ids, a valid package signature over the raw bytes or their BLAKE2b hash, a
 * valid global signature over signature plus trusted comment, and a signed version equal to the
 * announced one.
 */
#include "update/core/package/signature.hpp"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "lib/file_descriptor.hpp"
#include "lib/text.hpp"
#include "update/core/feed/version.hpp"
#include "update/core/libraries.hpp"
#include "update/core/texts.hpp"

namespace quorvale::update {
namespace {

constexpr std::size_t kKeyIdBytes = 8;
// A decoded key line is the two-byte algorithm tag, the key id, then the key: with libsodium's
// 32-byte Ed25519 public key that is 2 + 8 + 32 = 42 bytes.
constexpr std::size_t kPublicKeyLineBytes = 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES;
// A decoded signature line is the tag, the key id and the 64-byte signature: 2 + 8 + 64 = 74
// bytes.
constexpr std::size_t kSignatureLineBytes = 2 + kKeyIdBytes + crypto_sign_BYTES;
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

UpdateError fail(UpdateErrorKind kind, std::string_view text) { return UpdateError{kind, std::string(text)}; }
UpdateError bad_data() { return fail(UpdateErrorKind::BadMinisignData, text::kBadMinisignData); }

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view in) {
  // Every 4 characters decode to at most 3 bytes, with 3 bytes spare for a final partial group: 8
  // input characters get a 9-byte buffer, of which at most 6 are used.
  std::vector<std::uint8_t> out(in.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // With no characters to ignore, base642bin stops at the first character it cannot decode and
  // reports where through end, so any leftover text, even a space, makes the whole input invalid
  // instead of being dropped.
  if (sodium_lib().base642bin(out.data(), out.size(), in.data(), in.size(), nullptr, &len, &end,
                              sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != in.data() + in.size()) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

// Lines as text tools see them: split at line feeds, a carriage return before one dropped.
std::vector<std::string_view> split_lines(std::string_view s) {
  std::vector<std::string_view> lines;
  // An empty input gives no lines, and a final line feed adds no empty last line: "a\nb\n" gives
  // "a" and "b".
  while (!s.empty()) {
    std::size_t nl = s.find('\n');
    std::string_view line = s.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    s.remove_prefix(nl + 1);
  }
  return lines;
}

std::string_view trim(std::string_view s) { return quorvale::trim(s, " \t\r\n"); }

struct PublicKey {
  std::array<std::uint8_t, kKeyIdBytes> id;
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key;
};

UpdateResult<PublicKey> read_public_key(std::string_view setting) {
  // The setting is a whole .pub file in base64; its first line is not read, and its second line
  // holds the key line in base64 once more.
  auto file = base64_decode(trim(setting));
  if (!file) return fail(UpdateErrorKind::SignatureNotBase64, "the update public key is not valid base64");
  std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  if (!valid_utf8(text)) return bad_data();
  auto lines = split_lines(text);
  if (lines.size() < 2) return bad_data();
  auto line = base64_decode(trim(lines[1]));
  if (!line || line->size() != kPublicKeyLineBytes) return bad_data();
  // A key accepts both the "Ed" and the "ED" tag; which algorithm is actually used is taken from
  // the signature.
  if ((*line)[0] != 'E' || ((*line)[1] != 'd' && (*line)[1] != 'D')) {
    return fail(UpdateErrorKind::UnsupportedAlgorithm, text::kUnsupportedAlgorithm);
  }
  PublicKey pk;
  std::memcpy(pk.id.data(), line->data() + 2, kKeyIdBytes);
  std::memcpy(pk.key.data(), line->data() + 2 + kKeyIdBytes, pk.key.size());
  return pk;
}

struct Signature {
  bool prehashed;
  std::array<std::uint8_t, kKeyIdBytes> keyId;
  std::array<std::uint8_t, crypto_sign_BYTES> sig;
  std::string trustedComment;
  std::array<std::uint8_t, crypto_sign_BYTES> globalSig;
};

UpdateResult<Signature> read_signature(std::string_view encoded) {
  auto file = base64_decode(trim(encoded));
  if (!file) {
    return fail(UpdateErrorKind::SignatureNotBase64,
                "the signature is not valid base64 (standard alphabet with \"=\" padding)");
  }
  std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  if (!valid_utf8(text)) return fail(UpdateErrorKind::SignatureNotUtf8, text::kSignatureNotUtf8);
  auto lines = split_lines(text);
  // Four lines are needed: a first line that is not read, the signature line, the trusted comment
  // line and the global signature line.
  if (lines.size() < 4) return bad_data();

  auto line2 = base64_decode(trim(lines[1]));
  if (!line2 || line2->size() != kSignatureLineBytes) return bad_data();
  Signature s;
  // The tag decides how the package is verified later: "ED" signs a hash of the bytes, "Ed" the
  // bytes themselves. The match is case-sensitive, so any other pair is refused.
  if ((*line2)[0] == 'E' && (*line2)[1] == 'D') {
    s.prehashed = true;
  } else if ((*line2)[0] == 'E' && (*line2)[1] == 'd') {
    s.prehashed = false;
  } else {
    return fail(UpdateErrorKind::UnsupportedAlgorithm, text::kUnsupportedAlgorithm);
  }
  std::memcpy(s.keyId.data(), line2->data() + 2, kKeyIdBytes);
  std::memcpy(s.sig.data(), line2->data() + 2 + kKeyIdBytes, s.sig.size());

  // The comment is kept exactly as written after the prefix and is not trimmed, because the global
  // signature covers these very bytes.
  if (lines[2].substr(0, kTrustedPrefix.size()) != kTrustedPrefix) return bad_data();
  s.trustedComment = std::string(lines[2].substr(kTrustedPrefix.size()));

  auto line4 = base64_decode(trim(lines[3]));
  if (!line4 || line4->size() != crypto_sign_BYTES) return bad_data();
  std::memcpy(s.globalSig.data(), line4->data(), s.globalSig.size());
  return s;
}

// The first tab-separated field of the trusted comment that starts with "version:".
std::optional<std::string_view> signed_version(std::string_view comment) {
  constexpr std::string_view kField = "version:";
  while (true) {
    std::size_t tab = comment.find('\t');
    std::string_view field = comment.substr(0, tab);
    // Only the start of each field is compared: for "timestamp:5\tversion:1.2.0" the second field
    // matches and yields "1.2.0".
    if (field.substr(0, kField.size()) == kField) return field.substr(kField.size());
    if (tab == std::string_view::npos) return std::nullopt;
    comment.remove_prefix(tab + 1);
  }
}

bool same_version(std::string_view signed_for, std::string_view offered) {
  // Parsed versions are compared when both sides parse after strip_v; otherwise the two texts must
  // be exactly equal.
  auto a = parse_version(strip_v(signed_for));
  auto b = parse_version(strip_v(offered));
  if (a && b) return *a == *b;
  return signed_for == offered;
}

bool verify_message(const Signature& sig, const PublicKey& pk, const std::uint8_t* data, std::size_t size) {
  return sodium_lib().sign_verify_detached(sig.sig.data(), data, size, pk.key.data()) == 0;
}

UpdateError io_error(int err) { return UpdateError{UpdateErrorKind::Io, os_error_text(err)}; }

// Unmaps on every way out.
struct Mapping {
  void* at = MAP_FAILED;
  std::size_t size = 0;
  ~Mapping() {
    if (at != MAP_FAILED) munmap(at, size);
  }
};

// Whether the package signature holds for the bytes of the file open as `fd`, read in pieces so
// that a large package is never held in memory.
UpdateResult<bool> package_verifies(int fd, const Signature& sig, const PublicKey& pk) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return io_error(errno);
  const auto size = static_cast<std::size_t>(st.st_size);
  if (!sig.prehashed) {
    // The legacy algorithm signs the bytes themselves: the verifier needs them all at once.
    // A mapping lets the kernel page them in and out instead of copying them to the heap.
    if (size == 0) return verify_message(sig, pk, nullptr, 0);
    // A size of zero is handled before this point because mmap refuses an empty length.
    Mapping m;
    m.size = size;
    m.at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // at stays MAP_FAILED here, so the destructor does not unmap a mapping that was never made.
    if (m.at == MAP_FAILED) return io_error(errno);
    return verify_message(sig, pk, static_cast<const std::uint8_t*>(m.at), size);
  }
  crypto_generichash_state state;
  // The hash is unkeyed and of the maximum length, 64 bytes; a prehashed signature is checked
  // against exactly this hash.
  sodium_lib().generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<std::uint8_t> buf(1 << 16);
  for (off_t at = 0;;) {
    // pread at an explicit offset leaves the descriptor's own offset alone; an interrupted read is
    // retried at the same offset, and a zero read marks the end of the file.
    ssize_t n = pread(fd, buf.data(), buf.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return io_error(errno);
    if (n == 0) break;
    sodium_lib().generichash_update(&state, buf.data(), static_cast<std::size_t>(n));
    at += n;
  }
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash;
  sodium_lib().generichash_final(&state, hash.data(), hash.size());
  return verify_message(sig, pk, hash.data(), hash.size());
}

}  // namespace

UpdateStatus verify_signature(const SealedPackage& package, const PendingUpdate& update,
                              std::string_view pubkey) {
  // Opened first, so that a package that is not sealed fails as an Io error before any key or
  // signature is parsed.
  auto in = package.open_read_only();
  if (!in) return UpdateError{UpdateErrorKind::Io, in.error().message};
  // A failed libsodium initialization is reported as a failed verification.
  if (sodium_lib().init() < 0) return fail(UpdateErrorKind::BadSignature, text::kBadSignature);
  auto pk = read_public_key(pubkey);
  if (!pk) return pk.error();
  auto sig = read_signature(update.signature);
  if (!sig) return sig.error();
  // Key ids are compared before any cryptographic check, so that a signature made with another key
  // gets its own error instead of a generic verification failure.
  if (sodium_lib().memcmp(sig->keyId.data(), pk->id.data(), kKeyIdBytes) != 0) {
    return fail(UpdateErrorKind::WrongKey, text::kWrongKey);
  }

  UpdateResult<bool> verified = package_verifies(in->get(), *sig, *pk);
  if (!verified) return verified.error();
  if (!*verified) return fail(UpdateErrorKind::BadSignature, text::kBadSignature);

  // The trusted comment is bound to the signature by the global signature.
  std::vector<std::uint8_t> global(sig->sig.begin(), sig->sig.end());
  // The global signature covers the 64 signature bytes followed directly by the trusted comment's
  // bytes, with nothing between them.
  global.insert(global.end(), sig->trustedComment.begin(), sig->trustedComment.end());
  if (sodium_lib().sign_verify_detached(sig->globalSig.data(), global.data(), global.size(),
                                        pk->key.data()) != 0) {
    return fail(UpdateErrorKind::BadSignature, text::kBadSignature);
  }

  // A signature must name its version: without that, an old release that was genuinely signed
  // could be offered under a newer version number, a downgrade installed as root.
  auto version = signed_version(sig->trustedComment);
  if (!version) return fail(UpdateErrorKind::SignedWithoutVersion, text::kSignedWithoutVersion);
  // Only the signed version has been proven; the announced one comes from the feed, and a mismatch
  // names both versions in the error.
  if (!same_version(*version, update.version)) {
    return UpdateError{UpdateErrorKind::SignedForOtherVersion,
                       std::string(text::kOtherVersionPrefix) + std::string(*version) +
                           std::string(text::kOtherVersionMiddle) + update.version +
                           std::string(text::kOtherVersionSuffix)};
  }
  return Ok{};
}

}  // namespace quorvale::update
