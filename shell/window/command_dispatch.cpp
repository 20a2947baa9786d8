/*
 * Parses a bridge message and carries it to its command handler. Dispatch takes the uploaded body,
 * compares the invoke key, asks the access check and looks up the family and command, rejecting at
 * the first of these checks that fails; a body that could not be taken is reported after them. The
 * handler gets a wrapped responder that moves binary results into the ticket store, and exceptions
 * it throws become rejections. The dispatcher keeps a reference to the registry and a pointer to
 * the store, so both must outlive it.
 */
#include "window/command_dispatch.h"

#include <cctype>
#include <exception>

#include "window/invoke_key.h"

namespace velmora::window {

std::string pluginNotFoundText(std::string_view family) { return "plugin " + std::string(family) + " not found"; }
std::string commandNotFoundText(std::string_view commandOrKey) {
  return "Command " + std::string(commandOrKey) + " not found";
}
std::string invalidInvokeKeyText(std::string_view key) {
  return "Command " + std::string(key) + " refused: invalid invoke key";
}

std::string originOf(std::string_view url) {
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos || scheme == 0) return {};
  auto end = url.find_first_of("/?#", scheme + 3);
  return std::string(url.substr(0, end));
}

Result<BridgeMessage> parseBridgeMessage(std::string_view jsonText) {
  auto fail = [](const char* why) { return Refusal{why}; };
  // With exceptions turned off, bad JSON comes back as a discarded value instead of a throw.
  Json j = Json::parse(jsonText, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fail("bridge message is not a JSON object");
  BridgeMessage m;
  auto text = [&](const char* name, std::string& into) {
    auto it = j.find(name);
    if (it == j.end() || !it->is_string()) return false;
    into = it->get<std::string>();
    return true;
  };
  if (!text("key", m.key)) return fail("bridge message has no command key");
  // The results are ignored on purpose of the flow: a missing or non-text value leaves the field
  // empty, and dispatch then compares it.
  text("invokeKey", m.invokeKey);
  text("origin", m.origin);
  // A null counts as absent, so m.args keeps its default empty object.
  if (auto it = j.find("args"); it != j.end() && !it->is_null()) {
    if (!it->is_object()) return fail("command arguments must be an object");
    m.args = *it;
  }
  if (auto it = j.find("bodyTicket"); it != j.end() && !it->is_null()) {
    if (!it->is_string()) return fail("the body ticket must be text");
    m.bodyTicket = it->get<std::string>();
  }
  if (auto it = j.find("headers"); it != j.end() && it->is_object()) {
    for (auto& [name, value] : it->items()) {
      if (!value.is_string()) return fail("header values must be text");
      std::string lower = name;
      // tolower is undefined for negative values, hence the cast to unsigned char. Names that
      // differ only in case end up in one entry, and the last one visited wins.
      for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      m.headers[lower] = value.get<std::string>();
    }
  }
  return m;
}

CommandDispatcher::CommandDispatcher(const FamilyRegistry& registry, AccessCheck check, std::string invokeKey,
                                     FatalHandler fatal, ByteTicketStore* tickets)
    : registry_(registry),
      check_(std::move(check)),
      invokeKey_(std::move(invokeKey)),
      fatal_(std::move(fatal)),
      tickets_(tickets) {}

void CommandDispatcher::dispatch(BridgeMessage message, const CallerIdentity& caller, Responder responder,
                                 ChannelFactory channelFor) const {
  // Taken first, so that a refused call leaves no bytes waiting; only the
  // window that uploaded them can name them.
  std::optional<Result<std::string>> body;
  // The optional tells whether a ticket was named, the Result inside whether it could be taken. A
  // failed take is reported only after the key, access and lookup checks, so their refusals come
  // first.
  if (message.bodyTicket) {
    body = tickets_ ? tickets_->take(TicketKind::Upload, caller.windowLabel, *message.bodyTicket)
                    : Refusal{"this bridge carries no request bodies"};
  }

  if (!invokeKeyMatches(invokeKey_, message.invokeKey)) {
    responder.reject(invalidInvokeKeyText(message.key));
    return;
  }

  // The page's own view of its origin must agree with the engine's; a page
  // that sandboxed itself is not the shell's page any more.
  const std::string engineOrigin = originOf(caller.pageUrl);
  // On a mismatch the access check still runs, but with an empty URL, so no rule tied to a page
  // address can match. A sandboxed page reports the origin "null", for example.
  const std::string pageUrl = (!engineOrigin.empty() && message.origin == engineOrigin) ? caller.pageUrl : "";

  Invocation call;
  call.caller = caller;
  call.key = message.key;
  // The channel fetch needs no grant: its handler in channel_hub.cpp looks messages up by the
  // caller's own window and page.
  if (message.key != kChannelFetchKey) {
    access::CallingPage page{caller.windowLabel, caller.webviewLabel, pageUrl, true};
    access::AccessDecision decision = check_ ? check_(message.key, page) : access::AccessDecision{};
    if (!decision.allowed) {
      responder.reject(decision.refusal.empty() ? accessRefusalText(message.key) : decision.refusal);
      return;
    }
    call.grants = std::move(decision.matched);
  }

  const CommandKey split = splitCommandKey(message.key);
  if (!split.plugin) {
    responder.reject(commandNotFoundText(message.key));
    return;
  }
  const std::string familyName(split.family);
  const std::string commandName(split.command);
  const CommandFamily* family = registry_.find(familyName);
  if (!family) {
    responder.reject(pluginNotFoundText(familyName));
    return;
  }
  auto handler = family->commands.find(commandName);
  // An empty std::function counts as a missing command, since calling it would throw.
  if (handler == family->commands.end() || !handler->second) {
    responder.reject(commandNotFoundText(commandName));
    return;
  }

  if (body && !*body) {
    responder.reject("Command " + message.key + " refused: " + body->refusal());
    return;
  }

  // Byte results wait in the ticket store; the page fetches them as bytes.
  Responder answer([inner = responder, tickets = tickets_, owner = caller.windowLabel](CommandReply reply) {
    // This may run long after dispatch has returned. It captures the store pointer and the window
    // label, not the dispatcher, so the store must still exist then.
    if (reply.ok && reply.value.is_binary()) {
      if (!tickets) {
        reply = CommandReply::rejected("this bridge carries no byte results");
      } else {
        const auto& bytes = reply.value.get_binary();
        Result<std::string> ticket = tickets->put(TicketKind::Download, owner, std::string(bytes.begin(), bytes.end()));
        if (ticket) {
          // The bytes now wait in the store under the caller's label, so the reply carries just
          // the ticket.
          reply.value = nullptr;
          reply.bytesTicket = std::move(ticket).value();
        } else {
          reply = CommandReply::rejected(std::move(ticket).refusal());
        }
      }
    }
    inner.finish(std::move(reply));
  });

  call.family = familyName;
  call.command = commandName;
  call.args = std::move(message.args);
  // A body that could not be taken has already returned above, so value() holds here.
  if (body) call.rawBody = std::move(*body).value();
  call.headers = std::move(message.headers);
  // The handler gets a copy, because the catch blocks below still need answer.
  call.responder = answer;
  call.channelFor = std::move(channelFor);
  try {
    handler->second(call);
  } catch (const CommandError& e) {
    answer.reject(e.what());
  } catch (const nlohmann::json::exception& e) {
    // Reached when a handler reads its arguments with at() or get() and one is missing or has the
    // wrong type. It must stand before std::exception, the base class, or bad arguments would be
    // reported as fatal.
    answer.reject("invalid args for command `" + commandName + "`: " + e.what());
  } catch (const std::exception& e) {
    // The page gets a general text; the exception's own words go to fatal_ alone.
    answer.reject("command " + commandName + " failed");
    if (fatal_) fatal_("fatal error in command " + message.key + ": " + e.what());
  } catch (...) {
    answer.reject("command " + commandName + " failed");
    if (fatal_) fatal_("fatal error in command " + message.key);
  }
}

AccessCheck refuseEveryKey() {
  return [](std::string_view key, const access::CallingPage&) {
    access::AccessDecision d;
    // Keys without "plugin:" are the application's own; the dispatcher answers them.
    d.allowed = !key.starts_with(kPluginPrefix);
    if (!d.allowed) d.refusal = accessRefusalText(key);
    return d;
  };
}

}  // namespace velmora::window
