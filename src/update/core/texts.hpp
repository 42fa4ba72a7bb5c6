#pragma once
// Every fixed text of the update machinery, in one place: the update server, support staff and
// the log all see these exact words, so they are never spelled out anywhere else.

#include <string_view>

namespace quorvale::update::text {

inline constexpr std::string_view kNoEndpoint = "Updater does not have any endpoints set.";
inline constexpr std::string_view kEndpointNotHttps =
    "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr std::string_view kNoUsableFeed = "Could not fetch a valid release JSON from the remote";
inline constexpr std::string_view kUrlNotSet = "the `url` field was not set on the updater response";
inline constexpr std::string_view kSignatureNotSet =
    "the `signature` field was not set on the updater response";
inline constexpr std::string_view kBadPubDatePrefix = "invalid value for `pub_date`: ";
// "None of the fallback platforms `[...]` were found in the response `platforms` object"
inline constexpr std::string_view kNoPackagePrefix = "None of the fallback platforms `";
inline constexpr std::string_view kNoPackageSuffix = "` were found in the response `platforms` object";
// "`Download request failed with status: 404 Not Found`"
inline constexpr std::string_view kDownloadRefusedPrefix = "`Download request failed with status: ";
inline constexpr std::string_view kDownloadRefusedSuffix = "`";
inline constexpr std::string_view kSignatureNotUtf8 =
    "The signature cannot be decoded as text: it must be the unchanged contents of the package's .sig file.";
inline constexpr std::string_view kBadMinisignData = "Invalid encoding in minisign data";
inline constexpr std::string_view kUnsupportedAlgorithm =
    "This signature algorithm is not supported by this implementation";
inline constexpr std::string_view kWrongKey =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view kBadSignature = "The signature verification failed";
inline constexpr std::string_view kOtherVersionPrefix = "The update was signed for version ";
inline constexpr std::string_view kOtherVersionMiddle = " but the update endpoint announced version ";
inline constexpr std::string_view kOtherVersionSuffix =
    ". The endpoint response may have been tampered with to force installing a different release.";
inline constexpr std::string_view kSignedWithoutVersion =
    "The update signature does not name the version it was signed for (no `version:` field in its trusted "
    "comment). The endpoint response may have been tampered with to force installing a different release.";

inline constexpr std::string_view kBadPackageFormat = "invalid updater binary format";
inline constexpr std::string_view kNoSameMountTemp =
    "temp directory is not on the same mount point as the app";
inline constexpr std::string_view kNoAppImageInArchive =
    "binary for the current target not found in the archive";
inline constexpr std::string_view kNoTempDir = "failed to create temporary directory";
inline constexpr std::string_view kInstallFailed = "Failed to install package";

// The password prompts of the deb/rpm installer.
inline constexpr std::string_view kPromptTitle = "Authentication Required";
inline constexpr std::string_view kPromptText = "Enter your password to install the update:";

// The update task's log lines, each written to standard error after kLogPrefix.
inline constexpr std::string_view kLogPrefix = "update check: ";
inline constexpr std::string_view kLogUpToDate = "up to date";
inline constexpr std::string_view kLogVersionArrow = " -> ";
inline constexpr std::string_view kLogLater = "later";
inline constexpr std::string_view kLogInstallFailed = "install failed: ";
inline constexpr std::string_view kLogRestarting = "installed, restarting";

// The consent and failure dialogs. The product name in the titles is part of the text.
struct DialogTexts {
  std::string_view title, askLine1, askLine2, notes, yes, no, failBeforeDomain, failAfterDomain;
};
inline constexpr DialogTexts kThai{
    "อัปเดตแอป Quorvale",
    "แอปเวอร์ชันใหม่ {new} พร้อมแล้ว (เครื่องนี้ใช้ {cur})",
    "ติดตั้งตอนนี้ไหม? แอปจะปิดแล้วเปิดใหม่เอง ตัวละครและข้อมูลเกมอยู่บนเซิร์ฟเวอร์ ไม่หายไป",
    "มีอะไรใหม่",
    "ติดตั้งเลย",
    "ไว้ทีหลัง",
    "ติดตั้งอัปเดตไม่สำเร็จ แอปจะลองใหม่ครั้งหน้าที่เปิด หรือดาวน์โหลดแอปใหม่ได้ที่ ",
    "",
};
inline constexpr DialogTexts kEnglish{
    "Quorvale app update",
    "A new version of the app, {new}, is ready (this computer has {cur}).",
    "Install it now? The app will close and open again. Your characters and game data are on the server and "
    "stay safe.",
    "What's new",
    "Install now",
    "Later",
    "The update could not be installed. The app will try again next time it opens, or download the app again "
    "from ",
    ".",
};

// The progress window after "Install now"; its title is the dialogs' title.
struct ProgressTexts {
  std::string_view downloading, installing;
};
inline constexpr ProgressTexts kThaiProgress{"กำลังดาวน์โหลดอัปเดต…", "กำลังติดตั้ง…"};
inline constexpr ProgressTexts kEnglishProgress{"Downloading the update…", "Installing…"};

}  // namespace quorvale::update::text
