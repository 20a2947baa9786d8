#include "startup/testbed/testbed_support.h"

#include <cstdio>
#include <cstdlib>

#include "context/access/command_access_list.h"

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
    if (key.starts_with("plugin:probe|") && access::isAssetOriginPage(page.pageUrl)) {
      access::AccessDecision allowed;
      allowed.allowed = true;
      return allowed;
    }
    return programList.check(key, page);
  });
}

void exitWith(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace velmora::testbed
