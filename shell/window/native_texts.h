#pragma once
// The shell's own texts in the language the page shows. The page chooses it
// (English or German); the shell follows, for its prompt and for GTK's stock
// words on the file choosers (GTK's own translations).
#include <string>
#include <string_view>

namespace velmora::window {

// The language the shell speaks for a page's lang attribute: "de" for any
// German tag, "en" for everything else.
std::string nativeLanguageFor(std::string_view pageLanguage);

// Makes the process speak the page's language: GTK's translations follow from
// now on (through LANGUAGE). Main thread only.
void setNativeLanguage(std::string_view pageLanguage);
// "en" until a page has said otherwise.
const std::string& nativeLanguage();

struct NotificationPromptTexts {
  const char* question;
  const char* explanation;
  const char* block;
  const char* allow;
};
const NotificationPromptTexts& notificationPromptTexts(std::string_view language);

// The name of a notification's click where the desktop shows it as a button.
const char* notificationOpenLabel(std::string_view language);

}  // namespace velmora::window
