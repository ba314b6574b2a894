// What one client may take of the server: the size of a Delta, the sessions open at once, the
// server's threads, how long a session may sit idle and how many logins of one address may wait
// for their check. Each is a key of the configuration's [server] section.
#pragma once

#include <cstdint>

namespace kestrow::appserver {

struct TServerLimits {
    // Changes and bytes of one Delta; a larger one is refused before anything is applied. The
    // bytes bound also the size of any message the server takes (with room for the rest of it).
    int maxDeltaChanges = 100000;
    int maxDeltaBytes = 64 << 20;
    // Sessions (streams) open at once, in all and on one connection; one more is refused.
    int maxSessions = 200;
    int maxSessionsPerConnection = 50;
    // A session that sends nothing for this long is ended.
    int sessionIdleSeconds = 3600;
    // Logins of one address that may wait for (or be in) a password check at once; one more is
    // answered at once that it must try again later.
    int loginQueuePerAddress = 4;

    // The most threads the server's sessions may take: one each, and the pollers.
    int MaxThreads() const { return maxSessions + 16; }
    // The largest message the server reads.
    int MaxMessageBytes() const { return maxDeltaBytes + (1 << 20); }
};

}  // namespace kestrow::appserver
