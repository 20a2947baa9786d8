#include "window/native_texts.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

// glibc's counter that drops gettext's cache of looked-up translations.
extern "C" int _nl_msg_cat_cntr;

namespace velmora::window {
namespace {

std::string& current() {
  static std::string language = "en";
  return language;
}

}  // namespace

std::string nativeLanguageFor(std::string_view pageLanguage) {
  std::string primary(pageLanguage.substr(0, pageLanguage.find_first_of("-_")));
  for (char& c : primary) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  return primary == "de" ? "de" : "en";
}

void setNativeLanguage(std::string_view pageLanguage) {
  const std::string language = nativeLanguageFor(pageLanguage);
  if (language == current()) return;
  current() = language;
  // gettext ignores LANGUAGE under the plain C locale; C.UTF-8 keeps the C rules otherwise.
  const char* messages = std::setlocale(LC_MESSAGES, nullptr);
  if (messages && (std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0))
    std::setlocale(LC_MESSAGES, "C.UTF-8");
  ::setenv("LANGUAGE", language.c_str(), 1);
  ++_nl_msg_cat_cntr;
}

const std::string& nativeLanguage() { return current(); }

const NotificationPromptTexts& notificationPromptTexts(std::string_view language) {
  static const NotificationPromptTexts english{
      "Allow Velmora Mail to show notifications?",
      "Velmora Mail tells you about new mail while its window is in the background.", "Block", "Allow"};
  static const NotificationPromptTexts german{
      "Darf Velmora Mail Benachrichtigungen anzeigen?",
      "Velmora Mail sagt dir Bescheid, wenn neue Mail ankommt, während das Fenster im Hintergrund ist.", "Blockieren",
      "Erlauben"};
  return nativeLanguageFor(language) == "de" ? german : english;
}

const char* notificationOpenLabel(std::string_view language) {
  return nativeLanguageFor(language) == "de" ? "Öffnen" : "Open";
}

}  // namespace velmora::window
