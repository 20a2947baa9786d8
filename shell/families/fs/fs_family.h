#pragma once
// The fs family: file commands inside the fs scope. The handlers only read
// the arguments; the scope test and the file work run on one background
// thread, the work on the very paths the scope admitted.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "context/access/fs_scope.h"
#include "window/command_family.h"

namespace velmora::families {

// The family over a given scope (the start-up's makeFsFamily builds the scope
// from the access list during setup). Open line readers are held in `readers`
// for the page that opened them (the shell's table in the program); without
// one the family keeps a table of its own.
window::CommandFamily makeFsFamilyWithScope(std::shared_ptr<const access::FsScope> scope,
                                            window::ResourceTable* readers = nullptr);

}  // namespace velmora::families
