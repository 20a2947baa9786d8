#pragma once
// From a bridge message to a family's handler: the invoke key, the access
// check, then the family and the command, with the texts a page sees when a
// call is refused.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "context/result.h"
#include "window/byte_tickets.h"
#include "window/command_family.h"
#include "window/family_registry.h"

namespace velmora::window {

// One call as the isolated-world forwarder relays it.
struct BridgeMessage {
  std::string key;
  std::string invokeKey;
  std::string origin;  // self.origin of the calling page
  Json args = Json::object();
  // The upload ticket of the call's body; the bytes themselves travel beside
  // the message (byte_tickets.h).
  std::optional<std::string> bodyTicket;
  Headers headers;
};

// Parses the forwarder's JSON text, or says why it is malformed.
Result<BridgeMessage> parseBridgeMessage(std::string_view jsonText);

// Texts a refused call is rejected with.
std::string pluginNotFoundText(std::string_view family);
std::string commandNotFoundText(std::string_view commandOrKey);
std::string invalidInvokeKeyText(std::string_view key);

// "velmora://localhost/webmail" -> "velmora://localhost"; "" when not absolute.
std::string originOf(std::string_view url);

class CommandDispatcher {
 public:
  using FatalHandler = std::function<void(const std::string& message)>;
  using ChannelFactory = std::function<std::optional<Channel>(const Json&)>;

  // tickets: where uploaded bodies wait and byte results are put; without
  // it, calls with a body and byte results are refused.
  CommandDispatcher(const FamilyRegistry& registry, AccessCheck check, std::string invokeKey, FatalHandler fatal,
                    ByteTicketStore* tickets = nullptr);

  // Answers through the responder, at once or later; never throws. A call's
  // uploaded body leaves the ticket store whatever the outcome; a byte result
  // (a binary JSON value) reaches the responder as a download ticket.
  void dispatch(BridgeMessage message, const CallerIdentity& caller, Responder responder,
                ChannelFactory channelFor = {}) const;

 private:
  const FamilyRegistry& registry_;
  AccessCheck check_;
  std::string invokeKey_;
  FatalHandler fatal_;
  ByteTicketStore* tickets_;
};

}  // namespace velmora::window
