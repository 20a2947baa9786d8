#include "families/menu/menu_model.h"

#include <gtest/gtest.h>

#include "context/shell_context.h"
#include "window/testing/stand_in_shell.h"

namespace velmora::families::menu {
namespace {

using window::Channel;
using window::CommandError;
using window::CommandReply;
using window::Invocation;
using window::Json;
using window::ResourceTable;

using TestShell = window::testing::StandInShell;

// Records what the menu bar was last asked to show, as titles.
class RecordingView final : public MenuBarView {
 public:
  void show(const std::shared_ptr<const MenuNode>& menu) override {
    shown = menu;
    ++draws;
  }
  // Shares the live tree rather than a copy, so edits appear in it even without a redraw; `draws`
  // is what proves one.
  std::shared_ptr<const MenuNode> shown;
  int draws = 0;
};

// A root menu made without text starts with its bracket, as in "[App[About, ---, Quit]]".
std::string describe(const MenuNode& n) {
  std::string out = n.kind == "Predefined" && n.predefined == "Separator" ? "---" : n.text;
  if (!n.isContainer()) return out;
  out += "[";
  for (std::size_t i = 0; i < n.children.size(); ++i) out += (i ? ", " : "") + describe(*n.children[i]);
  return out + "]";
}

class MenuFamilyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    family_ = makeMenuFamily(view_);
    family_.setup(shell_, Json());
  }

  // Handlers must answer before they return, since the reply is a local read right after the call.
  // A rejection or a missing answer becomes a runtime_error, which the refusal tests expect.
  Json run(const std::string& command, Json args = Json::object()) {
    std::optional<CommandReply> reply;
    Invocation call;
    call.command = command;
    call.args = std::move(args);
    call.caller.windowLabel = page_.windowLabel;
    call.caller.pageId = page_.pageId;
    call.responder = window::Responder([&reply](CommandReply r) { reply = std::move(r); });
    call.channelFor = [this](const Json& arg) -> std::optional<Channel> {
      // Drops the 12 characters of "__CHANNEL__:", so "__CHANNEL__:4" gives channel 4.
      auto id = static_cast<std::uint32_t>(std::stoul(arg.get<std::string>().substr(12)));
      return Channel(id, [this](std::uint32_t channel, Json m) { messages.emplace_back(channel, std::move(m)); });
    };
    try {
      family_.commands.at(command)(call);
    } catch (const CommandError& e) {
      call.reject(e.what());
    }
    if (!reply || !reply->ok) throw std::runtime_error(reply ? reply->message : "no answer");
    return reply->value;
  }

  std::shared_ptr<RecordingView> view_ = std::make_shared<RecordingView>();
  TestShell shell_;
  // Read on each run, so assigning another page id makes later calls come from a new page.
  window::PageRef page_{"main", 1};
  window::CommandFamily family_;
  std::vector<std::pair<std::uint32_t, Json>> messages;
};

TEST_F(MenuFamilyTest, TheDefaultMenuEndsWithAHelpSubmenuThePageCanFindAndFill) {
  Json menu = run("create_default");
  EXPECT_EQ(menu[1], "Menu");
  std::vector<std::string> titles;
  Json help;
  for (const auto& entry : run("items", {{"rid", menu[0]}, {"kind", menu[1]}})) {
    EXPECT_EQ(entry[1], "Submenu");
    titles.push_back(run("text", {{"rid", entry[0]}, {"kind", entry[1]}}));
    if (titles.back() == "Help") help = entry;
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "View", "Window", "Help"}));

  Json item = run("new", {{"kind", "MenuItem"},
                          {"options", {{"id", "velmora-check-updates"}, {"text", "Check for Updates…"}}},
                          {"handler", "__CHANNEL__:4"}});
  // Help had no id of its own until `items` listed it above; the append relies on that id.
  run("append", {{"rid", help[0]}, {"kind", "Submenu"}, {"items", {item}}});
  EXPECT_EQ(view_->draws, 0) << "nothing is drawn before the menu is the application menu";
  run("set_as_app_menu", {{"rid", menu[0]}});
  ASSERT_TRUE(view_->shown);
  EXPECT_EQ(describe(*view_->shown->children.back()), "Help[Check for Updates…]");
}

TEST_F(MenuFamilyTest, BuildsSubmenusAndInsertsAtAPosition) {
  Json menu = run("new", {{"kind", "Menu"}, {"options", Json::object()}, {"handler", "__CHANNEL__:1"}});
  auto item = [this](const char* text) {
    return run("new", {{"kind", "MenuItem"}, {"options", {{"id", text}, {"text", text}}}, {"handler", "__CHANNEL__:2"}});
  };
  Json app = run("new", {{"kind", "Submenu"}, {"options", {{"text", "App"}, {"items", {item("About"), item("Quit")}}}},
                         {"handler", "__CHANNEL__:3"}});
  Json separator = run("new", {{"kind", "Predefined"}, {"options", {{"item", "Separator"}}}, {"handler", "__CHANNEL__:5"}});
  run("append", {{"rid", menu[0]}, {"kind", "Menu"}, {"items", {app}}});
  // Position 1 falls between About and Quit, and the two new entries keep their order: About, ---,
  // Check, Quit.
  run("insert", {{"rid", app[0]}, {"kind", "Submenu"}, {"items", {separator, item("Check")}}, {"position", 1}});
  run("set_as_app_menu", {{"rid", menu[0]}});
  EXPECT_EQ(describe(*view_->shown), "[App[About, ---, Check, Quit]]");

  // Changes to the shown menu redraw it; removing by position answers the entry.
  int draws = view_->draws;
  Json removed = run("remove_at", {{"rid", app[0]}, {"kind", "Submenu"}, {"position", 0}});
  EXPECT_EQ(run("text", {{"rid", removed[0]}, {"kind", removed[1]}}), "About");
  run("set_text", {{"rid", app[0]}, {"kind", "Submenu"}, {"text", "Velmora"}});
  EXPECT_EQ(describe(*view_->shown), "[Velmora[---, Check, Quit]]");
  // One draw each for remove_at and set_text; the `text` query adds none.
  EXPECT_EQ(view_->draws, draws + 2);
}

TEST_F(MenuFamilyTest, AnItemSendsItsIdOnItsChannelWhileEnabled) {
  Json item = run("new", {{"kind", "MenuItem"}, {"options", {{"id", "velmora-check-updates"}, {"text", "Check"}}},
                          {"handler", "__CHANNEL__:9"}});
  // Gets the node from the table to call activate() directly, as the GTK view does on a click. The
  // item is in no menu, which sending does not need.
  auto node = shell_.resources().get<MenuNode>(page_, item[0].get<ResourceTable::Rid>());
  activate(*node);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], (std::pair<std::uint32_t, Json>{9u, "velmora-check-updates"}));
  run("set_enabled", {{"rid", item[0]}, {"kind", "MenuItem"}, {"enabled", false}});
  // The handler is still set, so the disabled flag alone must stop the send and the count stays at
  // 1.
  activate(*node);
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(MenuFamilyTest, RejectsWhatCannotBeAMenu) {
  // Real entries are made first, so the cases that use them fail for their own rule and not for an
  // unknown id.
  Json menu = run("create_default");
  Json item = run("new", {{"kind", "MenuItem"}, {"options", {{"text", "x"}}}, {"handler", "__CHANNEL__:1"}});
  Json sub = run("new", {{"kind", "Submenu"}, {"options", {{"text", "s"}}}, {"handler", "__CHANNEL__:2"}});
  struct Case {
    const char* name;
    std::string command;
    Json args;
  };
  // The submenu in itself is caught by the direct comparison in insertAt, and the menu as an entry
  // already while the list is being looked up.
  const std::vector<Case> cases = {
      {"an unknown id", "text", {{"rid", 999}, {"kind", "MenuItem"}}},
      {"an item as a menu", "append", {{"rid", item[0]}, {"kind", "MenuItem"}, {"items", {sub}}}},
      {"a submenu in itself", "append", {{"rid", sub[0]}, {"kind", "Submenu"}, {"items", {sub}}}},
      {"a menu as an entry", "append", {{"rid", sub[0]}, {"kind", "Submenu"}, {"items", {menu}}}},
      {"a submenu as the app menu", "set_as_app_menu", {{"rid", sub[0]}}},
      {"an unknown kind", "new", {{"kind", "Slider"}, {"options", Json::object()}, {"handler", "__CHANNEL__:3"}}},
      {"a popup", "popup", {{"rid", menu[0]}}},
  };
  for (const auto& c : cases) EXPECT_THROW(run(c.command, c.args), std::runtime_error) << c.name;
}

TEST_F(MenuFamilyTest, ClosingAnEntrysIdFreesItAndTheMenuStillNamesItAnew) {
  Json menu = run("create_default");
  Json help = run("items", {{"rid", menu[0]}, {"kind", "Menu"}}).back();
  // Closing drops only the table's entry; the parent menu still holds the Help node.
  EXPECT_TRUE(shell_.resources().close(page_, help[0].get<ResourceTable::Rid>()));
  EXPECT_THROW(run("text", {{"rid", help[0]}, {"kind", "Submenu"}}), std::runtime_error);
  Json again = run("items", {{"rid", menu[0]}, {"kind", "Menu"}}).back();
  // entryOf finds the remembered id gone from the table and adds the same node again.
  EXPECT_NE(again[0], help[0]);
  EXPECT_EQ(run("text", {{"rid", again[0]}, {"kind", "Submenu"}}), "Help");
}

// The menu bar keeps showing the menu a page set, but its ids went with that page.
TEST_F(MenuFamilyTest, AReloadedPageFreesTheOldPagesIdsWhileTheMenuStaysShown) {
  shell_.resources().beginPage(page_);
  Json menu = run("create_default");
  Json item = run("new", {{"kind", "MenuItem"}, {"options", {{"text", "Check"}}}, {"handler", "__CHANNEL__:1"}});
  Json help = run("items", {{"rid", menu[0]}, {"kind", "Menu"}}).back();
  run("append", {{"rid", help[0]}, {"kind", "Submenu"}, {"items", {item}}});
  run("set_as_app_menu", {{"rid", menu[0]}});

  // Same window, next page id: this is what a reload looks like to the family.
  page_ = {"main", 2};
  shell_.resources().beginPage(page_);

  // The ids of page 1 are all released by now, the root's included.
  EXPECT_EQ(shell_.resources().size(), 0u);
  EXPECT_THROW(run("text", {{"rid", item[0]}, {"kind", "MenuItem"}}), std::runtime_error);
  // The tree survives because the family's state and the recording view own it, not the table.
  EXPECT_NE(describe(*view_->shown).find("Help[Check]"), std::string::npos);
  // The new page builds its own menu and replaces the shown one; the old one is answered under a new id.
  Json fresh = run("create_default");
  Json previous = run("set_as_app_menu", {{"rid", fresh[0]}});
  // The old root remembers an id of page 1, so entryOf registers it again for page 2 before
  // answering.
  EXPECT_NE(previous[0], menu[0]);
  EXPECT_EQ(run("text", {{"rid", run("items", {{"rid", previous[0]}, {"kind", "Menu"}}).back()[0]}, {"kind", "Submenu"}}), "Help");
}

}  // namespace
}  // namespace velmora::families::menu
