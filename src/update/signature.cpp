/*
 * Checks a package against a minisign signature with libsodium. verify_package decodes the base64
 * public key and signature files, matches their key ids, and verifies the Ed25519 signature over
 * the package, or over its BLAKE2b-512 hash for the prehashed "ED" form. It then verifies the
 * global signature over the signature bytes plus the trusted comment. Last, it compares any
 * version named in that comment with the announced one. Each failure maps to an UpdateErrorKind
 * with a fixed text.
 */
#include "update/signature.hpp"

#include <sodium.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "update/texts.hpp"
#include "update/version.hpp"

namespace quorvale::update {
namespace {

constexpr std::size_t kKeyIdBytes = 8;
// Each decoded line is a two-byte algorithm tag, the key id, then the key or signature; 2 + 8 + 32
// gives the 42.
constexpr std::size_t kPublicKeyLineBytes = 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES;  // 42
constexpr std::size_t kSignatureLineBytes = 2 + kKeyIdBytes + crypto_sign_BYTES;           // 74
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

UpdateError fail(UpdateErrorKind kind, std::string_view text) { return UpdateError{kind, std::string(text)}; }
UpdateError bad_data() { return fail(UpdateErrorKind::BadMinisignData, text::kBadMinisignData); }

// Every 4 characters give at most 3 bytes, so the buffer always fits. Decoding fails unless
// libsodium consumed the whole input, so trailing or embedded junk, whitespace included, is
// rejected.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view in) {
  std::vector<std::uint8_t> out(in.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), in.data(), in.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != in.data() + in.size()) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

// The lead byte sets the length (0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4), and the rest
// must be 10xxxxxx. Overlong forms, values above U+10FFFF and surrogates fail: C0 80 decodes to 0,
// below kMin[2], so it is false.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    std::uint32_t cp = n == 1 ? c : c & (0x7f >> n);
    for (std::size_t k = 1; k < n; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 2) return false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += n;
  }
  return true;
}

// Lines as text tools see them: split at line feeds, a carriage return before one dropped.
std::vector<std::string_view> split_lines(std::string_view s) {
  std::vector<std::string_view> lines;
  // A last line without a line feed is kept; a trailing line feed adds no empty line, because the
  // loop stops once s is empty.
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

std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

struct PublicKey {
  std::array<std::uint8_t, kKeyIdBytes> id;
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key;
};

// The setting must decode to text whose second line decodes to exactly 42 bytes; the first line is
// never read. Only 'E' plus 'd' or 'D' is checked here, because the signature's tag decides
// hashing.
UpdateResult<PublicKey> read_public_key(std::string_view setting) {
  auto file = base64_decode(trim(setting));
  if (!file) return fail(UpdateErrorKind::SignatureNotBase64, "the update public key is not valid base64");
  std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  if (!valid_utf8(text)) return bad_data();
  auto lines = split_lines(text);
  if (lines.size() < 2) return bad_data();
  auto line = base64_decode(trim(lines[1]));
  if (!line || line->size() != kPublicKeyLineBytes) return bad_data();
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
  if (lines.size() < 4) return bad_data();

  auto line2 = base64_decode(trim(lines[1]));
  if (!line2 || line2->size() != kSignatureLineBytes) return bad_data();
  Signature s;
  if ((*line2)[0] == 'E' && (*line2)[1] == 'D') {
    s.prehashed = true;
  } else if ((*line2)[0] == 'E' && (*line2)[1] == 'd') {
    s.prehashed = false;
  } else {
    return fail(UpdateErrorKind::UnsupportedAlgorithm, text::kUnsupportedAlgorithm);
  }
  std::memcpy(s.keyId.data(), line2->data() + 2, kKeyIdBytes);
  std::memcpy(s.sig.data(), line2->data() + 2 + kKeyIdBytes, s.sig.size());

  // The rest of the line is kept byte for byte, untrimmed, because the global signature covers
  // exactly these bytes.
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
    // "a:1\tversion:v2.0\tb:x" yields "v2.0"; with no such field there is no value, and
    // verify_package then skips the version check.
    if (field.substr(0, kField.size()) == kField) return field.substr(kField.size());
    if (tab == std::string_view::npos) return std::nullopt;
    comment.remove_prefix(tab + 1);
  }
}

// Both texts go through strip_v and parse_version; only when both parse are the results compared,
// otherwise the raw texts must match exactly.
bool same_version(std::string_view signed_for, std::string_view offered) {
  auto a = parse_version(strip_v(signed_for));
  auto b = parse_version(strip_v(offered));
  if (a && b) return *a == *b;
  return signed_for == offered;
}

}  // namespace

UpdateStatus verify_package(std::span<const std::uint8_t> package, const PendingUpdate& update,
                            std::string_view pubkey) {
  // Any libsodium use needs sodium_init first; failure counts as a bad signature, so nothing gets
  // installed.
  if (sodium_init() < 0) return fail(UpdateErrorKind::BadSignature, text::kBadSignature);
  auto pk = read_public_key(pubkey);
  if (!pk) return pk.error();
  auto sig = read_signature(update.signature);
  if (!sig) return sig.error();
  // The key ids are compared before any cryptography, so a signature from another key reports
  // WrongKey rather than BadSignature.
  if (sodium_memcmp(sig->keyId.data(), pk->id.data(), kKeyIdBytes) != 0) {
    return fail(UpdateErrorKind::WrongKey, text::kWrongKey);
  }

  int verified;
  if (sig->prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash;  // BLAKE2b-512
    crypto_generichash(hash.data(), hash.size(), package.data(), package.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(sig->sig.data(), hash.data(), hash.size(), pk->key.data());
  } else {
    verified = crypto_sign_verify_detached(sig->sig.data(), package.data(), package.size(), pk->key.data());
  }
  if (verified != 0) return fail(UpdateErrorKind::BadSignature, text::kBadSignature);

  // The trusted comment is bound to the signature by the global signature.
  std::vector<std::uint8_t> global(sig->sig.begin(), sig->sig.end());
  // The message is the 64 signature bytes followed by the comment bytes, checked only after the
  // package signature passed.
  global.insert(global.end(), sig->trustedComment.begin(), sig->trustedComment.end());
  if (crypto_sign_verify_detached(sig->globalSig.data(), global.data(), global.size(), pk->key.data()) != 0) {
    return fail(UpdateErrorKind::BadSignature, text::kBadSignature);
  }

  // Both signatures may verify and this can still fail: a signed package whose comment names
  // another version is refused.
  if (auto version = signed_version(sig->trustedComment);
      version && !same_version(*version, update.version)) {
    return UpdateError{UpdateErrorKind::SignedForOtherVersion,
                       std::string(text::kOtherVersionPrefix) + std::string(*version) +
                           std::string(text::kOtherVersionMiddle) + update.version +
                           std::string(text::kOtherVersionSuffix)};
  }
  return Done{};
}

}  // namespace quorvale::update
