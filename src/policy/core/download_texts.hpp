#pragma once
// The save dialog's texts, in both interface languages.

#include <string_view>

namespace quorvale::policy {

struct SaveDialogTexts {
  std::string_view title;
  std::string_view save;
  std::string_view cancel;
};

inline constexpr SaveDialogTexts kThaiSaveDialog{"บันทึกไฟล์", "_บันทึก", "_ยกเลิก"};
inline constexpr SaveDialogTexts kEnglishSaveDialog{"Save File", "_Save", "_Cancel"};

}  // namespace quorvale::policy
