// Local activation: a class's server on this computer answers on this user's Unix socket of the
// class, `<runtime folder>/<class id in lower case>.sock`. When nobody answers, the registered
// command is started (detached, in its own session, never through a shell) and the socket is
// waited for.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrow {

std::filesystem::path ClassSocketPath(const std::filesystem::path& runtimeFolder,
                                      const std::string& classId);

// A runtime folder that exists must be a folder of this user, closed to everyone else; anything
// else throws ETransportError (another user could stand in for the server there).
void CheckRuntimeFolder(const std::filesystem::path& folder);

// Whether a server accepts connections on the socket now.
bool SocketAnswers(const std::filesystem::path& socket);

// Starts `command` (program and arguments) detached from this process: own session, standard
// input and output on /dev/null, not a child of ours once started. Throws ETransportError when
// the program cannot be run.
void StartDetached(const std::vector<std::string>& command);

// Makes sure a server answers on `socket`: when nobody does, starts `command` and waits for the
// socket until `limit` has passed. `progId` names the class in messages.
void ActivateLocalServer(const std::filesystem::path& socket,
                         const std::vector<std::string>& command, const std::string& progId,
                         std::chrono::milliseconds limit);

}  // namespace kestrow
