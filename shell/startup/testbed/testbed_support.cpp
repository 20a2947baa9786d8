#include "startup/testbed/testbed_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "context/access/command_access_list.h"
#include "context/pack/asset_pack.h"

namespace velmora::testbed {

void printLine(const std::string& tag, const window::Json& value) {
  std::printf("%s %s\n", tag.c_str(), value.dump().c_str());
  std::fflush(stdout);
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void allowProbeBesideProgramAccess(window::ApplicationBuilder& builder) {
  static const access::CommandAccessList programList = access::buildProgramAccessList();
  builder.setAccessCheck([](std::string_view key, const access::CallingPage& page) {
    if (key.starts_with("plugin:probe|") && isAssetOriginUrl(page.pageUrl)) {
      access::AccessDecision allowed;
      allowed.allowed = true;
      return allowed;
    }
    return programList.check(key, page);
  });
}

const EmbeddedAssetStore& pageStoreFromEnvironment() {
  // Quality 1: packing runs at every start, and the page is a test's.
  static const auto owned = [] {
    const std::filesystem::path dir = environment("VELMORA_TESTBED_PAGE_DIR");
    if (dir.empty() || !std::filesystem::exists(dir / "index.html")) {
      std::fprintf(stderr, "test bed: VELMORA_TESTBED_PAGE_DIR must name a folder with an index.html\n");
      std::_Exit(2);
    }
    return std::make_unique<pack::OwnedAssetStore>(pack::buildAssetPack(pack::collectFiles(dir), {.seed = 1, .quality = 1}));
  }();
  return owned->store();
}

void exitWith(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace velmora::testbed
