#include "window/page_scripts.h"

#include <gtest/gtest.h>

namespace velmora::window {
namespace {

TEST(PageScripts, CarryThisRunsKeyAsAStringAndNoPlaceholderIsLeft) {
  // Z85 keys may hold "*/" and other script punctuation: the key must land
  // inside one string literal in both scripts, and nowhere else.
  const std::string key = "a*/b?c&d<e>f(g)h[i]j";
  for (const std::string& script : {bridgeShimScript(key), bridgeForwarderScript(key)}) {
    EXPECT_NE(script.find("const invokeKey = \"" + key + "\";"), std::string::npos);
    EXPECT_EQ(script.find("__VELMORA_"), std::string::npos);
  }
  EXPECT_NE(bridgeForwarderScript(key).find("window.webkit.messageHandlers.velmoraBridge"), std::string::npos);
}

TEST(PageScripts, DialogAndOpenerScriptsCallTheirCommands) {
  EXPECT_NE(dialogPageScript().find("'plugin:dialog|message'"), std::string::npos);
  EXPECT_NE(dialogPageScript().find("'plugin:dialog|confirm'"), std::string::npos);
  EXPECT_NE(openerLinkInterceptionScript().find("'plugin:opener|open_url'"), std::string::npos);
}

}  // namespace
}  // namespace velmora::window
