// A client process for the server's reliability tests: opens COUNT objects of PROGID at TARGET,
// prints "ready" and waits to be killed, so that its connections end without a goodbye.
//
//   kestrow_appserver_hold_sessions TARGET PROGID COUNT
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "broker_client.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s TARGET PROGID COUNT\n", argv[0]);
        return 2;
    }
    const int count = std::stoi(argv[3]);
    std::vector<std::unique_ptr<kestrow::testing::TBrokerStream>> streams;
    for (int i = 0; i < count; ++i) {
        streams.push_back(std::make_unique<kestrow::testing::TBrokerStream>(argv[1]));
        if (!streams.back()->Create(argv[2]).has_created()) return 1;
        streams.back()->ProviderNames();
    }
    std::printf("ready\n");
    std::fflush(stdout);
    while (true) pause();
}
