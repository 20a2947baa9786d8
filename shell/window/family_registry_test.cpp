/*
 * Checks that the registry keeps insertion order, lets a later family replace one of the same name
 * at the end, and leaves families without a page script out of the collected scripts.
 */
#include "window/family_registry.h"

#include <gtest/gtest.h>

namespace velmora::window {
namespace {

CommandFamily family(std::string name, std::string script = {}) {
  CommandFamily f;
  f.name = std::move(name);
  f.pageScript = std::move(script);
  return f;
}

TEST(FamilyRegistry, KeepsRegistrationOrderAndMovesAReRegisteredNameToTheEnd) {
  FamilyRegistry registry;
  registry.add(family("updater"));
  registry.add(family("process"));
  registry.add(family("fs", "old"));
  registry.add(family("dialog"));
  registry.add(family("fs", "new"));

  EXPECT_EQ(registry.names(), (std::vector<std::string>{"updater", "process", "dialog", "fs"}));
  ASSERT_NE(registry.find("fs"), nullptr);
  EXPECT_EQ(registry.find("fs")->pageScript, "new");
  EXPECT_EQ(registry.find("tray"), nullptr);
}

TEST(FamilyRegistry, CollectsPageScriptsInRegistryOrder) {
  FamilyRegistry registry;
  registry.add(family("dialog", "d"));
  registry.add(family("fs"));
  registry.add(family("opener", "o"));
  registry.add(family("dialog", "d2"));
  // "fs" has no script and is skipped; the second "dialog" replaces the first and lands after
  // "opener", so "d" is gone and "d2" comes last.
  EXPECT_EQ(registry.pageScripts(), (std::vector<std::string>{"o", "d2"}));
}

}  // namespace
}  // namespace velmora::window
