#pragma once
// The texts of the web engine's dialogs that pages open in the window (script dialogs, the file
// chooser of a file field, an HTTP sign-in), in both interface languages. Button labels carry
// GTK mnemonics. The dialogs' title is the product's name, from the configuration.

#include <string_view>

namespace quorvale::bridge {

struct ScriptDialogTexts {
  std::string_view ok;
  std::string_view cancel;
  // The question before a page that asks for it is left (the page's own text is not shown, as in
  // every browser: it could pose as anything).
  std::string_view leave_question;
  std::string_view leave;
  std::string_view stay;
};

inline constexpr ScriptDialogTexts kThaiScriptDialogs{
    "_ตกลง", "_ยกเลิก", "ออกจากหน้านี้ไหม? สิ่งที่ทำไว้อาจยังไม่ได้บันทึก", "_ออกจากหน้านี้", "_อยู่ต่อ"};
inline constexpr ScriptDialogTexts kEnglishScriptDialogs{
    "_OK", "_Cancel", "Leave this page? What you did may not be saved yet.", "_Leave", "_Stay"};

struct FileChooserTexts {
  std::string_view title_one;   // a field that takes one file
  std::string_view title_many;  // a field that takes several
  std::string_view choose;
  std::string_view cancel;
};

inline constexpr FileChooserTexts kThaiFileChooser{"เลือกไฟล์", "เลือกไฟล์", "_เลือก", "_ยกเลิก"};
inline constexpr FileChooserTexts kEnglishFileChooser{"Choose a File", "Choose Files", "_Choose", "_Cancel"};

struct SignInTexts {
  std::string_view site;   // "{}": the host that asks
  std::string_view proxy;  // "{}": the proxy's host
  std::string_view user;
  std::string_view password;
  std::string_view sign_in;
  std::string_view cancel;
};

inline constexpr SignInTexts kThaiSignIn{
    "{} ขอชื่อผู้ใช้และรหัสผ่าน", "พร็อกซี {} ขอชื่อผู้ใช้และรหัสผ่าน", "ชื่อผู้ใช้", "รหัสผ่าน", "_เข้าสู่ระบบ", "_ยกเลิก"};
inline constexpr SignInTexts kEnglishSignIn{"{} asks for a user name and password",
                                            "The proxy {} asks for a user name and password",
                                            "User name",
                                            "Password",
                                            "_Sign In",
                                            "_Cancel"};

}  // namespace quorvale::bridge
