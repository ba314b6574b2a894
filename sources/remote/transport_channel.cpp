#include "sources/remote/transport_channel.h"

#include <fstream>
#include <sstream>

#include "sources/remote/remote_errors.h"

namespace kestrow {

namespace fs = std::filesystem;

namespace {

// Debian's bundle of the certificates the system trusts.
const char* const kSystemTrustStore = "/etc/ssl/certs/ca-certificates.crt";

std::string ReadPem(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in || text.str().empty())
        throw ETransportError("Cannot read the certificate file " + file.string());
    return text.str();
}

grpc::ChannelArguments ChannelArguments() {
    grpc::ChannelArguments arguments;
    arguments.SetLoadBalancingPolicyName("pick_first");
    // A connection of its own, closed with the channel, not shared with other channels.
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    // Record batches are bounded by the server; a single large value may still exceed 4 MB.
    arguments.SetMaxReceiveMessageSize(-1);
    return arguments;
}

}  // namespace

std::shared_ptr<grpc::Channel> MakeNetworkChannel(const TChannelTarget& target,
                                                  const fs::path& caFile) {
    grpc::ChannelArguments arguments = ChannelArguments();
    if (!target.secure) {
        return grpc::CreateCustomChannel(target.uri, grpc::InsecureChannelCredentials(),
                                         arguments);
    }
    grpc::SslCredentialsOptions options;
    std::error_code error;
    if (!caFile.empty())
        options.pem_root_certs = ReadPem(caFile);
    else if (fs::exists(kSystemTrustStore, error))
        options.pem_root_certs = ReadPem(kSystemTrustStore);
    if (!target.tlsName.empty()) arguments.SetSslTargetNameOverride(target.tlsName);
    return grpc::CreateCustomChannel(target.uri, grpc::SslCredentials(options), arguments);
}

std::shared_ptr<grpc::Channel> MakeLocalChannel(const fs::path& socket) {
    return grpc::CreateCustomChannel("unix:" + socket.string(),
                                     grpc::InsecureChannelCredentials(), ChannelArguments());
}

}  // namespace kestrow
