#include "update/core/feed/consent.hpp"

#include <gtest/gtest.h>

namespace quorvale::update {
namespace {

TEST(UpdateText, EnglishOnlyForExactlyEn) {
  struct Case {
    const char* language;
    const char* title;
  };
  const Case cases[] = {{"en", "Quorvale app update"},  {"th", "อัปเดตแอป Quorvale"},
                        {"", "อัปเดตแอป Quorvale"},      {"EN", "อัปเดตแอป Quorvale"},
                        {"en-US", "อัปเดตแอป Quorvale"}, {"fr", "อัปเดตแอป Quorvale"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    EXPECT_EQ(update_text(UpdateTextKey::Title, c.language), c.title);
  }
}

TEST(UpdateText, EveryKeyInBothLanguages) {
  EXPECT_EQ(update_text(UpdateTextKey::Ask, "th"),
            "แอปเวอร์ชันใหม่ {new} พร้อมแล้ว (เครื่องนี้ใช้ {cur})\n"
            "ติดตั้งตอนนี้ไหม? แอปจะปิดแล้วเปิดใหม่เอง ตัวละครและข้อมูลเกมอยู่บนเซิร์ฟเวอร์ ไม่หายไป");
  EXPECT_EQ(update_text(UpdateTextKey::Ask, "en"),
            "A new version of the app, {new}, is ready (this computer has {cur}).\n"
            "Install it now? The app will close and open again. Your characters and game data are on the "
            "server and stay safe.");
  EXPECT_EQ(update_text(UpdateTextKey::Notes, "th"), "มีอะไรใหม่");
  EXPECT_EQ(update_text(UpdateTextKey::Notes, "en"), "What's new");
  EXPECT_EQ(update_text(UpdateTextKey::Yes, "th"), "ติดตั้งเลย");
  EXPECT_EQ(update_text(UpdateTextKey::Yes, "en"), "Install now");
  EXPECT_EQ(update_text(UpdateTextKey::No, "th"), "ไว้ทีหลัง");
  EXPECT_EQ(update_text(UpdateTextKey::No, "en"), "Later");
  // Thai ends with the domain, English with the domain and a full stop.
  EXPECT_EQ(update_text(UpdateTextKey::Fail, "th", "quorvale.com"),
            "ติดตั้งอัปเดตไม่สำเร็จ แอปจะลองใหม่ครั้งหน้าที่เปิด หรือดาวน์โหลดแอปใหม่ได้ที่ quorvale.com");
  EXPECT_EQ(update_text(UpdateTextKey::Fail, "en", "quorvale.com"),
            "The update could not be installed. The app will try again next time it opens, or download the "
            "app again from quorvale.com.");
}

TEST(SiteDomain, StartHostWithoutWww) {
  EXPECT_EQ(site_domain("https://quorvale.com/play"), "quorvale.com");
  EXPECT_EQ(site_domain("https://www.quorvale.com/play"), "quorvale.com");
  EXPECT_EQ(site_domain("https://WWW.Game.Localhost:8443/play?x=1"), "game.localhost");
  // Only a leading "www." label goes, not the letters inside a name.
  EXPECT_EQ(site_domain("https://wwwgame.localhost/"), "wwwgame.localhost");
  EXPECT_EQ(site_domain("not a url"), "");
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(DialogNotes, TrimsUnicodeWhiteSpaceAndCutsAtScalarValues) {
  struct Case {
    const char* name;
    std::string in, out;
  };
  const std::string nbsp = "\u00A0", ideographic = "\u3000", line_sep = "\u2028", nel = "\u0085";
  const Case cases[] = {
      {"blanks and line feeds only", " \n\t\r\n  ", ""},
      {"other White_Space only", nbsp + ideographic + line_sep + nel + "\u202F\u205F\u1680\u2000", ""},
      {"trimmed both ends", nbsp + "\n fixed a crash\n" + ideographic, "fixed a crash"},
      {"inner blanks kept", "a \n\n b", "a \n\n b"},
      // U+200B ZERO WIDTH SPACE is not White_Space: it stays.
      {"zero width space is text", "\u200Bx", "\u200Bx"},
      {"exactly 400", repeat("a", 400), repeat("a", 400)},
      {"1000 ASCII", repeat("abcdefghij", 100), repeat("abcdefghij", 40)},
      // Thai letters are three bytes each: the cut counts characters, not bytes.
      {"1000 Thai", repeat("ก", 1000), repeat("ก", 400)},
      {"4-byte scalars", repeat("😀", 401), repeat("😀", 400)},
      // The cut applies after trimming: leading blanks do not use up the 400.
      {"leading blanks not counted", repeat(" ", 50) + repeat("b", 450), repeat("b", 400)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dialog_notes(c.in), c.out);
  }
}

TEST(DialogNotes, BrokenUtf8NeverSplitsOrOverruns) {
  // Stray continuation bytes count one character each; the result stays within the input.
  std::string bad = repeat("\x80", 500);
  EXPECT_EQ(dialog_notes(bad).size(), 400u);
  EXPECT_EQ(dialog_notes("ab\xE0\xB8"), "ab\xE0\xB8");  // a cut-off sequence at the end is kept as is
  // F5 to FF never begin a sequence: each such byte is one character, not the lead of three.
  const std::string f5 = "\xF5\x80\x80";
  EXPECT_EQ(dialog_notes(repeat("a", 399) + f5 + "b"), repeat("a", 399) + "\xF5");
}

TEST(ConsentMessage, FillsVersionsAndAppendsNotes) {
  EXPECT_EQ(consent_message("en", "1.1.2", "1.2.0", std::nullopt),
            "A new version of the app, 1.2.0, is ready (this computer has 1.1.2).\n"
            "Install it now? The app will close and open again. Your characters and game data are on the "
            "server and stay safe.");
  EXPECT_EQ(consent_message("th", "1.1.2", "1.2.0", std::string("  \n ")),
            "แอปเวอร์ชันใหม่ 1.2.0 พร้อมแล้ว (เครื่องนี้ใช้ 1.1.2)\n"
            "ติดตั้งตอนนี้ไหม? แอปจะปิดแล้วเปิดใหม่เอง ตัวละครและข้อมูลเกมอยู่บนเซิร์ฟเวอร์ ไม่หายไป");
  const std::string long_notes = repeat("x", 1000);
  EXPECT_EQ(consent_message("en", "1.1.2", "2.0.0-rc.1+7", "\n" + long_notes + "\n"),
            "A new version of the app, 2.0.0-rc.1+7, is ready (this computer has 1.1.2).\n"
            "Install it now? The app will close and open again. Your characters and game data are on the "
            "server and stay safe.\n\nWhat's new:\n" +
                repeat("x", 400));
}

}  // namespace
}  // namespace quorvale::update
