#pragma once
// The compiled-in configuration record: identity, the main window, the
// content security policy, packaging values and the families' settings.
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

  bool create = true;
  bool dragDropEnabled = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focus = true;
  bool focusable = true;
  bool visible = true;
  bool decorations = true;
  bool shadow = true;
  bool allowLinkPreview = true;

  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool alwaysOnTop = false;
  bool alwaysOnBottom = false;
  bool visibleOnAllWorkspaces = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  bool hiddenTitle = false;
  bool acceptFirstMouse = false;
  bool incognito = false;
  bool zoomHotkeysEnabled = false;
  bool browserExtensionsEnabled = false;
  bool useHttpsScheme = false;
  bool javascriptDisabled = false;
  bool disableInputAccessoryView = false;

  bool preventOverflow = false;
  std::optional<std::string> userAgent;
  std::optional<std::string> theme;  // unset: follow the system's light or dark theme
  std::optional<std::string> backgroundColor;
  std::optional<std::string> dataDirectory;  // unset: the web view's default data folder
  std::optional<std::string> additionalBrowserArgs;
  std::optional<std::string> proxyUrl;
  std::optional<bool> devtools;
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

enum class WebViewInstallMode { DownloadBootstrapper, EmbedBootstrapper, OfflineInstaller, FixedRuntime, Skip };

struct ShellConfig {
  std::optional<std::string> productName;
  std::optional<std::string> version;
  std::string identifier;
  std::optional<std::string> mainBinaryName;  // unset: the built name
  std::vector<MainWindowSettings> windowSettings;

  std::optional<std::string> contentSecurityPolicy;
  std::optional<std::string> devContentSecurityPolicy;  // unset: the one policy applies
  bool freezePrototype = false;
  bool dangerousDisableAssetCspModification = false;  // false: hashes and nonces may be added
  bool withGlobalApiObject = false;

  std::optional<ParsedUrl> devServerUrl;
  std::string frontendDir;
  std::vector<std::string> bundleIcons;
  WebViewInstallMode webViewInstallMode = WebViewInstallMode::DownloadBootstrapper;
  bool webViewInstallSilent = true;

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

// The eight-directive policy of the program, joined by "; ".
std::string makeContentSecurityPolicy(const BuildHosts& hosts);

// The "updater" settings: feed addresses in the order tried, key, install mode.
nlohmann::json makeUpdaterSettings(const BuildHosts& hosts);

// The configuration record. Throws std::runtime_error when a compiled-in
// value does not parse (the development address).
ShellConfig makeShellConfig(const BuildHosts& hosts);

}  // namespace velmora
