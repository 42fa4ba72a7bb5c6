#pragma once
// The errors of the update machinery. Each carries the description that the update task logs
// after "update check: " (or "update check: install failed: "); the kind lets callers and
// tests tell the rows apart without comparing texts.

#include <string>

#include "lib/result.hpp"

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
  SignedWithoutVersion,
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

// Value or UpdateError.
template <class T>
using UpdateResult = Result<T, UpdateError>;

// For operations that return nothing but may fail (Ok, as everywhere else).
using UpdateStatus = UpdateResult<Ok>;

}  // namespace quorvale::update
