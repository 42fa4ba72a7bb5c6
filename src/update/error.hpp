#pragma once
// The errors of the update machinery. Each carries the description that the update task logs
// after "update check: " (or "update check: install failed: "); the kind lets callers and
// tests tell the rows apart without comparing texts.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace quorvale::update {

enum class UpdateErrorKind {
  NoEndpoint,
  EndpointNotHttps,
  NoUsableFeed,
  InvalidFeed,
  NoPackage,
  Transport,
  Url,
  DownloadRefused,
  SignatureNotBase64,
  SignatureNotUtf8,
  BadMinisignData,
  UnsupportedAlgorithm,
  WrongKey,
  BadSignature,
  SignedForOtherVersion,
  BadPackageFormat,
  NoSameMountTemp,
  NoAppImageInArchive,
  NoTempDir,
  InstallFailed,
  Io,
};

struct UpdateError {
  UpdateErrorKind kind;
  std::string description;
};

// Value or UpdateError, in the manner of lib/result.hpp.
template <class T>
class [[nodiscard]] UpdateResult {
 public:
  UpdateResult(T value) : v_(std::move(value)) {}            // NOLINT(google-explicit-constructor)
  UpdateResult(UpdateError error) : v_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  const UpdateError& error() const {
    assert(!ok());
    return std::get<1>(v_);
  }

 private:
  std::variant<T, UpdateError> v_;
};

struct Done {};
using UpdateStatus = UpdateResult<Done>;

}  // namespace quorvale::update
