// The application servers registered on this computer, as the connection page offers them.
#pragma once

#include <string>
#include <vector>

namespace kestrow {

class TServerRegistry {
  public:
    virtual ~TServerRegistry() = default;
    virtual std::vector<std::string> ListRegisteredServers() = 0;
};

// Knows no servers; stands in until servers can be registered.
class TNoServers : public TServerRegistry {
  public:
    std::vector<std::string> ListRegisteredServers() override { return {}; }
};

}  // namespace kestrow
