#include "window/builtin_families.h"

#include <gtest/gtest.h>

#include "context/shell_context.h"

namespace velmora::window {
namespace {

class ContextOnlyShell final : public ShellHandle {
 public:
  ContextOnlyShell() : context_(build_shell_context(EmbeddedAssetStore{})) {}
  const ShellContext& context() const override { return context_; }
  _GtkWindow* nativeWindow(std::string_view) const override { return nullptr; }
  std::vector<std::string> windowLabels() const override { return {"main"}; }
  void postToMain(std::function<void()> task) override { task(); }
  void requestExit(int) override {}
  void requestRestart() override {}
  const std::vector<std::string>& commandLine() const override { return commandLine_; }
  ResourceTable& resources() override { return resources_; }

 private:
  ShellContext context_;
  std::vector<std::string> commandLine_;
  ResourceTable resources_;
};

struct Call {
  std::optional<CommandReply> reply;
  std::vector<std::pair<std::uint32_t, Json>> channelMessages;

  CommandReply run(const CommandFamily& family, const std::string& command, Json args = Json::object()) {
    reply.reset();
    Invocation call;
    call.command = command;
    call.args = std::move(args);
    call.responder = Responder([this](CommandReply r) { reply = std::move(r); });
    call.channelFor = [this](const Json& arg) -> std::optional<Channel> {
      if (!arg.is_string()) return std::nullopt;
      auto id = static_cast<std::uint32_t>(std::stoul(arg.get<std::string>().substr(12)));
      return Channel(id, [this](std::uint32_t channel, Json m) { channelMessages.emplace_back(channel, std::move(m)); });
    };
    try {
      family.commands.at(command)(call);
    } catch (const CommandError& e) {
      call.reject(e.what());
    }
    return reply.value_or(CommandReply::rejected("no answer"));
  }
};

TEST(AppFamily, AnswersTheIdentityQueries) {
  ContextOnlyShell shell;
  CommandFamily app = makeAppFamily(shell);
  Call call;
  EXPECT_EQ(call.run(app, "version").value, "1.0.0");
  EXPECT_EQ(call.run(app, "name").value, "Velmora Mail");
  EXPECT_EQ(call.run(app, "identifier").value, "com.velmora.mail");
  EXPECT_EQ(call.run(app, "shell_version").value, windowShellVersion());
  EXPECT_TRUE(call.run(app, "register_listener", {{"event", "back-button"}}).ok);
}

TEST(EventFamily, DeliversEmittedEventsToMatchingListenersUntilTheyUnlisten) {
  CommandFamily events = makeEventFamily();
  Call call;
  Json first = call.run(events, "listen", {{"event", "mail:sync"}, {"target", {{"kind", "Any"}}}, {"handler", "__CHANNEL__:1"}}).value;
  call.run(events, "listen", {{"event", "mail:sync"}, {"target", "second"}, {"handler", "__CHANNEL__:2"}});
  call.run(events, "listen", {{"event", "other"}, {"handler", "__CHANNEL__:3"}});

  EXPECT_TRUE(call.run(events, "emit_to", {{"target", "main"}, {"event", "mail:sync"}, {"payload", 5}}).ok);
  ASSERT_EQ(call.channelMessages.size(), 1u);
  EXPECT_EQ(call.channelMessages[0].first, 1u);
  EXPECT_EQ(call.channelMessages[0].second["payload"], 5);

  call.run(events, "unlisten", {{"event", "mail:sync"}, {"eventId", first}});
  call.run(events, "emit", {{"event", "mail:sync"}, {"payload", 6}});
  ASSERT_EQ(call.channelMessages.size(), 2u);
  EXPECT_EQ(call.channelMessages[1].first, 2u);

  CommandReply bad = call.run(events, "emit", {{"event", "bad name!"}});
  EXPECT_FALSE(bad.ok);
}

TEST(ImageAndResourcesFamilies, KeepImagesUntilClosed) {
  ResourceTable resources;
  CommandFamily image = makeImageFamily(resources, [](const std::string& bytes) -> std::optional<RgbaPixels> {
    if (bytes != "PNG") return std::nullopt;
    return RgbaPixels{{1, 2, 3, 4}, 1, 1};
  });
  CommandFamily close = makeResourcesFamily(resources);
  Call call;
  Json rid = call.run(image, "new", {{"rgba", std::vector<int>(2 * 1 * 4, 255)}, {"width", 2}, {"height", 1}}).value;
  ASSERT_TRUE(rid.is_number());
  EXPECT_EQ(call.run(image, "size", {{"rid", rid}}).value, (Json{{"width", 2}, {"height", 1}}));
  EXPECT_FALSE(call.run(image, "new", {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}).ok);
  EXPECT_TRUE(call.run(close, "close", {{"rid", rid}}).ok);
  EXPECT_FALSE(call.run(image, "size", {{"rid", rid}}).ok);
  EXPECT_FALSE(call.run(close, "close", {{"rid", rid}}).ok);

  Json decoded = call.run(image, "from_bytes", {{"bytes", {'P', 'N', 'G'}}}).value;
  EXPECT_EQ(call.run(image, "rgba", {{"rid", decoded}}).value, (Json{1, 2, 3, 4}));
  CommandReply notAnImage = call.run(image, "from_bytes", {{"bytes", {1, 2}}});
  EXPECT_EQ(notAnImage.message, "the data is not an image this shell can read");
  EXPECT_FALSE(call.run(image, "from_path", {{"path", "/nonexistent/icon.png"}}).ok);
}

}  // namespace
}  // namespace velmora::window
