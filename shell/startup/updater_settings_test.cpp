/*
 * Runs the updater settings parser on the entry made from the compiled build hosts, then on a
 * table of entries it must refuse. Most refused entries are a small accepted one with a single key
 * changed or removed. Each refusal is checked for the shared prefix and for a fragment of the
 * reason, so the rest of the wording is left open.
 */
#include "startup/updater_settings.h"

#include <gtest/gtest.h>

#include "context/shell_config.h"

namespace velmora::families {
namespace {

using nlohmann::json;

TEST(UpdaterSettings, ReadsTheProgramsOwnEntry) {
  UpdaterSettings s = parseUpdaterSettings(makeUpdaterSettings(compiledBuildHosts()));
  ASSERT_EQ(s.endpoints.size(), 2u);
  EXPECT_TRUE(s.endpoints[0].ends_with("/mail/latest.json"));
  EXPECT_EQ(s.windowsInstallMode, "passive");
  EXPECT_FALSE(s.pubkey.empty());
}

TEST(UpdaterSettings, RefusesEntriesThatDoNotFitWithTheEntrysName) {
  const json good = {{"endpoints", {"https://cdn.example/mail/latest.json"}}, {"pubkey", "a2V5"}};
  struct Case {
    const char* name;
    json entry;
    const char* reason;
  };
  // Changes one key in a copy of the good entry, so a refusal can be traced to that key alone.
  auto with = [&](const char* key, json value) {
    json e = good;
    e[key] = std::move(value);
    return e;
  };
  json noKey = good;
  noKey.erase("pubkey");
  const Case cases[] = {
      {"missing", json(), "the entry is missing"},
      {"not an object", json::array(), "expected an object"},
      {"no key", noKey, "missing field `pubkey`"},
      {"key of wrong type", with("pubkey", 5), "invalid type for field `pubkey`"},
      {"endpoints not a list", with("endpoints", "https://a"), "invalid type for field `endpoints`"},
      {"endpoint not an address", with("endpoints", {"latest.json"}), "invalid address in `endpoints`: latest.json"},
      {"unknown install mode", with("windows", {{"installMode", "loud"}}), "unknown variant `loud`"},
      {"switch of wrong type", with("dangerousAcceptInvalidCerts", "yes"), "invalid type for field `dangerousAcceptInvalidCerts`"},
  };
  // The base entry has to pass, or the cases below could be refused for a reason they do not name.
  EXPECT_NO_THROW(parseUpdaterSettings(good));
  for (const auto& c : cases) {
    try {
      parseUpdaterSettings(c.entry);
      // ADD_FAILURE does not leave the loop, so one wrongly accepted entry does not hide the cases
      // after it.
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const std::runtime_error& e) {
      std::string text = e.what();
      EXPECT_TRUE(text.starts_with("error deserializing 'plugins.updater': ")) << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << c.name << ": " << text;
    }
  }
}

}  // namespace
}  // namespace velmora::families
