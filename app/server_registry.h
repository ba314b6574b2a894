// The application servers registered on this computer, as the window is given them.
#pragma once

#include "sources/remote/class_registry.h"

namespace kestrow {

// A registry without folders: knows no servers. For windows that do not reach application
// servers.
class TNoServers : public TClassRegistry {
  public:
    TNoServers() : TClassRegistry({}) {}
};

}  // namespace kestrow
