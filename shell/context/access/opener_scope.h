#pragma once
// The opener family's scope test: which addresses and paths may be handed
// to the system's handlers.
#include <optional>
#include <string>
#include <string_view>

#include "context/access/command_access_list.h"
#include "context/result.h"

namespace velmora::access {

class OpenerScope {
 public:
  explicit OpenerScope(FamilyScope familyScope) : scope_(std::move(familyScope)) {}

  // Whether the address or path may be handed to the system. A call that
  // names a program to open it with is refused.
  Result<void> checkUrl(std::string_view url, std::optional<std::string_view> program = {}) const;
  Result<void> checkPath(std::string_view path, std::optional<std::string_view> program = {}) const;

 private:
  FamilyScope scope_;
  bool matches(std::string_view key, std::string_view value) const;
  Result<void> check(std::string_view key, std::string_view value, std::optional<std::string_view> program) const;
};

}  // namespace velmora::access
