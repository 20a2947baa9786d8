#pragma once
// The compiled-in configuration record: identity, the main window, the
// content security policy and the families' settings. It holds only what the
// GTK shell reads; window options other desktops offer (click-through on
// activation, input accessory views, engine installers, bundle icons in their
// formats) have no meaning here and are not kept.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora {

// Settings of one window; unset optionals mean "the shell's default".
struct MainWindowSettings {
  std::string label = "main";
  std::string url = "index.html";  // start page, from the asset store
  std::optional<std::string> title;
  double width = 800;
  double height = 600;
  std::optional<double> minWidth;
  std::optional<double> minHeight;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  std::optional<double> x;
  std::optional<double> y;
  bool center = false;

  bool create = true;  // false: the program opens it later
  bool resizable = true;
  bool closable = true;
  bool visible = true;
  bool decorations = true;

  bool fullscreen = false;
  bool maximized = false;
  bool alwaysOnTop = false;
  bool skipTaskbar = false;
  bool javascriptDisabled = false;

  std::optional<std::string> userAgent;  // unset: the engine's own
  std::optional<bool> devtools;          // unset: on in debug builds only
};

// A parsed absolute address (scheme://host[:port]/path).
struct ParsedUrl {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;  // "/" at least
  std::string toString() const;
};

// Parses "scheme://host[:port][/path]"; nothing when it is not of that form.
std::optional<ParsedUrl> parseUrl(std::string_view text);

struct ShellConfig {
  std::optional<std::string> productName;
  std::optional<std::string> version;
  std::string identifier;
  std::vector<MainWindowSettings> windowSettings;

  std::optional<std::string> contentSecurityPolicy;

  // Settings of the command families, keyed by family name.
  nlohmann::json pluginSettings = nlohmann::json::object();
};

// The hosts the policy and the update feed name; settings of the build.
struct BuildHosts {
  std::string apiOrigin;       // the mail service, e.g. "https://api.example" or "http://127.0.0.1:8787"
  std::string makerDomain;     // "velmora.example": every subdomain is trusted
  std::string cdnHost;         // the maker's content-delivery host
  std::string fontStyleHost;   // web-font style sheets
  std::string fontFileHost;    // web-font files
  std::string updatePublicKey; // Base64 of the minisign public-key file
};

// The hosts this executable was built with.
const BuildHosts& compiledBuildHosts();

// The nine-directive policy of the program, joined by "; ": frame-src joins
// the usual eight so that PDF attachments open in the viewer's frame.
std::string makeContentSecurityPolicy(const BuildHosts& hosts);

// The "updater" settings: feed addresses in the order tried, key, install mode.
nlohmann::json makeUpdaterSettings(const BuildHosts& hosts);

// The configuration record.
ShellConfig makeShellConfig(const BuildHosts& hosts);

}  // namespace velmora
