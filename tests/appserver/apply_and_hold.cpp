// A client process for the server's tests of a client that vanishes during an apply: creates an
// object of PROGID at TARGET, sends the apply_updates call read from REQUEST_FILE (a serialized
// ClientMessage), prints "sent" and waits to be killed without reading the answer.
//
//   kestrow_appserver_apply_and_hold TARGET PROGID REQUEST_FILE
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "broker_client.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s TARGET PROGID REQUEST_FILE\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[3], std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    kestrow::testing::v1::ClientMessage request;
    if (!request.ParseFromString(bytes.str()) || !request.has_apply_updates()) return 1;
    kestrow::testing::TBrokerStream stream(argv[1]);
    if (!stream.Create(argv[2]).has_created()) return 1;
    request.set_call_id(stream.NextCallId());
    if (!stream.Send(request)) return 1;
    std::printf("sent\n");
    std::fflush(stdout);
    while (true) pause();
}
