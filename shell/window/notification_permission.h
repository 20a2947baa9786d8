#pragma once
// The user's answer to the page's request to show notifications, kept beside the web view's
// data so that it holds across restarts, as the page's own permission does in a browser.
#include <string>

namespace velmora::window {

enum class NotificationDecision { Unset, Allowed, Blocked };

/** Reads the stored answer; a missing or unreadable file, or anything else in it, is Unset. */
NotificationDecision readNotificationDecision(const std::string& path);

/** Stores the answer (Unset removes it); false when it could not be written. */
bool writeNotificationDecision(const std::string& path, NotificationDecision decision);

}  // namespace velmora::window
