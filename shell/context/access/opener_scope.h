#pragma once
// The opener family's scope test: which addresses and paths may be handed
// to the system's handlers.
#include <optional>
#include <string>
#include <string_view>

#include "context/access/command_access_list.h"

namespace velmora::access {

class OpenerScope {
 public:
  explicit OpenerScope(FamilyScope familyScope) : scope_(std::move(familyScope)) {}

  // nullopt when allowed, else the refusal text. A call that names a program
  // to open the address with is refused.
  std::optional<std::string> checkUrl(std::string_view url, std::optional<std::string_view> program = {}) const;
  std::optional<std::string> checkPath(std::string_view path, std::optional<std::string_view> program = {}) const;

 private:
  FamilyScope scope_;
  bool matches(std::string_view key, std::string_view value) const;
};

}  // namespace velmora::access
