/*
 * Tests who may reach a resource and when it is freed, by playing page loads and window closings
 * against one table. Weak pointers show that an object is really destroyed and not merely hidden
 * from lookups.
 */
#include "window/resource_table.h"

#include <gtest/gtest.h>

namespace velmora::window {
namespace {

// The first two share a window and differ in page id; the third shares the first one's page id in
// another window. A table that compared only one of the two parts would fail.
const PageRef kFirst{"main", 1};
const PageRef kReloaded{"main", 2};
const PageRef kOtherWindow{"second", 1};

TEST(ResourceTable, WhatAPageMadeIsFreedWhenItsWindowShowsAnotherDocument) {
  ResourceTable table;
  table.beginPage(kFirst);
  table.beginPage(kOtherWindow);
  // The only strong reference moves into the table, so the weak pointer expires exactly when the
  // table lets go.
  auto menu = std::make_shared<std::string>("menu");
  std::weak_ptr<std::string> watched = menu;
  const auto rid = table.add(kFirst, std::move(menu));
  const auto kept = table.add(kOtherWindow, std::make_shared<int>(7));
  // The pointer returned here is a temporary that dies with the statement; kept in a variable, it
  // would hold the menu alive past the reload.
  ASSERT_NE(table.get<std::string>(kFirst, rid), nullptr);

  table.beginPage(kReloaded);

  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(table.get<std::string>(kFirst, rid), nullptr);
  EXPECT_EQ(table.get<std::string>(kReloaded, rid), nullptr);
  ASSERT_NE(table.get<int>(kOtherWindow, kept), nullptr);  // another window's page stays
  EXPECT_EQ(table.size(), 1u);

  table.endWindow("second");
  EXPECT_EQ(table.get<int>(kOtherWindow, kept), nullptr);
  EXPECT_EQ(table.size(), 0u);
}

TEST(ResourceTable, OnlyThePageThatMadeAResourceReachesOrClosesIt) {
  ResourceTable table;
  table.beginPage(kFirst);
  table.beginPage(kOtherWindow);
  const auto rid = table.add(kFirst, std::make_shared<std::string>("image"));

  EXPECT_EQ(table.get<std::string>(kOtherWindow, rid), nullptr);
  EXPECT_EQ(table.get<int>(kFirst, rid), nullptr);  // another kind under the same id
  EXPECT_FALSE(table.close(kOtherWindow, rid));
  EXPECT_TRUE(table.close(kFirst, rid));
  // The first close removed the entry, so closing again finds nothing and returns false.
  EXPECT_FALSE(table.close(kFirst, rid));
}

// Background work (an update check) may answer after its page has gone.
TEST(ResourceTable, WorkThatEndsAfterItsPageWentLeavesNothingBehind) {
  ResourceTable table;
  table.beginPage(kFirst);
  table.beginPage(kReloaded);
  auto late = std::make_shared<std::string>("release");
  std::weak_ptr<std::string> watched = late;
  // The page has already been replaced, so add still returns an id but frees the object before it
  // returns.
  const auto rid = table.add(kFirst, std::move(late));
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(table.get<std::string>(kFirst, rid), nullptr);

  table.endWindow("main");
  table.add(kReloaded, std::make_shared<int>(1));
  EXPECT_EQ(table.size(), 0u);

  // A new window under the same label starts afresh.
  table.beginPage({"main", 1});
  // The late release took id 1 and the integer refused after the window closed took 2, so this one
  // gets 3.
  const auto fresh = table.add({"main", 1}, std::make_shared<int>(2));
  EXPECT_NE(table.get<int>({"main", 1}, fresh), nullptr);
  EXPECT_NE(fresh, rid);  // ids are never handed out twice
}

}  // namespace
}  // namespace velmora::window
