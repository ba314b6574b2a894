// The classes the client tests register and serve, one per kind of server behaviour.
#pragma once

#include <string>

#include "remote_fixture.h"

namespace kestrow::testing {

struct TTestClass {
    const char* progId;
    const char* clsid;
    const char* keys;
};

inline constexpr TTestClass kTestClasses[] = {
    {"Kestrow.Orders", "00000000-0000-4000-8000-000000000001", "KIND=appserver\nLOGIN=required\n"},
    {"Kestrow.Open", "00000000-0000-4000-8000-000000000002", "KIND=appserver\nLOGIN=none\n"},
    {"Kestrow.NoLogin", "00000000-0000-4000-8000-000000000003", "KIND=appserver\nLOGIN=absent\n"},
    {"Kestrow.Old", "00000000-0000-4000-8000-000000000004", "KIND=provider\nLOGIN=none\n"},
    {"Kestrow.Dispatch", "00000000-0000-4000-8000-000000000005", "KIND=dispatch\nLOGIN=none\n"},
    {"Kestrow.NullNames", "00000000-0000-4000-8000-000000000006",
     "KIND=appserver\nLOGIN=none\nNAMES REPLY=null\n"},
    {"Kestrow.SingleNames", "00000000-0000-4000-8000-000000000007",
     "KIND=appserver\nLOGIN=none\nNAMES REPLY=single\n"},
};

// Registers every test class for the client (with `extraKeys` in each registration) and gives
// back the configuration text of all of them.
inline std::string RegisterTestClasses(const TRemoteFolder& folder,
                                       const std::string& extraKeys = {}) {
    std::string config;
    for (const TTestClass& c : kTestClasses) {
        folder.Register(c.progId, c.clsid, extraKeys);
        config += ClassConfig(c.progId, c.clsid, c.keys);
    }
    return config;
}

}  // namespace kestrow::testing
