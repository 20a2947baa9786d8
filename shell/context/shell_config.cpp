/*
 * Builds the program's configuration record from the hosts of the build. makeShellConfig fills in
 * identity and the main window, then adds the content security policy and the updater settings.
 * Both of these write the scheme themselves, so they pass the API origin through hostOf, which
 * uses parseUrl to reduce it to host and port.
 */
#include "context/shell_config.h"

#include <charconv>

namespace velmora {
namespace {

// "https://api.example:8443/x" -> "api.example:8443"
std::string hostOf(std::string_view origin) {
  if (auto url = parseUrl(origin)) {
    return url->port ? url->host + ":" + std::to_string(*url->port) : url->host;
  }
  // A text that does not parse is used as it stands, so a bare host name works too.
  return std::string(origin);
}

}  // namespace

std::string ParsedUrl::toString() const {
  std::string text = scheme + "://" + host;
  if (port) text += ":" + std::to_string(*port);
  return text + path;
}

std::optional<ParsedUrl> parseUrl(std::string_view text) {
  const auto schemeEnd = text.find("://");
  if (schemeEnd == std::string_view::npos || schemeEnd == 0) return std::nullopt;
  ParsedUrl url;
  url.scheme = text.substr(0, schemeEnd);
  for (char c : url.scheme)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return std::nullopt;
  std::string_view rest = text.substr(schemeEnd + 3);
  const auto pathStart = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, pathStart);
  url.path = pathStart == std::string_view::npos ? "/" : std::string(rest.substr(pathStart));
  if (url.path.front() != '/') url.path.insert(0, "/");
  const auto colon = authority.rfind(':');
  // A closing bracket after the last colon means the colon belongs to an IPv6 address. "[::1]"
  // therefore has no port, while "[::1]:80" has port 80.
  if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    const std::string_view portText = authority.substr(colon + 1);
    std::uint16_t port = 0;
    auto [ptr, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // A 16-bit target makes from_chars fail on 70000, and the end check refuses digits followed by
    // other characters.
    if (portText.empty() || ec != std::errc() || ptr != portText.data() + portText.size()) return std::nullopt;
    url.port = port;
    authority = authority.substr(0, colon);
  }
  // Tested after the port is cut off, so ":80" fails for want of a host. User information before
  // an @ is refused as well.
  if (authority.empty() || authority.find_first_of(" @") != std::string_view::npos) return std::nullopt;
  url.host = authority;
  return url;
}

std::string makeContentSecurityPolicy(const BuildHosts& hosts) {
  const std::string api = hostOf(hosts.apiOrigin);
  const std::string& maker = hosts.makerDomain;
  // The API host is listed under https and wss whatever scheme apiOrigin has; a port given there
  // is kept in both. Sources are separated by spaces and directives by "; ", so the blanks at the
  // joins matter.
  return "default-src 'self'; "
         "connect-src 'self' http://localhost:* http://127.0.0.1:* https://" + api + " https://*." + maker +
         " wss://" + api + " wss://*." + maker + "; "
         "img-src 'self' data: blob: https:; "
         "style-src 'self' 'unsafe-inline' https://" + hosts.fontStyleHost + "; "
         "script-src 'self' 'unsafe-inline'; "
         "font-src 'self' data: https://" + hosts.fontFileHost + "; "
         "frame-src 'self' blob: webkit-pdfjs-viewer:; "
         "object-src 'none'; "
         "base-uri 'self'";
}

nlohmann::json makeUpdaterSettings(const BuildHosts& hosts) {
  nlohmann::json updater = nlohmann::json::object();
  // {{target}} is the operating system alone: the second template already
  // joins it with {{arch}}.
  updater["endpoints"] = nlohmann::json::array({
      "https://" + hosts.cdnHost + "/mail/latest.json",
      "https://" + hostOf(hosts.apiOrigin) + "/api/mail-app/updates/{{target}}-{{arch}}/{{current_version}}",
  });
  updater["pubkey"] = hosts.updatePublicKey;
  updater["windows"] = nlohmann::json{{"installMode", "passive"}};
  return updater;
}

ShellConfig makeShellConfig(const BuildHosts& hosts) {
  ShellConfig config;
  config.productName = "Velmora Mail";
  config.version = "1.0.0";
  config.identifier = "com.velmora.mail";

  MainWindowSettings window;
  window.title = "Velmora Mail";
  window.width = 1280;
  window.height = 800;
  window.minWidth = 880;
  window.minHeight = 560;
  window.center = true;
  config.windowSettings.push_back(std::move(window));

  config.contentSecurityPolicy = makeContentSecurityPolicy(hosts);

  // The settings are looked up by this family name.
  config.pluginSettings["updater"] = makeUpdaterSettings(hosts);
  return config;
}

}  // namespace velmora
