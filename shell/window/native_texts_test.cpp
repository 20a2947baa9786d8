#include "window/native_texts.h"

#include <gtest/gtest.h>
#include <libintl.h>

#include <clocale>
#include <string>

namespace velmora::window {
namespace {

TEST(NativeTextsTest, FollowTheLanguageThePageShows) {
  struct Case {
    const char* pageLanguage;
    const char* language;
  };
  for (const Case& c : {Case{"de", "de"}, Case{"de-AT", "de"}, Case{"DE_ch", "de"}, Case{"en", "en"},
                        Case{"en-GB", "en"}, Case{"fr", "en"}, Case{"", "en"}, Case{"dex", "en"}}) {
    EXPECT_EQ(nativeLanguageFor(c.pageLanguage), c.language) << c.pageLanguage;
  }
  EXPECT_STREQ(notificationPromptTexts("de-DE").allow, "Erlauben");
  EXPECT_STREQ(notificationPromptTexts("de").question, "Darf Velmora Mail Benachrichtigungen anzeigen?");
  EXPECT_STREQ(notificationPromptTexts("fr").question, "Allow Velmora Mail to show notifications?");
  EXPECT_STREQ(notificationOpenLabel("de-CH"), "Öffnen");
  EXPECT_STREQ(notificationOpenLabel("en-GB"), "Open");
}

// GTK's stock words come from its own catalogue: switching the page's language
// switches them, back and forth, whatever the process started with.
TEST(NativeTextsTest, GtksStockWordsFollowAChangeOfLanguage) {
  std::setlocale(LC_ALL, "C");
  bindtextdomain("gtk30", "/usr/share/locale");
  bind_textdomain_codeset("gtk30", "UTF-8");
  setNativeLanguage("de");
  if (std::string(dgettext("gtk30", "_Cancel")) == "_Cancel") GTEST_SKIP() << "GTK's German catalogue is not installed";
  EXPECT_EQ(nativeLanguage(), "de");
  EXPECT_STREQ(dgettext("gtk30", "_Cancel"), "_Abbrechen");
  setNativeLanguage("en-US");
  EXPECT_STREQ(dgettext("gtk30", "_Cancel"), "_Cancel");
  setNativeLanguage("de");
  EXPECT_STREQ(dgettext("gtk30", "_Cancel"), "_Abbrechen");
  setNativeLanguage("en");
}

}  // namespace
}  // namespace velmora::window
