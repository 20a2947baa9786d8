/*
 * Checks the ticket store, the routing of the reserved address and the answers built from both.
 * Time comes from a clock the tests move by hand, so expiry is tested to the millisecond without
 * waiting. Small limits are passed in where a cap or a lapse is to be reached.
 */
#include "window/byte_tickets.h"

#include <gtest/gtest.h>

#include <set>

namespace velmora::window {
namespace {

using std::chrono::milliseconds;

// The clock function points back to this struct, so moving now changes what the store sees at its
// next call. The struct has to outlive the store and is therefore declared before it.
struct ManualClock {
  std::chrono::steady_clock::time_point now{};
  ByteTicketStore::Clock clock() {
    return [this] { return now; };
  }
};

TEST(ByteTicketStore, HandsTheBytesOutOnceToTheirOwnerAndKind) {
  ByteTicketStore store;
  // The explicit length keeps the zero byte inside the string. Together with the byte 0xff it
  // shows that the store treats its content as raw bytes, not as text.
  const std::string bytes("a\0b\xff", 4);
  Result<std::string> issued = store.put(TicketKind::Upload, "main", bytes);
  ASSERT_TRUE(issued.ok()) << (issued ? std::string() : issued.refusal());
  EXPECT_EQ(issued.value().size(), 32u);
  EXPECT_EQ(issued.value().find_first_not_of("0123456789abcdef"), std::string::npos);

  // Another window or the other direction cannot redeem it, nor use it up.
  EXPECT_EQ(store.take(TicketKind::Upload, "second", issued.value()).refusal(), unknownTicketText());
  EXPECT_EQ(store.take(TicketKind::Download, "main", issued.value()).refusal(), unknownTicketText());

  // This succeeds only because the two refused tries above left the entry in place.
  Result<std::string> taken = store.take(TicketKind::Upload, "main", issued.value());
  ASSERT_TRUE(taken.ok());
  EXPECT_EQ(taken.value(), bytes);
  // Taking the bytes must also give back their share of the count, or the cap would fill up over
  // time.
  EXPECT_EQ(store.heldBytes(), 0u);

  Result<std::string> again = store.take(TicketKind::Upload, "main", issued.value());
  EXPECT_FALSE(again.ok());
  EXPECT_EQ(again.refusal(), unknownTicketText());
  EXPECT_EQ(store.take(TicketKind::Upload, "main", "").refusal(), unknownTicketText());
}

TEST(ByteTicketStore, TicketsAreFreshEachTime) {
  ByteTicketStore store;
  std::set<std::string> seen;
  // The bytes are equal each time, so the 200 different tickets cannot be derived from the
  // content. None is taken, so they are all held side by side.
  for (int i = 0; i < 200; ++i) seen.insert(store.put(TicketKind::Download, "main", "x").value());
  EXPECT_EQ(seen.size(), 200u);
}

TEST(ByteTicketStore, ATicketLapsesAfterItsLifetimeAndLapsedBytesAreFreed) {
  ManualClock time;
  // Both caps are 100 bytes. The first two entries, of 60 and 10 bytes, fit together and expire at
  // 1000 ms.
  ByteTicketStore store({.maxBytes = 100, .maxHeldBytes = 100, .lifetime = milliseconds(1000)}, time.clock());
  std::string late = store.put(TicketKind::Upload, "main", std::string(60, 'a')).value();
  std::string early = store.put(TicketKind::Upload, "main", std::string(10, 'b')).value();

  // At 999 ms the ticket is still good; one more millisecond reaches the expiry itself, which
  // already counts as lapsed.
  time.now += milliseconds(999);
  EXPECT_TRUE(store.take(TicketKind::Upload, "main", early).ok());

  time.now += milliseconds(1);
  Result<std::string> expired = store.take(TicketKind::Upload, "main", late);
  EXPECT_FALSE(expired.ok());
  EXPECT_EQ(expired.refusal(), expiredTicketText());
  // The refused take has removed the lapsed entry too, so its 60 bytes are no longer counted.
  EXPECT_EQ(store.heldBytes(), 0u);

  // Lapsed bytes that nobody asks for no longer count against the cap.
  ASSERT_TRUE(store.put(TicketKind::Download, "main", std::string(80, 'c')).ok());
  // The clock now stands at 2000 ms, exactly when the 80 bytes stored at 1000 ms lapse. Without
  // the sweep in put, 80 + 80 would exceed the cap of 100; with it, only the new entry remains.
  time.now += milliseconds(1000);
  EXPECT_TRUE(store.put(TicketKind::Download, "main", std::string(80, 'd')).ok());
  EXPECT_EQ(store.size(), 1u);
}

TEST(ByteTicketStore, RefusesBytesOverTheCaps) {
  ByteTicketStore store({.maxBytes = 8 << 20, .maxHeldBytes = 12 << 20, .lifetime = milliseconds(60000)});
  // One byte over the cap for a single ticket is refused even though the store is empty.
  EXPECT_EQ(store.put(TicketKind::Upload, "main", std::string((8 << 20) + 1, 'x')).refusal(),
            "the bridge carries at most 8 MiB at a time");
  std::string first = store.put(TicketKind::Upload, "main", std::string(8 << 20, 'x')).value();
  ASSERT_FALSE(first.empty());
  // 5 MiB is within the limit for one ticket, but 8 + 5 = 13 is more than the 12 MiB allowed
  // together. Uploads and downloads count towards the same sum.
  Result<std::string> full = store.put(TicketKind::Download, "main", std::string(5 << 20, 'y'));
  EXPECT_FALSE(full.ok());
  EXPECT_EQ(full.refusal(), "the bridge holds too many bytes already (12 MiB); try again shortly");
  // Taking frees the room.
  ASSERT_TRUE(store.take(TicketKind::Upload, "main", first).ok());
  EXPECT_TRUE(store.put(TicketKind::Download, "main", std::string(5 << 20, 'y')).ok());
}

TEST(BytesRoute, OnlyTheReservedAddressIsReservedAndItAnswersTwoRequests) {
  struct Case {
    const char* method;
    const char* path;
    BytesRoute route;
    const char* ticket;
  };
  // The rows cover the bare address with a trailing slash or a query, escaped spellings, wrong
  // methods and deeper paths. The last four are near misses that must stay ordinary asset
  // requests, whatever the method.
  const Case cases[] = {
      {"POST", "/__velmora_bytes", BytesRoute::Upload, ""},
      {"POST", "/__velmora_bytes/", BytesRoute::Upload, ""},
      {"POST", "/__velmora_bytes?x=1", BytesRoute::Upload, ""},
      {"GET", "/__velmora_bytes/0123abcd", BytesRoute::Download, "0123abcd"},
      // Spelt with escapes, the address is still the reserved one.
      {"GET", "/%5F%5Fvelmora_bytes/0123abcd", BytesRoute::Download, "0123abcd"},
      {"GET", "/__velmora_bytes", BytesRoute::NotFound, ""},
      {"PUT", "/__velmora_bytes", BytesRoute::NotFound, ""},
      {"OPTIONS", "/__velmora_bytes", BytesRoute::NotFound, ""},
      {"POST", "/__velmora_bytes/0123abcd", BytesRoute::NotFound, ""},
      {"GET", "/__velmora_bytes/a/b", BytesRoute::NotFound, ""},
      {"DELETE", "/__velmora_bytes/0123abcd", BytesRoute::NotFound, ""},
      {"GET", "/", BytesRoute::NotReserved, ""},
      {"GET", "/__velmora_bytesx", BytesRoute::NotReserved, ""},
      {"GET", "/assets/__velmora_bytes/1", BytesRoute::NotReserved, ""},
      {"POST", "/webmail/inbox", BytesRoute::NotReserved, ""},
  };
  for (const auto& c : cases) {
    BytesRequest request = routeBytesRequest(c.method, c.path);
    EXPECT_EQ(request.route, c.route) << c.method << " " << c.path;
    // For routes other than Download the ticket is expected to be empty, so nothing is left over
    // from a refused path.
    EXPECT_EQ(request.ticket, c.ticket) << c.method << " " << c.path;
  }
}

TEST(BytesAnswers, UploadGivesATicketAndDownloadTheBytesOnce) {
  ManualClock time;
  ByteTicketStore store({.maxBytes = 16, .maxHeldBytes = 64, .lifetime = milliseconds(1000)}, time.clock());

  BytesAnswer uploaded = answerUpload(store, "main", "body");
  ASSERT_EQ(uploaded.status, 200);
  // The upload's body is the ticket itself, which the store accepts as it stands.
  EXPECT_TRUE(store.take(TicketKind::Upload, "main", uploaded.body).ok());
  // 17 bytes are one over the cap of 16. That cap is no whole number of mebibytes, so the message
  // counts bytes.
  BytesAnswer tooBig = answerUpload(store, "main", std::string(17, 'x'));
  EXPECT_EQ(tooBig.status, 413);
  EXPECT_EQ(tooBig.body, "the bridge carries at most 16 bytes at a time");

  std::string ticket = store.put(TicketKind::Download, "main", std::string("\x00\x01\xfe", 3)).value();
  // Another window gets 404 and does not use the ticket up, as the owner's download right after it
  // shows.
  EXPECT_EQ(answerDownload(store, "second", ticket).status, 404);
  BytesAnswer bytes = answerDownload(store, "main", ticket);
  EXPECT_EQ(bytes.status, 200);
  EXPECT_EQ(bytes.contentType, "application/octet-stream");
  EXPECT_EQ(bytes.body, std::string("\x00\x01\xfe", 3));
  // The first download removed the entry, so a repeat is answered like a ticket that never
  // existed.
  BytesAnswer gone = answerDownload(store, "main", ticket);
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(gone.body, unknownTicketText());

  std::string lapsing = store.put(TicketKind::Download, "main", "z").value();
  // The full lifetime has passed and no put came in between to sweep the entry away, so the store
  // can still tell it expired: 410 instead of 404.
  time.now += milliseconds(1000);
  BytesAnswer lapsed = answerDownload(store, "main", lapsing);
  EXPECT_EQ(lapsed.status, 410);
  EXPECT_EQ(lapsed.body, expiredTicketText());
}

}  // namespace
}  // namespace velmora::window
