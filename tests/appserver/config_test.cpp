// The configuration file, the three command forms of kestrow-appserver and the registration files.
#include "appserver/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "appserver/password.h"
#include "appserver/registration.h"
#include "server_fixture.h"
#include "sources/engine/sqlite_fixture.h"

namespace kestrow::testing {
namespace {

using appserver::EConfigError;
using appserver::ParseServerConfig;
using appserver::TServerConfig;

const std::string kClass = "[class Kestrow.Orders]\nCLSID=5b1e0c6e-2f0a-4c7e-9d59-3f1f2b7d8a10\n";

// A real hash spoiled: 0 without its hash part, 1 with a salt that is no base64.
std::string BrokenHash(int how) {
    // The format is $-separated and ends in salt$hash. lastDollar is the $ before the hash and
    // saltStart is the first character after the $ before it, so case 0 cuts the text just after
    // the last $ and case 1 replaces the first two salt characters with "!!".
    std::string hash = appserver::HashPassword("pw", appserver::TPasswordCost::Minimal);
    const std::size_t lastDollar = hash.rfind('$');
    if (how == 0) return hash.substr(0, lastDollar + 1);
    const std::size_t saltStart = hash.rfind('$', lastDollar - 1) + 1;
    hash.replace(saltStart, 2, "!!");
    return hash;
}

// Keys match regardless of case and spacing around '=' ("login delay ms = 250"). A relative
// ALIASES is taken against the configuration file's folder, so aliases.conf read from
// /etc/kestrow/orders.conf becomes /etc/kestrow/aliases.conf. "id ; region" splits on ';' with the
// spaces trimmed.
TEST(ServerConfig, ReadsEverySectionInFileOrder) {
    const std::string hash = appserver::HashPassword("pw", appserver::TPasswordCost::Minimal);
    const TServerConfig config = ParseServerConfig(
        "; comment\n[server]\nALIASES=aliases.conf\nlogin delay ms = 250\nIDLE SECONDS=7\n"
        "[provider Kestrow.Orders/Customers]\nALIAS=DEMO\nTABLE=CUSTOMERS\nKEY=id ; region\n"
        "UPDATE MODE=changed\nREAD ONLY=no\n" +
            kClass +
            "KIND=provider\nLOGIN=none\nNAMES REPLY=single\n"
            "[provider Kestrow.Orders/BigOrders]\nALIAS=DEMO\nSQL=SELECT * FROM ORDERS WHERE "
            "amount > 1000\n"
            "READ ONLY=yes\n[user Kestrow.Orders/alice]\nPASSWORD=" + hash +
            "\n[class Kestrow.Second]\nCLSID=00000000-0000-4000-8000-0000000000AA\n",
        "/etc/kestrow/orders.conf");
    EXPECT_EQ(config.aliases, "/etc/kestrow/aliases.conf");
    EXPECT_EQ(config.loginDelayMs, 250);
    EXPECT_EQ(config.idleSeconds, 7);
    // This file sets no MAX SESSIONS, so the default shows through.
    EXPECT_EQ(config.limits.maxSessions, 200) << "the default";

    // A second file, kept only for its limits; the checks after it go back to the first file's
    // classes.
    const appserver::TServerLimits limits =
        ParseServerConfig("[server]\nMAX DELTA CHANGES=10\nMAX DELTA BYTES=2048\nMAX SESSIONS=3\n"
                          "MAX SESSIONS PER CONNECTION=2\nSESSION IDLE SECONDS=60\n"
                          "LOGIN QUEUE PER ADDRESS=1\n" +
                              kClass,
                          "/etc/kestrow/limits.conf")
            .limits;
    EXPECT_EQ(limits.maxDeltaChanges, 10);
    EXPECT_EQ(limits.maxDeltaBytes, 2048);
    EXPECT_EQ(limits.maxSessions, 3);
    EXPECT_EQ(limits.maxSessionsPerConnection, 2);
    EXPECT_EQ(limits.sessionIdleSeconds, 60);
    EXPECT_EQ(limits.loginQueuePerAddress, 1);
    // Classes and their providers stay in file order; each provider attaches to the class named
    // before its '/'.
    ASSERT_EQ(config.classes.size(), 2u);
    const auto& orders = config.classes[0];
    EXPECT_EQ(orders.kind, appserver::TClassKind::Provider);
    EXPECT_EQ(orders.login, appserver::TLoginMode::None);
    EXPECT_EQ(orders.namesReply, appserver::TNamesReply::Single);
    ASSERT_EQ(orders.providers.size(), 2u);
    EXPECT_EQ(orders.providers[0].name, "Customers");
    EXPECT_EQ(orders.providers[0].keyFields, (std::vector<std::string>{"id", "region"}));
    EXPECT_EQ(orders.providers[0].updateMode, appserver::TUpdateMode::Changed);
    EXPECT_EQ(orders.providers[1].sql, "SELECT * FROM ORDERS WHERE amount > 1000");
    EXPECT_TRUE(orders.providers[1].readOnly);
    // A change finds its row by every value it was read with unless the mode says otherwise.
    EXPECT_EQ(orders.providers[1].updateMode, appserver::TUpdateMode::All);
    ASSERT_NE(orders.FindUser("alice"), nullptr);
    // Defaults, and the identifier kept in lower case.
    const auto& second = config.classes[1];
    // The CLSID is kept in lower case. FindClass matches the ProgID regardless of case when the id
    // is empty, and the id regardless of case when the ProgID is empty.
    EXPECT_EQ(second.classId, "00000000-0000-4000-8000-0000000000aa");
    EXPECT_EQ(second.kind, appserver::TClassKind::Appserver);
    EXPECT_EQ(second.login, appserver::TLoginMode::Required);
    EXPECT_EQ(second.namesReply, appserver::TNamesReply::Array);
    EXPECT_EQ(config.FindClass("", "KESTROW.SECOND"), &second);
    EXPECT_EQ(config.FindClass("00000000-0000-4000-8000-0000000000AA", ""), &second);
}

TEST(ServerConfig, MalformedFilesNameTheFileAndTheLine) {
    const struct {
        std::string text;
        std::string error;  // the message after "FILE:"
    } cases[] = {
        {"[server]\nALIASES\n" + kClass, "2: expected KEY=VALUE"},
        {"ALIASES=x\n" + kClass, "1: a key before the first [section]"},
        {"[server\n" + kClass, "1: a section header must end with ']'"},
        {"[servers]\n" + kClass, "1: unknown section [servers]"},
        {"[server]\n[server]\n" + kClass, "2: a second [server] section"},
        {"[server]\nPORT=5\n" + kClass, "2: unknown key PORT in [server]"},
        {"[server]\nIDLE SECONDS=soon\n" + kClass, "2: IDLE SECONDS must be a whole number"},
        {"[server]\nLOGIN DELAY MS=-1\n" + kClass, "2: LOGIN DELAY MS must be a whole number"},
        {"[server]\nMAX SESSIONS=0\n" + kClass,
         "2: MAX SESSIONS must be a whole number from 1 to 100000"},
        {"[server]\nMAX DELTA BYTES=2000000000\n" + kClass,
         "2: MAX DELTA BYTES must be a whole number from 1024 to 1073741824"},
        {"[server]\nSESSION IDLE SECONDS=0\n" + kClass,
         "2: SESSION IDLE SECONDS must be a whole number from 1 to"},
        {kClass + "CLSID=5b1e0c6e-2f0a-4c7e-9d59-3f1f2b7d8a10\n", "3: key CLSID given twice"},
        {"[class Kestrow.Orders]\nKIND=appserver\n", "1: class Kestrow.Orders has no CLSID"},
        {"[class Kestrow.Orders]\nCLSID=not-a-uuid\n", "2: CLSID must be a UUID"},
        {kClass + "KIND=server\n", "3: KIND must be one of appserver, provider, dispatch"},
        {kClass + "LOGIN=maybe\n", "3: LOGIN must be one of required, none, absent"},
        {kClass + "NAMES REPLY=list\n", "3: NAMES REPLY must be one of array, null, single"},
        {kClass + kClass, "3: class Kestrow.Orders configured twice"},
        {kClass + "[class Kestrow.Other]\nCLSID=5B1E0C6E-2F0A-4C7E-9D59-3F1F2B7D8A10\n",
         "4: CLSID 5b1e0c6e-2f0a-4c7e-9d59-3f1f2b7d8a10 used twice"},
        {"[class Kestrow/Orders]\nCLSID=5b1e0c6e-2f0a-4c7e-9d59-3f1f2b7d8a10\n",
         "1: a ProgID holds only"},
        {"[class]\n", "1: [class] needs a name"},
        {kClass + "[provider Kestrow.Orders]\nALIAS=D\nTABLE=T\n",
         "3: [provider] must be named PROGID/NAME"},
        {kClass + "[provider Kestrow.Other/P]\nALIAS=D\nTABLE=T\n", "3: no [class Kestrow.Other]"},
        {kClass + "[provider Kestrow.Orders/P]\nTABLE=T\n",
         "3: provider Kestrow.Orders/P has no ALIAS"},
        {kClass + "[provider Kestrow.Orders/P]\nALIAS=D\n",
         "3: provider Kestrow.Orders/P needs either TABLE or SQL"},
        {kClass + "[provider Kestrow.Orders/P]\nALIAS=D\nTABLE=T\nSQL=SELECT 1\n",
         "3: provider Kestrow.Orders/P needs either"},
        {kClass + "[provider Kestrow.Orders/P]\nALIAS=D\nTABLE=T\nKEY=a;;b\n",
         "6: KEY names an empty field"},
        {kClass + "[provider Kestrow.Orders/P]\nALIAS=D\nTABLE=T\nUPDATE MODE=fast\n",
         "6: UPDATE MODE must be one of key, changed, all"},
        {kClass + "[provider Kestrow.Orders/P]\nALIAS=D\nTABLE=T\nREAD ONLY=1\n",
         "6: READ ONLY must be one of no, yes"},
        {kClass + "[provider Kestrow.Orders/P]\nALIAS=D\nTABLE=T\n[provider "
                  "Kestrow.Orders/P]\nALIAS=D\nTABLE=T\n",
         "6: provider Kestrow.Orders/P configured twice"},
        {kClass + "[user Kestrow.Orders/bob]\nPASSWORD=plain\n",
         "4: PASSWORD must be an argon2id hash"},
        {kClass + "[user Kestrow.Orders/bob]\n", "3: user Kestrow.Orders/bob has no PASSWORD"},
        // Hashes no password can match: every login would fail.
        {kClass + "[user Kestrow.Orders/bob]\nPASSWORD=$argon2id$v=19$m=65536,t=2,p=1$abc\n",
         "4: PASSWORD is a broken argon2id hash"},
        {kClass + "[user Kestrow.Orders/bob]\nPASSWORD=" + BrokenHash(0) + "\n",
         "4: PASSWORD is a broken argon2id hash"},
        {kClass + "[user Kestrow.Orders/bob]\nPASSWORD=" + BrokenHash(1) + "\n",
         "4: PASSWORD is a broken argon2id hash"},
        {"[server]\n", " no [class] section"},
        // The path would be read only up to the NUL: another file than the one written.
        {"[server]\nALIASES=/x/a.conf" + std::string(1, '\0') + ".other\n" + kClass,
         "2: NUL byte in the line"},
        // A carriage return alone ends a line.
        {"[server]\rPORT=5\r" + kClass, "2: unknown key PORT in [server]"},
    };
    // A case that parses without throwing counts as a failure. An exception other than
    // EConfigError would leave the loop and fail the whole test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseServerConfig(c.text, "/srv/orders.conf");
            ADD_FAILURE() << "accepted";
        } catch (const EConfigError& e) {
            // rfind at position 0 is a prefix test, so cases may give only the start of a message,
            // as "needs either" or "from 1 to" do.
            EXPECT_EQ(e.Message().rfind("/srv/orders.conf:" + c.error, 0), 0u) << e.Message();
        }
    }
}

TEST(ServerConfig, ProgramRefusesToStartOnABadFileOrAnUnknownAlias) {
    TServerFolder folder;
    const std::string bad = folder.Write("bad.conf", kClass + "KIND=oops\n");
    TAppServerRun run = RunAppServer(KESTROW_APPSERVER, {"--config", bad}, folder.Environment());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(bad + ":3: KIND must be one of"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");

    const std::string aliases =
        folder.Write("aliases.conf", "[DEMO]\nDRIVER=SQLITE\nPATH=/nowhere.db\n");
    const std::string unknownAlias =
        folder.Write("alias.conf", "[server]\nALIASES=" + aliases + "\n" + kClass +
                                       "[provider Kestrow.Orders/P]\nALIAS=SALES\nTABLE=T\n");
    run = RunAppServer(KESTROW_APPSERVER, {"--config", unknownAlias}, folder.Environment());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(unknownAlias +
                           ":5: provider Kestrow.Orders/P names the unknown alias 'SALES'"),
              std::string::npos)
        << run.err;

    // A file that cannot be read is named without a line number.
    run = RunAppServer(KESTROW_APPSERVER, {"--config", folder.File("missing.conf")},
                       folder.Environment());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(folder.File("missing.conf") + ": cannot read"), std::string::npos)
        << run.err;
}

// A statement provider only reads: one whose statement changes data stops the start, naming the
// file and the line, and has changed nothing.
TEST(ServerConfig, AStatementThatChangesDataIsRefusedAtStart) {
    // The same rows must survive every attempt; the check after the loop shows that no statement
    // ran.
    TServerFolder folder;
    SqliteFixture db(
        "CREATE TABLE people (id INTEGER PRIMARY KEY); INSERT INTO people "
        "VALUES (1), (2);");
    const std::string aliases =
        folder.Write("aliases.conf", "[T]\nDRIVER=SQLITE\nPATH=" + db.Path() + "\n");
    // The INSERT with RETURNING yields rows as a query does, so returning rows alone does not pass
    // a statement as read-only.
    for (const char* sql : {"DELETE FROM people", "UPDATE people SET id = id + 10",
                            "INSERT INTO people VALUES (3) RETURNING id", "DROP TABLE people"}) {
        SCOPED_TRACE(sql);
        const std::string config = folder.Write(
            "wipe.conf", "[server]\nALIASES=" + aliases + "\n" + kClass +
                             "LOGIN=none\n[provider Kestrow.Orders/Wipe]\nALIAS=T\nSQL=" + sql +
                             "\n");
        // The serving form, with port 0, is used so that the program would otherwise go on to
        // listen.
        const TAppServerRun run =
            RunAppServer(KESTROW_APPSERVER, {"--config", config, "--listen", "127.0.0.1:0"},
                         folder.Environment());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(
            run.err.find(config + ":6: provider Kestrow.Orders/Wipe: SQL must be a statement that "
                                  "only reads"),
            std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "");
    }
    // group_concat over the ids gives "1,2" only if both original rows remain unchanged.
    EXPECT_EQ(db.Scalar("SELECT group_concat(id) FROM people"), "1,2");
}

// Files that are not what their option says are refused at start, naming the file and what is
// wrong with it, before the server listens.
TEST(ServerConfig, ProgramSaysWhatIsWrongWithTheFilesItIsGiven) {
    TServerFolder folder;
    // A directory, given where a configuration file or a PEM file is expected.
    std::filesystem::create_directories(folder.File("folder"));
    const std::string config = folder.Write("orders.conf", kClass + "LOGIN=none\n");
    const std::string missingAliases = folder.Write(
        "missing.conf", "[server]\nALIASES=" + folder.File("nowhere.conf") + "\n" + kClass);
    const std::string brokenHash = folder.Write(
        "hash.conf", kClass + "[user Kestrow.Orders/bob]\nPASSWORD=" + BrokenHash(0) + "\n");
    // Only the PEM markers of a certificate around a short body. The case using it expects the
    // complaint about --key, so this file gets past the --cert check.
    const std::string certificate = folder.Write(
        "cert.pem", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
    // The base arguments of the TLS cases; `with` takes them by value, so each case appends to its
    // own copy.
    const std::vector<std::string> tls = {"--config", config, "--listen", "127.0.0.1:0"};
    const auto with = [](std::vector<std::string> args, std::vector<std::string> more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--config", folder.File("folder")},
         folder.File("folder") + ": is a folder, not a configuration file"},
        {{"--config", "/dev/zero"}, "/dev/zero: larger than 16 MB: not a configuration file"},
        {{"--config", missingAliases},
         missingAliases + ": the alias file " + folder.File("nowhere.conf") +
             " named by ALIASES is missing"},
        {{"--config", brokenHash}, brokenHash + ":4: PASSWORD is a broken argon2id hash"},
        {with(tls, {"--cert", folder.File("folder"), "--key", config}),
         "--cert " + folder.File("folder") + ": is a folder, not a PEM file"},
        {with(tls, {"--cert", config, "--key", config}),
         "--cert " + config + ": not a PEM file holding a certificate"},
        {with(tls, {"--cert", certificate, "--key", config}),
         "--key " + config + ": not a PEM file holding a private key"},
        {with(tls, {"--cert", folder.File("nothing.pem"), "--key", config}),
         "--cert " + folder.File("nothing.pem") + ": cannot read: No such file or directory"},
    };
    for (const auto& c : cases) {
        const TAppServerRun run = RunAppServer(KESTROW_APPSERVER, c.args, folder.Environment());
        EXPECT_EQ(run.exitCode, 1) << ::testing::PrintToString(c.args);
        // The message only has to appear somewhere on standard error, not at its start.
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << ::testing::PrintToString(c.args);
    }
}

TEST(ServerCommandLine, WrongFormsShowTheUsage) {
    TServerFolder folder;
    const std::string config = folder.Write("orders.conf", kClass);
    // Missing --config, --config without a value, register mixed with --listen in either order, a
    // listen address without a port, a port above 65535, an IPv6 address without brackets, passwd
    // with --config, and an unknown command word; each must exit with 2.
    const std::vector<std::vector<std::string>> forms = {
        {},
        {"--listen", "127.0.0.1:0"},
        {"--config"},
        {"--config", config, "register", "--listen", "127.0.0.1:0"},
        {"--config", config, "--listen", "127.0.0.1:0", "register"},
        {"--config", config, "--listen", "127.0.0.1"},
        {"--config", config, "--listen", "127.0.0.1:70000"},
        {"--config", config, "--listen", "::1:0"},
        {"passwd", "--config", config},
        {"serve"},
    };
    for (const auto& args : forms) {
        const TAppServerRun run = RunAppServer(KESTROW_APPSERVER, args, folder.Environment());
        EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(args) << run.err;
        EXPECT_NE(run.err.find("usage: kestrow-appserver"), std::string::npos);
    }
}

// --help and --version answer on standard output wherever they stand, before anything is read.
TEST(ServerCommandLine, HelpAndVersionPrintOnStandardOutput) {
    TServerFolder folder;
    // The last form names a missing file, and success shows that --help answers before the file is
    // read.
    const std::vector<std::vector<std::string>> helps = {
        {"--help"}, {"passwd", "--help"}, {"--config", "/nonexistent.conf", "--help"}};
    for (const auto& args : helps) {
        const TAppServerRun run = RunAppServer(KESTROW_APPSERVER, args, folder.Environment());
        EXPECT_EQ(run.exitCode, 0) << ::testing::PrintToString(args) << run.err;
        EXPECT_EQ(run.err, "");
        // The help text must begin with the program name and list all four command forms.
        EXPECT_EQ(run.out.rfind("kestrow-appserver: ", 0), 0u) << run.out;
        for (const char* form : {"--config FILE [--listen HOST:PORT]", "--config FILE register",
                                 "kestrow-appserver passwd", "--help | --version"}) {
            EXPECT_NE(run.out.find(form), std::string::npos) << form;
        }
    }
    const TAppServerRun version = RunAppServer(KESTROW_APPSERVER, {"--version"}, folder.Environment());
    EXPECT_EQ(version.exitCode, 0) << version.err;
    // The whole output is compared, trailing newline included, against the version the build
    // passes in.
    EXPECT_EQ(version.out, std::string("kestrow-appserver ") + KESTROW_VERSION + "\n");
}

TEST(ServerCommandLine, PlainTcpOnlyOnLoopback) {
    TServerFolder folder;
    const std::string config = folder.Write("orders.conf", kClass + "LOGIN=none\n");
    // Wildcard addresses for IPv4 and IPv6, a non-loopback address and a host name are all refused
    // without TLS.
    for (const char* address : {"0.0.0.0:0", "192.0.2.7:0", "[::]:0", "example.org:0"}) {
        const TAppServerRun run = RunAppServer(
            KESTROW_APPSERVER, {"--config", config, "--listen", address}, folder.Environment());
        EXPECT_EQ(run.exitCode, 1) << address;
        EXPECT_NE(run.err.find("plain TCP is allowed only on a loopback address"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "");
    }
    const TAppServerRun halfTls = RunAppServer(
        KESTROW_APPSERVER, {"--config", config, "--listen", "127.0.0.1:0", "--cert", config},
        folder.Environment());
    // --cert without --key is refused even on loopback, where plain TCP is allowed.
    EXPECT_EQ(halfTls.exitCode, 1);
    EXPECT_NE(halfTls.err.find("--cert and --key go together"), std::string::npos) << halfTls.err;

    // Each loopback form, the host name localhost included, must start. Port reports the port
    // bound for ":0", and Stop returns the exit code of a clean shutdown.
    for (const char* address : {"127.0.0.1:0", "[::1]:0", "localhost:0"}) {
        TAppServerProcess server(KESTROW_APPSERVER, {"--config", config, "--listen", address},
                                 folder.Environment());
        EXPECT_GT(server.Port(), 0) << address;
        EXPECT_EQ(server.Stop(), 0);
    }
}

TEST(ServerCommandLine, TlsListenerServesWithTheCertificate) {
    TServerFolder folder;
    // The script writes the CA, the server's certificate and key, and a separate rogue certificate
    // into certs/.
    const TAppServerRun certs =
        RunAppServer("/bin/bash", {KESTROW_MAKE_TEST_CERTS, folder.File("certs")});
    ASSERT_EQ(certs.exitCode, 0) << certs.err;
    const std::string config = folder.Write("orders.conf", kClass + "LOGIN=none\n");
    TAppServerProcess server(
        KESTROW_APPSERVER,
        {"--config", config, "--listen", "127.0.0.1:0", "--cert", folder.File("certs/server.pem"),
         "--key", folder.File("certs/server.key")},
        folder.Environment());
    grpc::SslCredentialsOptions trusted;
    trusted.pem_root_certs = ReadBytes(folder.File("certs/ca.pem"));
    TBrokerStream stream("127.0.0.1:" + std::to_string(server.Port()),
                         grpc::SslCredentials(trusted));
    // Trusting the CA that signed the server's certificate, a Create call goes through over TLS.
    EXPECT_TRUE(stream.Create("Kestrow.Orders").has_created());

    // A client that trusts only the rogue certificate refuses the server.
    grpc::SslCredentialsOptions rogue;
    rogue.pem_root_certs = ReadBytes(folder.File("certs/rogue.pem"));
    // The 5 s deadline bounds the wait if the refused handshake is not reported at once.
    TBrokerStream refused("127.0.0.1:" + std::to_string(server.Port()), grpc::SslCredentials(rogue),
                          std::chrono::seconds(5));
    v1::ClientMessage create;
    create.mutable_create()->set_prog_id("Kestrow.Orders");
    // Whether the write goes out is not checked; the read is where the refused connection must
    // show.
    refused.Send(create);
    v1::ServerMessage reply;
    EXPECT_FALSE(refused.TryRead(reply));
}

TEST(ServerPasswd, HashesALineOfStandardInputAsArgon2id) {
    // The password comes as one line on standard input, and its newline ends the line.
    const TAppServerRun run = RunAppServer(KESTROW_APPSERVER, {"passwd"}, {}, "correct horse\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.out.back(), '\n');
    const std::string hash = run.out.substr(0, run.out.size() - 1);
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
    EXPECT_TRUE(appserver::VerifyPassword(hash, "correct horse"));
    // The newline is not part of the hashed password.
    EXPECT_FALSE(appserver::VerifyPassword(hash, "correct horse\n"));
    EXPECT_FALSE(appserver::VerifyPassword(hash, "wrong"));
    // The password appears on neither output stream.
    EXPECT_EQ(run.out.find("correct horse"), std::string::npos);
    EXPECT_EQ(run.err.find("correct horse"), std::string::npos);

    // Two hashes of one password differ (salted) and both verify.
    const std::string again = appserver::HashPassword("correct horse");
    EXPECT_NE(again, hash);
    EXPECT_TRUE(appserver::VerifyPassword(again, "correct horse"));
    // A stored value that is not a hash never verifies, even against the same text.
    EXPECT_FALSE(appserver::VerifyPassword("plain", "plain"));

    // Empty input and an empty line both exit with 1.
    EXPECT_EQ(RunAppServer(KESTROW_APPSERVER, {"passwd"}, {}, "").exitCode, 1);
    EXPECT_EQ(RunAppServer(KESTROW_APPSERVER, {"passwd"}, {}, "\n").exitCode, 1);
}

// Register writes one file per class under data/kestrow/classes in the folder's data home. The
// relative CA FILE of [server] is taken against the configuration's folder and applies to
// Kestrow.Orders; Kestrow.Second's own CA FILE replaces it.
TEST(ServerRegister, WritesOneFilePerClassRunningThisProgram) {
    TServerFolder folder;
    const std::string config = folder.Write(
        "orders.conf", "[server]\nCA FILE=ca.pem\n" + kClass +
                           "[class Kestrow.Second]\nCLSID=00000000-0000-4000-8000-0000000000AA\nCA "
                           "FILE=/etc/ssl/other.pem\n");
    const TAppServerRun run =
        RunAppServer(KESTROW_APPSERVER, {"--config", config, "register"}, folder.Environment());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string classes = folder.File("data") + "/kestrow/classes/";
    EXPECT_EQ(run.out, "registered " + classes + "Kestrow.Orders.conf\nregistered " + classes +
                           "Kestrow.Second.conf\n");
    // COMMAND holds the canonical path of the program and each argument in double quotes, so that
    // the class can start this same server with this configuration.
    const std::string program = std::filesystem::canonical(KESTROW_APPSERVER).string();
    EXPECT_EQ(ReadBytes(classes + "Kestrow.Orders.conf"),
              "[class]\nCLSID=5b1e0c6e-2f0a-4c7e-9d59-3f1f2b7d8a10\nPROGID=Kestrow."
              "Orders\nAPPSERVER=yes\n"
              "COMMAND=\"" +
                  program + "\" \"--config\" \"" + config + "\"\nCA FILE=" + folder.File("ca.pem") +
                  "\n");
    EXPECT_NE(ReadBytes(classes + "Kestrow.Second.conf")
                  .find("CLSID=00000000-0000-4000-8000-0000000000aa\n"),
              std::string::npos);
    EXPECT_NE(ReadBytes(classes + "Kestrow.Second.conf").find("CA FILE=/etc/ssl/other.pem\n"),
              std::string::npos);
    // Exactly the two class files, and nothing else, are in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(classes),
                            std::filesystem::directory_iterator()),
              2);
}

TEST(ServerRegister, QuotesCommandArguments) {
    // Arguments are wrapped in double quotes, and inner quotes are escaped with a backslash: say
    // "hi" becomes "say \"hi\"".
    EXPECT_EQ(appserver::QuoteCommandArgument("/opt/my server/bin"), "\"/opt/my server/bin\"");
    EXPECT_EQ(appserver::QuoteCommandArgument("say \"hi\""), "\"say \\\"hi\\\"\"");
}

}  // namespace
}  // namespace kestrow::testing
