/*
 * Runs the fs commands the way a page does and checks both the replies and what is left on disk. A
 * fixture builds a scope over a temporary home, looks each handler up in the family's command
 * table and waits for the answer that the family's background thread gives. Argument errors thrown
 * by a handler and refusals answered later come back as the same kind of reply, so a test need not
 * know where a call was turned down. One test skips the family and calls the file operations
 * directly, on paths where a folder has already become a link. Much of the checking is done with
 * std::filesystem on a folder beside the home, which must stay as it was.
 */
#include "families/fs/fs_family.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "families/fs/fs_operations.h"

namespace velmora::families {
namespace {

namespace fs = std::filesystem;
using window::CommandReply;
using window::Json;

// Reads the raw bytes up to the end of the stream, NULs and line ends included. A file that cannot
// be opened gives an empty string rather than an error, so comparing with non-empty content also
// proves that the file is there.
std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A temporary home with the user folders inside it, and the fs family over
// the program's own scope for that home.
class FsFamilyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer of our
    // own.
    std::string tmpl = (fs::temp_directory_path() / "velmora-fs-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    // Links in the temporary folder's own path are resolved here, because later checks compare
    // these paths with resolved ones: the paths in refusals and the targets under /proc/self/fd.
    root = fs::canonical(tmpl);
    home = root / "home";
    fs::create_directories(home);
    // A sibling of the home, inside the temporary root but outside the scope; the tests look here
    // for anything that escaped.
    fs::create_directories(root / "outside");
    // HOME is the one variable that is set; every other lookup answers nullopt, so the settings of
    // the user running the tests do not leak in. The lambda below takes a copy of the map, since
    // the scope outlives this method.
    std::map<std::string, std::string> env = {{"HOME", home.string()}};
    // Shared with the scope and kept by the fixture, so that a test can admit a further folder
    // after the scope has been built.
    picked = std::make_shared<access::PickedPaths>();
    scope = std::make_shared<access::FsScope>(
        *access::buildProgramAccessList().familyScope("fs"),
        access::SystemFolders([env](std::string_view n) -> std::optional<std::string> {
          auto it = env.find(std::string(n));
          return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
        }),
        picked);
    family = std::make_unique<window::CommandFamily>(makeFsFamilyWithScope(scope));
  }
  void TearDown() override {
    family.reset();  // finishes queued work first
    fs::remove_all(root);
  }

  // Builds the invocation, runs the handler on the test's thread and blocks until the responder
  // has been used. A body given here arrives as the raw body, the way write_text_file prefers it.
  CommandReply call(const std::string& command, Json args, std::optional<std::string> body = std::nullopt,
                    window::Headers headers = {}) {
    // Shared with the responder, which queued work copies: an answer that comes after the wait
    // below has given up still finds a living promise.
    auto promise = std::make_shared<std::promise<CommandReply>>();
    auto future = promise->get_future();
    window::Invocation invocation;
    invocation.key = "plugin:fs|" + command;
    invocation.family = "fs";
    invocation.command = command;
    invocation.args = std::move(args);
    invocation.rawBody = std::move(body);
    invocation.headers = std::move(headers);
    // Taken from the fixture's page at each call, so a test poses as another page by assigning
    // that member.
    invocation.caller.windowLabel = page.windowLabel;
    invocation.caller.pageId = page.pageId;
    invocation.responder = window::Responder([promise](CommandReply r) { promise->set_value(std::move(r)); });
    try {
      // A handler throws CommandError for bad arguments before it queues anything, so no reply
      // would ever reach the promise; the catch turns the error into a rejected reply. A command
      // name that is not in the table makes at() throw std::out_of_range instead, which is not
      // caught here.
      family->commands.at(command)(invocation);
    } catch (const window::CommandError& error) {
      return CommandReply::rejected(error.what());
    }
    // The limit turns a stuck queue into a recorded failure and a rejected reply, where a plain
    // get() would block for good.
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << command << " never answered";
      return CommandReply::rejected("timeout");
    }
    return future.get();
  }

  // write_text_file as the page sends it: raw bytes, path and options in headers.
  CommandReply writeText(const std::string& encodedPath, std::string bytes, std::string options = "{}") {
    // The JSON arguments stay empty, so path and options can come from nowhere but the headers.
    // Callers encode the path themselves; one without a percent sign passes through unchanged.
    return call("write_text_file", Json::object(), std::move(bytes), {{"path", encodedPath}, {"options", options}});
  }

  fs::path root, home;
  std::shared_ptr<access::PickedPaths> picked;
  std::shared_ptr<access::FsScope> scope;
  std::unique_ptr<window::CommandFamily> family;
  window::PageRef page{"main", 1};  // the page that calls
};

// Follows one message through its life: make the folder, write under a temporary name, rename,
// read back, copy, list and remove. Each step works on what the step before left on disk.
TEST_F(FsFamilyTest, TheArchiveSequenceRoundTripsByteForByte) {
  const fs::path archive = home / "Velmora Mail" / "a_b.example" / "inbox" / "2024";
  // Non-ASCII text, an 8-bit byte that is not UTF-8, a NUL and CRLF line ends.
  const char raw[] = "Subject: Grüße \xE2\x9C\x89\r\nX: \xFF\xFE\x00" "end\r\n";
  // The length is given because the content holds a NUL, at which a plain C string would end; the
  // 1 taken off is the literal's own terminator. The literal above is split after \x00 since the e
  // of "end" would otherwise count as a further hex digit.
  const std::string content(raw, sizeof raw - 1);

  ASSERT_TRUE(call("mkdir", {{"path", archive.string()}, {"options", {{"recursive", true}}}}).ok);
  // With recursive set, a folder that already exists is a success, so a caller can ask for it
  // before each write.
  EXPECT_TRUE(call("mkdir", {{"path", archive.string()}, {"options", {{"recursive", true}}}}).ok);

  const fs::path temporary = archive / "20240229T233000Z-a_b.eml.tmp";
  // The same place as temporary, but with the space written as %20; finding the bytes under the
  // name with a real space proves that the header was decoded.
  const std::string encoded = (home / "Velmora%20Mail" / "a_b.example" / "inbox" / "2024").string() +
                              "/20240229T233000Z-a_b.eml.tmp";
  CommandReply written = writeText(encoded, content);
  ASSERT_TRUE(written.ok) << written.message;
  EXPECT_EQ(readBytes(temporary), content);

  EXPECT_EQ(call("exists", {{"path", temporary.string()}}).value, true);
  const fs::path final = archive / "20240229T233000Z-a_b.eml";
  ASSERT_TRUE(call("rename", {{"oldPath", temporary.string()}, {"newPath", final.string()}}).ok);
  EXPECT_EQ(call("exists", {{"path", temporary.string()}}).value, false);

  CommandReply bytes = call("read_file", {{"path", final.string()}});
  ASSERT_TRUE(bytes.ok && bytes.value.is_binary());
  // read_file answers binary JSON, so the bytes that are not UTF-8 come back as they were, unlike
  // in the text reply below.
  EXPECT_EQ(std::string(bytes.value.get_binary().begin(), bytes.value.get_binary().end()), content);

  CommandReply text = call("read_text_file", {{"path", final.string()}});
  ASSERT_TRUE(text.ok);
  // dump() throws on a string that is not valid UTF-8, so this fails if the \xFF\xFE bytes got
  // through unreplaced.
  EXPECT_NO_THROW((void)text.value.dump());  // the reply must be valid JSON text
  // rfind with position 0 tests for a prefix: the valid text ahead of the bad bytes must be
  // untouched, check mark and CRLF included.
  EXPECT_EQ(text.value.get<std::string>().rfind("Subject: Grüße \xE2\x9C\x89\r\n", 0), 0u);

  const fs::path copy = home / "copy.eml";
  ASSERT_TRUE(call("copy_file", {{"fromPath", final.string()}, {"toPath", copy.string()}}).ok);
  EXPECT_EQ(readBytes(copy), content);

  CommandReply listing = call("read_dir", {{"path", archive.string()}});
  ASSERT_TRUE(listing.ok);
  // The exact one-entry list also shows that the rename left no .tmp entry behind.
  EXPECT_EQ(listing.value, Json::parse(R"([{"name":"20240229T233000Z-a_b.eml","isDirectory":false,"isFile":true,"isSymlink":false}])"));

  ASSERT_TRUE(call("remove", {{"path", (home / "Velmora Mail").string()}, {"options", {{"recursive", true}}}}).ok);
  EXPECT_FALSE(fs::exists(home / "Velmora Mail"));
}

// Compares the whole message of each refusal, so a call that fails for another reason, such as a
// missing file, does not pass as refused. The malformed header and the missing path are thrown by
// the handler itself; the other cases are turned down on the family's thread when the scope admits
// the paths.
TEST_F(FsFamilyTest, RefusedPathsLeaveNothingOnDisk) {
  struct Case {
    const char* name;
    std::function<CommandReply()> run;
    std::string error;
  };
  const fs::path outside = root / "outside" / "x.eml";
  const std::string traversal = "cannot traverse directory, rewrite the path without the use of `../`";
  const std::vector<Case> cases = {
      {"write outside", [&] { return writeText(outside.string(), "data"); }, "forbidden path: " + outside.string()},
      {"encoded step up in the header",
       [&] { return writeText(home.string() + "/%2E%2E/outside/x.eml", "data"); },
       "invalid args `path` for command `write_text_file`: " + traversal},
      {"mkdir through ..",
       [&] { return call("mkdir", {{"path", (home / ".." / "outside" / "d").string()}, {"options", {{"recursive", true}}}}); },
       "invalid args `path` for command `mkdir`: " + traversal},
      {"copy out of the scope",
       [&] { return call("copy_file", {{"fromPath", (home / "a").string()}, {"toPath", outside.string()}}); },
       "forbidden path: " + outside.string()},
      {"rename out of the scope",
       [&] { return call("rename", {{"oldPath", (home / "a").string()}, {"newPath", outside.string()}}); },
       "forbidden path: " + outside.string()},
      {"malformed header escape", [&] { return writeText(home.string() + "/bad%zz", "data"); },
       "invalid args `path` for command `write_text_file`: the path header is not valid URI encoding"},
      {"missing path", [&] { return call("exists", Json::object()); },
       "invalid args `path` for command `exists`: missing required text key path"},
  };
  // The copy and rename cases need a source that exists, so that nothing but their target can be
  // the reason for the refusal.
  std::ofstream(home / "a") << "a";
  for (const auto& c : cases) {
    CommandReply r = c.run();
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.message, c.error) << c.name;
  }
  EXPECT_TRUE(fs::is_empty(root / "outside"));
  EXPECT_FALSE(fs::exists(root / "outside" / "d"));
  EXPECT_FALSE(fs::exists(home / "bad%zz"));
}

TEST_F(FsFamilyTest, WritesReplaceWholeFilesAndKeepTheirPermissions) {
  const fs::path file = home / "index.json";
  ASSERT_TRUE(writeText(file.string(), "first version, long").ok);
  // Mode 0640 is set by hand after the first write. The second write replaces the file, and a
  // replacement that took its mode from the umask alone would lose it.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(writeText(file.string(), "second").ok);
  // The second text is shorter than the first, so bytes left over from the old content would show
  // here.
  EXPECT_EQ(readBytes(file), "second");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  ASSERT_TRUE(writeText(file.string(), "+more", R"({"append":true})").ok);
  EXPECT_EQ(readBytes(file), "second+more");
  // createNew refuses a file that exists, and create set to false refuses one that does not;
  // neither may change the disk.
  EXPECT_FALSE(writeText(file.string(), "x", R"({"createNew":true})").ok);
  EXPECT_FALSE(writeText((home / "missing").string(), "x", R"({"create":false})").ok);
  EXPECT_FALSE(fs::exists(home / "missing"));
  EXPECT_FALSE(writeText(home.string(), "x").ok);  // a folder is not replaced

  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(home)) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file may stay behind";
}

// Every command that creates or writes, each given a path inside the scope
// that is a link: a dangling one to a place outside, and one to a file outside.
// Nothing outside may be created or changed; where a command succeeds it has
// replaced the link itself. A new writing command belongs in this table.
TEST_F(FsFamilyTest, NoWritingCommandReachesOutOfTheScopeThroughALink) {
  const fs::path outside = root / "outside";
  const std::string source = (home / "m.eml").string();
  struct Row {
    const char* operation;
    std::function<CommandReply(const std::string& target)> run;
  };
  const std::vector<Row> rows = {
      {"write_text_file", [&](const std::string& t) { return writeText(t, "message"); }},
      {"write_text_file createNew", [&](const std::string& t) { return writeText(t, "message", R"({"createNew":true})"); }},
      {"write_text_file append", [&](const std::string& t) { return writeText(t, "message", R"({"append":true})"); }},
      {"write_text_file append createNew",
       [&](const std::string& t) { return writeText(t, "message", R"({"append":true,"createNew":true})"); }},
      {"copy_file", [&](const std::string& t) { return call("copy_file", {{"fromPath", source}, {"toPath", t}}); }},
      {"rename", [&](const std::string& t) { return call("rename", {{"oldPath", source}, {"newPath", t}}); }},
      {"mkdir", [&](const std::string& t) { return call("mkdir", {{"path", t}}); }},
      {"mkdir recursive, below the link",
       [&](const std::string& t) { return call("mkdir", {{"path", t + "/sub"}, {"options", {{"recursive", true}}}}); }},
  };
  // Eight operations with two kinds of link make sixteen runs, each starting from a freshly built
  // set of files.
  for (const Row& row : rows) {
    for (const char* kind : {"dangling", "to a file outside"}) {
      SCOPED_TRACE(std::string(row.operation) + ", link " + kind);
      // Everything is rebuilt because a run can use it up: rename moves the source away, and a
      // successful write puts a plain file where the link was.
      fs::remove_all(outside);
      fs::create_directories(outside);
      std::ofstream(outside / "existing") << "keep";
      std::ofstream(source) << "message";
      const fs::path link = home / "link";
      // remove_all deletes a link itself and not what it points to, so it clears whatever the last
      // run left under this name.
      fs::remove_all(link);
      // The dangling link points at a name that does not exist yet, so a command that followed it
      // would create "created" outside. The other link would let it overwrite "keep".
      fs::create_symlink(std::string(kind) == "dangling" ? outside / "created" : outside / "existing", link);

      CommandReply r = row.run(link.string());

      std::vector<std::string> outsideEntries;
      for (const auto& e : fs::directory_iterator(outside)) outsideEntries.push_back(e.path().filename().string());
      EXPECT_EQ(outsideEntries, std::vector<std::string>{"existing"}) << r.message;
      EXPECT_EQ(readBytes(outside / "existing"), "keep");
      // The text written and the source's content are both "message", so one check fits the
      // writes, the copy and the rename. The mkdir rows are left out as they make folders, and a
      // refused call is held to the checks above alone.
      if (r.ok && !std::string(row.operation).starts_with("mkdir")) {
        EXPECT_FALSE(fs::is_symlink(link));
        EXPECT_EQ(readBytes(link), "message");
      }
    }
  }
}

// The fs work gets paths the scope resolved, free of links. Should a folder on
// such a path become a link before the work runs, the work must fail rather
// than follow it out of the scope.
TEST(FsOperationsTest, WorkOnACheckedPathNeverFollowsALinkThatAppearedSince) {
  // Uses no fixture and no scope: a scope would resolve the link and refuse or redirect the path,
  // and the operations' own guard would not be reached.
  std::string tmpl = (fs::temp_directory_path() / "velmora-ops-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path root = fs::canonical(tmpl), inside = root / "inside", outside = root / "outside";
  const fs::path checked = inside / "folder";  // a real folder when the path was checked
  struct Row {
    const char* operation;
    std::function<bool()> run;  // true when it succeeded
  };
  const std::string file = (checked / "f").string();
  // In the "list" row the link is the last component of the path; in the other rows it is a folder
  // on the way to it. Both have to be refused.
  const std::vector<Row> rows = {
      {"write", [&] { return fsops::writeFileAtomically(file, "x").ok(); }},
      {"append", [&] { return fsops::appendToFile(file, "x").ok(); }},
      {"mkdir", [&] { return fsops::makeDirectory((checked / "d").string(), false).ok(); }},
      {"mkdir recursive", [&] { return fsops::makeDirectory((checked / "d" / "e").string(), true).ok(); }},
      {"copy to", [&] { return fsops::copyFile((inside / "source").string(), file).ok(); }},
      {"copy from", [&] { return fsops::copyFile((checked / "existing").string(), (inside / "copy").string()).ok(); }},
      {"rename to", [&] { return fsops::renamePath((inside / "source").string(), file).ok(); }},
      {"remove", [&] { return fsops::removePath((checked / "existing").string(), false).ok(); }},
      {"read", [&] { return fsops::readWholeFile((checked / "existing").string()).ok(); }},
      {"list", [&] { return fsops::listDirectory(checked.string()).ok(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.operation);
    fs::remove_all(root / "inside");
    fs::remove_all(outside);
    fs::create_directories(inside);
    fs::create_directories(outside);
    std::ofstream(inside / "source") << "source";
    std::ofstream(outside / "existing") << "keep";
    // The paths in the rows were put together as if "folder" were a real folder. Putting the link
    // there before the run gives the state after a swap without having to win a race.
    fs::create_directory_symlink(outside, checked);  // swapped in after the check

    EXPECT_FALSE(row.run());
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(outside)) entries.push_back(e.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"existing"});
    // Matters for the "copy from" row: a copy that cannot reach its source must not leave a target
    // behind.
    EXPECT_FALSE(fs::exists(inside / "copy"));
  }
  fs::remove_all(root);
}

TEST_F(FsFamilyTest, ResolvesPathsOnTheFamilysThreadNotTheCallers) {
  // The scope asks for the user's folders while it resolves; a hung mount
  // there must hold up the family's thread, never the window's.
  std::mutex mutex;
  // Filled from the family's thread and read by the test's, hence the mutex around both.
  std::set<std::thread::id> askedFrom;
  const std::string homeText = home.string();
  auto lookingScope = std::make_shared<access::FsScope>(
      *access::buildProgramAccessList().familyScope("fs"),
      access::SystemFolders([&, homeText](std::string_view n) -> std::optional<std::string> {
        std::lock_guard lock(mutex);
        askedFrom.insert(std::this_thread::get_id());
        return n == "HOME" ? std::optional<std::string>(homeText) : std::nullopt;
      }));
  // Takes the place of the fixture's family, whose scope would not record who asked.
  family = std::make_unique<window::CommandFamily>(makeFsFamilyWithScope(lookingScope));
  ASSERT_TRUE(call("exists", {{"path", home.string()}}).ok);
  ASSERT_TRUE(writeText((home / "f").string(), "x").ok);
  // Ends the queue before the set is read, so no lookup can still be under way.
  family.reset();
  std::lock_guard lock(mutex);
  // Without this the next check would also pass if the scope had never asked for a folder at all.
  EXPECT_FALSE(askedFrom.empty());
  // The handlers ran on this thread, which stands for the window's; its id must not be among those
  // that asked.
  EXPECT_EQ(askedFrom.count(std::this_thread::get_id()), 0u);
}

// Every fs command runs on one thread: a command that blocked on a FIFO (or a
// device) would hang every later one, the archive's included. Each command
// that opens a file refuses one that is not a plain file, and the queue
// still answers afterwards.
TEST_F(FsFamilyTest, CommandsThatOpenFilesRefuseAFifoAndTheQueueGoesOn) {
  // Nothing holds the other end of this FIFO, so a plain blocking open of it, for reading or for
  // writing, would wait without end.
  const fs::path pipe = home / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string p = pipe.string();
  const std::string copy = (home / "copy").string();
  struct Row {
    const char* operation;
    std::function<CommandReply()> run;
    std::string error;
  };
  const std::vector<Row> rows = {
      {"read_text_file", [&] { return call("read_text_file", {{"path", p}}); }, "failed to open file " + p + ": not a regular file"},
      {"read_file", [&] { return call("read_file", {{"path", p}}); }, "failed to open file " + p + ": not a regular file"},
      {"read_text_file_lines", [&] { return call("read_text_file_lines", {{"path", p}}); },
       "failed to open file " + p + ": not a regular file"},
      {"copy_file from it", [&] { return call("copy_file", {{"fromPath", p}, {"toPath", copy}}); },
       "failed to copy " + p + " to " + copy + ": " + p + " is not a regular file"},
      {"write_text_file append", [&] { return writeText(p, "x", R"({"append":true})"); },
       "failed to write " + p + ": not a regular file"},
      {"write_text_file", [&] { return writeText(p, "x"); }, "failed to write " + p + ": not a regular file"},
  };
  for (const Row& row : rows) {
    CommandReply r = row.run();
    EXPECT_FALSE(r.ok) << row.operation;
    EXPECT_EQ(r.message, row.error) << row.operation;
    // exists goes through the same queue, so an answer proves that the thread came back from the
    // command before it. It also shows that the refused command did not remove the FIFO.
    CommandReply exists = call("exists", {{"path", p}});
    EXPECT_TRUE(exists.ok && exists.value == true) << "after " << row.operation;
    if (!exists.ok) {
      // Free a queue stuck in open(2) so that the test can end.
      ::close(::open(p.c_str(), O_RDWR | O_NONBLOCK));
      break;
    }
  }
  EXPECT_FALSE(fs::exists(copy));
  // The whole-file write in the last row must be refused too, and not swap the FIFO for a plain
  // file.
  EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);
}

// A temporary file is named after its target; a target name near the file
// system's limit must not make the temporary name too long.
TEST_F(FsFamilyTest, NamesUpToTheLimitCanBeWrittenAndCopiedTo) {
  // Grows to 125 letters, which are 250 bytes; with ".eml" the name has 129 characters but 254
  // bytes. File systems such as ext4 limit the bytes, so a length counted in characters would come
  // out far too small.
  std::string umlauts;
  while (umlauts.size() + 2 <= 250) umlauts += "\xC3\xBC";  // "ü", two bytes each
  // The names are 234, 255 and 254 bytes long. The second sits exactly at the usual limit of 255,
  // where any suffix added for a temporary name would be too much.
  const std::vector<std::string> names = {std::string(234, 'a'), std::string(251, 'b') + ".eml", umlauts + ".eml"};
  std::ofstream(home / "source") << "source";
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    const fs::path target = home / name;
    // Each name is written three times: created, replaced by a second write and replaced by a
    // copy, so a temporary name is tried with and without an existing target.
    CommandReply written = writeText(target.string(), "first");
    EXPECT_TRUE(written.ok) << written.message;
    EXPECT_TRUE(writeText(target.string(), "second").ok);
    EXPECT_EQ(readBytes(target), "second");
    CommandReply copied = call("copy_file", {{"fromPath", (home / "source").string()}, {"toPath", target.string()}});
    EXPECT_TRUE(copied.ok) << copied.message;
    EXPECT_EQ(readBytes(target), "source");
    fs::remove(target);
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(home)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"source"}) << "no temporary file may stay behind";
}

TEST_F(FsFamilyTest, AppendsInPlaceSoAFileWrittenInPiecesIsNeverReadBack) {
  const fs::path file = home / "export.mbox";
  // createNew and append together start the file, and fail when it is already there, as the same
  // options do further down.
  ASSERT_TRUE(writeText(file.string(), "From a\n", R"({"createNew":true,"append":true})").ok);
  // Writing a new file and renaming it over the old one would change the inode number; adding to
  // the open file keeps it.
  const auto inode = [&] {
    struct stat info {};
    ::stat(file.c_str(), &info);
    return info.st_ino;
  };
  const auto first = inode();
  std::string expected = "From a\n";
  for (int piece = 0; piece < 50; ++piece) {
    // Piece n is 1000 bytes of value n followed by 0xFF, so the pieces include NUL, LF and CR
    // bytes. Fifty pieces of 1001 bytes after the 7 of the first line make 50057 bytes, and a
    // lost, repeated or translated byte shows in the comparison.
    std::string bytes(1000, static_cast<char>(piece));
    bytes += '\xff';
    ASSERT_TRUE(writeText(file.string(), bytes, R"({"append":true})").ok);
    expected += bytes;
  }
  EXPECT_EQ(readBytes(file), expected);
  EXPECT_EQ(inode(), first) << "an append must not replace the file";

  EXPECT_FALSE(writeText(file.string(), "x", R"({"createNew":true,"append":true})").ok);
  EXPECT_FALSE(writeText((home / "absent").string(), "x", R"({"append":true,"create":false})").ok);
  EXPECT_FALSE(fs::exists(home / "absent"));
  EXPECT_FALSE(writeText(home.string(), "x", R"({"append":true})").ok);
}

TEST_F(FsFamilyTest, MkdirOfAnExistingFolderWithoutRecursiveSaysItExists) {
  fs::create_directories(home / "d");
  // No options are sent, which the handler reads as recursive being false; unlike the recursive
  // call, this one has to report the folder that is already there.
  CommandReply r = call("mkdir", {{"path", (home / "d").string()}});
  ASSERT_FALSE(r.ok);
  EXPECT_NE(r.message.find("exists"), std::string::npos) << r.message;
}

TEST_F(FsFamilyTest, RemoveNeverFollowsLinks) {
  fs::create_directories(root / "outside" / "keep");
  std::ofstream(root / "outside" / "keep" / "f") << "x";
  fs::create_directories(home / "tree");
  fs::create_directory_symlink(root / "outside", home / "tree" / "link");
  fs::create_directory_symlink(root / "outside", home / "link");

  CommandReply listing = call("read_dir", {{"path", (home / "tree").string()}});
  ASSERT_TRUE(listing.ok);
  // The entry describes the link and not its target, so a link to a folder is no directory. A
  // caller that walks the tree by isDirectory therefore stays inside it.
  EXPECT_EQ(listing.value[0]["isSymlink"], true);
  EXPECT_EQ(listing.value[0]["isDirectory"], false);

  // The recursive removal meets a link to the outside folder on its way down and has to delete the
  // link without going into it.
  EXPECT_TRUE(call("remove", {{"path", (home / "tree").string()}, {"options", {{"recursive", true}}}}).ok);
  // Works without recursive although the target is a folder with content, because remove has the
  // scope keep the last link unresolved and so acts on the link itself.
  EXPECT_TRUE(call("remove", {{"path", (home / "link").string()}}).ok);
  EXPECT_TRUE(fs::exists(root / "outside" / "keep" / "f"));
  // symlink_status looks at the name itself; a call that follows links would report on the target
  // instead.
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(home / "link")));
  EXPECT_FALSE(call("remove", {{"path", (home / "link" / "keep" / "f").string()}}).ok);
}

TEST_F(FsFamilyTest, RenameAcrossFileSystemsFailsSoTheCallerCopies) {
  const fs::path other = "/dev/shm";
  struct stat a {}, b {};
  // Two paths lie on different file systems when their device numbers differ. Where /dev/shm is
  // absent or shares the home's device, rename would not meet the boundary, so the test is
  // skipped.
  if (::stat(other.c_str(), &b) != 0 || ::stat(home.c_str(), &a) != 0 || a.st_dev == b.st_dev) {
    GTEST_SKIP() << "needs /dev/shm on another file system";
  }
  std::string tmpl = (other / "velmora-fs-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  // The folder lies outside the home, so it is added to the scope as a picked one; otherwise the
  // rename would be refused as forbidden before it reached the file system.
  picked->addFolder(tmpl, true);
  std::ofstream(home / "m.eml") << "mail";
  CommandReply r = call("rename", {{"oldPath", (home / "m.eml").string()}, {"newPath", tmpl + "/m.eml"}});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("cross-device"), std::string::npos) << r.message;
  // The failed rename must have left the source in place, since this copy reads it.
  EXPECT_TRUE(call("copy_file", {{"fromPath", (home / "m.eml").string()}, {"toPath", tmpl + "/m.eml"}}).ok);
  EXPECT_EQ(readBytes(tmpl + "/m.eml"), "mail");
  // Lies outside the fixture's root, so TearDown would not remove it.
  fs::remove_all(tmpl);
}

TEST_F(FsFamilyTest, ReadsTextFilesLineByLine) {
  // Covers a CRLF end, a plain LF, an empty line and a last line with no end: the reader strips
  // either kind of line end, keeps the empty line and still hands out the last one.
  std::ofstream(home / "lines.txt") << "one\r\ntwo\n\nlast";
  CommandReply opened = call("read_text_file_lines", {{"path", (home / "lines.txt").string()}});
  ASSERT_TRUE(opened.ok) << opened.message;
  std::vector<Json> lines;
  for (;;) {
    CommandReply next = call("read_text_file_lines_next", {{"rid", opened.value}});
    ASSERT_TRUE(next.ok) << next.message;
    // The closing reply carries a null line with done set, so it is tested before the line is
    // stored; a file of four lines takes five calls.
    if (next.value["done"] == true) break;
    lines.push_back(next.value["line"]);
  }
  EXPECT_EQ(lines, (std::vector<Json>{"one", "two", "", "last"}));
  // The call that reported the end also closed the reader, so its id is unknown from then on and
  // the page has nothing to close.
  EXPECT_EQ(call("read_text_file_lines_next", {{"rid", opened.value}}).message,
            "unknown resource id " + opened.value.dump());
}

// How many of this process's open files are this one.
std::size_t openCopies(const fs::path& file) {
  std::size_t count = 0;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // Each entry under /proc/self/fd is a link to the path of an open file. A descriptor that has
    // gone in the meantime gives an empty path through the error_code overload, which matches
    // nothing.
    if (fs::read_symlink(fd.path(), error) == file) ++count;
  }
  return count;
}

TEST_F(FsFamilyTest, AReaderThePageLeftOpenIsClosedWhenThePageGoes) {
  // Stands for the shell's own table, which outlives a page; handing it in lets the test start
  // pages on it directly.
  window::ResourceTable readers;
  family = std::make_unique<window::CommandFamily>(makeFsFamilyWithScope(scope, &readers));
  const fs::path file = home / "lines.txt";
  std::ofstream(file) << "one\ntwo\n";
  readers.beginPage(page);
  CommandReply opened = call("read_text_file_lines", {{"path", file.string()}});
  ASSERT_TRUE(opened.ok) << opened.message;
  // Reads one line of two, so the reader is still open in the middle of its file when the page
  // goes.
  ASSERT_TRUE(call("read_text_file_lines_next", {{"rid", opened.value}}).ok);
  EXPECT_EQ(openCopies(file), 1u);

  const window::PageRef first = page;
  // The page number is the same and the window label differs, so the table must compare both
  // before it hands out a reader.
  page = {"second", 1};  // another window's page cannot read it
  EXPECT_EQ(call("read_text_file_lines_next", {{"rid", opened.value}}).message, "unknown resource id " + opened.value.dump());

  // A reload is the same window label with the next page number. Starting that page has to drop
  // the readers of the one before it, which the count of open descriptors then confirms.
  readers.beginPage({first.windowLabel, first.pageId + 1});  // the page reloads mid-file
  EXPECT_EQ(openCopies(file), 0u);
  page = first;
  EXPECT_EQ(call("read_text_file_lines_next", {{"rid", opened.value}}).message, "unknown resource id " + opened.value.dump());
  family.reset();  // before the table it holds readers in
}

TEST_F(FsFamilyTest, NamesAndErrorsThatAreNotUtf8StillMakeValidReplies) {
  std::ofstream(home / "caf\xE9.eml") << "x";  // Latin-1 name
  CommandReply listing = call("read_dir", {{"path", home.string()}});
  ASSERT_TRUE(listing.ok);
  // The single byte E9 is no valid UTF-8 and becomes U+FFFD, written as EF BF BD; the rest of the
  // name stays readable.
  EXPECT_EQ(listing.value[0]["name"], "caf\xEF\xBF\xBD.eml");
  EXPECT_NO_THROW((void)listing.value.dump());

  // The link's own name is plain text, but it resolves to a folder whose name holds the byte FF. A
  // refusal that quotes the resolved path would carry that byte into the reply.
  fs::rename(root / "outside", root / "out\xFFside");
  fs::create_directory_symlink(root / "out\xFFside", home / "bad");
  CommandReply refused = call("read_dir", {{"path", (home / "bad").string()}});
  ASSERT_FALSE(refused.ok);
  // Building the JSON value accepts any bytes; it is dump() that throws on invalid UTF-8, so the
  // message has to be dumped to be tested.
  EXPECT_NO_THROW((void)Json(refused.message).dump());
}

}  // namespace
}  // namespace velmora::families
