// The class registry over registration files: which classes list as application servers, how a
// ProgID is found, how an activation command splits.
#include "sources/remote/class_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "generate/test_support.h"
#include "sources/remote/command_line.h"
#include "sources/remote/remote_errors.h"

namespace kestrow {
namespace {

using testing::TempDir;
using testing::WriteBytes;

using TFiles = std::vector<std::pair<std::string, std::string>>;

// A registration file's text: one [class] section with its CLSID, then the given key lines, each
// ending in a newline.
std::string Registration(const std::string& clsid, const std::string& keys) {
    return "[class]\nCLSID=" + clsid + "\n" + keys;
}

class ClassRegistryTest : public ::testing::Test {
  protected:
    // Both folders are made empty so Registry can read them before a test writes anything.
    ClassRegistryTest() {
        std::filesystem::create_directories(UserFolder());
        std::filesystem::create_directories(SystemFolder());
    }
    std::filesystem::path UserFolder() const { return dir_.Path() / "user"; }
    std::filesystem::path SystemFolder() const { return dir_.Path() / "system"; }
    // The user folder goes first; the listing order and which of two same-named registrations
    // FindProgId returns both follow it.
    TClassRegistry Registry() const { return TClassRegistry({UserFolder(), SystemFolder()}); }

    void Write(const std::filesystem::path& folder, const TFiles& files) const {
        for (const auto& [name, text] : files) WriteBytes((folder / name).string(), text);
    }

    TempDir dir_;
};

struct TMarkerCase {
    const char* name;
    TFiles files;
    std::vector<std::string> expected;
};

TEST_F(ClassRegistryTest, ListsMarkedClassesWithAProgId) {
    // Only APPSERVER=yes lists a class, and only with a PROGID key, even an empty one. Duplicates
    // stay, entries follow the file names rather than the ProgIDs, a file without CLSID or not
    // ending in .conf is skipped, and keys match in any case with blanks trimmed and lines
    // starting with ; or # ignored.
    const TMarkerCase cases[] = {
        {"marker and ProgID",
         {{"a.conf", Registration("c1", "PROGID=Kestrow.Orders\nAPPSERVER=yes\n")}},
         {"Kestrow.Orders"}},
        {"marker without ProgID", {{"a.conf", Registration("c1", "APPSERVER=yes\n")}}, {}},
        {"ProgID without marker", {{"a.conf", Registration("c1", "PROGID=Kestrow.Orders\n")}}, {}},
        {"marker of another value",
         {{"a.conf", Registration("c1", "PROGID=Kestrow.Orders\nAPPSERVER=no\n")}},
         {}},
        {"empty ProgID appends an empty entry",
         {{"a.conf", Registration("c1", "PROGID=\nAPPSERVER=yes\n")}},
         {""}},
        {"same ProgID twice gives two entries",
         {{"a.conf", Registration("c1", "PROGID=Kestrow.Orders\nAPPSERVER=yes\n")},
          {"b.conf", Registration("c2", "PROGID=Kestrow.Orders\nAPPSERVER=yes\n")}},
         {"Kestrow.Orders", "Kestrow.Orders"}},
        {"files in name order, not sorted by ProgID",
         {{"b.conf", Registration("c2", "PROGID=A.First\nAPPSERVER=yes\n")},
          {"a.conf", Registration("c1", "PROGID=Z.Last\nAPPSERVER=yes\n")}},
         {"Z.Last", "A.First"}},
        {"a file naming no class and other files are not classes",
         {{"a.conf", "[class]\nPROGID=No.Clsid\nAPPSERVER=yes\n"},
          {"b.txt", Registration("c2", "PROGID=Not.Conf\nAPPSERVER=yes\n")},
          {"c.conf", Registration("c3", "PROGID=Kestrow.Orders\nAPPSERVER=yes\n")}},
         {"Kestrow.Orders"}},
        {"blanks, comments and key case",
         {{"a.conf", "; comment\n[class]\n  clsid = c1 \n# x\nProgId =  Kestrow.Orders  \n"
                     "APPSERVER = yes\n"}},
         {"Kestrow.Orders"}},
    };
    for (const TMarkerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder so no case sees another's files.
        TempDir dir;
        for (const auto& [name, text] : c.files) WriteBytes(dir.File(name), text);
        std::vector<std::string> target;
        TClassRegistry({dir.Path()}).ListRegisteredServers(target);
        EXPECT_EQ(target, c.expected);
    }
}

TEST_F(ClassRegistryTest, ListingAppendsUserFolderFirstAndKeepsWhatTheTargetHeld) {
    // The user file z.conf lists before the system file a.conf, and the entry already in the
    // target stays first, so listing appends.
    Write(SystemFolder(), {{"a.conf", Registration("c1", "PROGID=System.One\nAPPSERVER=yes\n")}});
    Write(UserFolder(), {{"z.conf", Registration("c2", "PROGID=User.One\nAPPSERVER=yes\n")}});
    std::vector<std::string> target{"typed before"};
    Registry().ListRegisteredServers(target);
    EXPECT_EQ(target, (std::vector<std::string>{"typed before", "User.One", "System.One"}));
}

TEST_F(ClassRegistryTest, MissingFoldersListNothing) {
    std::vector<std::string> target;
    // Neither folder exists; the listing adds nothing and throws nothing.
    TClassRegistry({dir_.Path() / "none", dir_.Path() / "nor-this"}).ListRegisteredServers(target);
    EXPECT_TRUE(target.empty());
}

TEST_F(ClassRegistryTest, ProgIdThatIsNotTextStopsTheListingKeepingWhatCameBefore) {
    // A PROGID written as dword: or hex: data is not text. The listing throws at b.conf, so
    // First.One from a.conf stays in the target and c.conf adds nothing.
    for (const char* value : {"dword:00000001", "hex:4b,65"}) {
        SCOPED_TRACE(value);
        TempDir dir;
        WriteBytes(dir.File("a.conf"), Registration("c1", "PROGID=First.One\nAPPSERVER=yes\n"));
        WriteBytes(dir.File("b.conf"),
                   Registration("c2", std::string("PROGID=") + value + "\nAPPSERVER=yes\n"));
        WriteBytes(dir.File("c.conf"), Registration("c3", "PROGID=Never.Reached\nAPPSERVER=yes\n"));
        std::vector<std::string> target;
        try {
            TClassRegistry({dir.Path()}).ListRegisteredServers(target);
            FAIL() << "no error";
        } catch (const ERemoteError& e) {
            EXPECT_EQ(e.Message(), "Invalid data type for ''");
        }
        EXPECT_EQ(target, (std::vector<std::string>{"First.One"}));
    }
}

TEST_F(ClassRegistryTest, UnmarkedClassWithProgIdThatIsNotTextIsNoError) {
    // Without the marker the class is passed over before its ProgID's type matters.
    Write(UserFolder(), {{"a.conf", Registration("c1", "PROGID=dword:00000001\n")}});
    std::vector<std::string> target;
    Registry().ListRegisteredServers(target);
    EXPECT_TRUE(target.empty());
}

TEST_F(ClassRegistryTest, FindsAProgIdIgnoringCaseWithItsRegistration) {
    Write(UserFolder(),
          {{"Kestrow.Orders.conf",
            Registration("5B1E0C6E-2F0A-4C7E-9D59-3F1F2B7D8A10",
                         "PROGID=Kestrow.Orders\nCOMMAND=\"/usr/bin/kestrow-appserver\" --config "
                         "\"/home/me/my orders.conf\"\nCA FILE=/home/me/ca.pem\n")}});
    Write(SystemFolder(),
          {{"Kestrow.Orders.conf", Registration("other", "PROGID=Kestrow.Orders\n")}});
    // The lookup ignores case and takes the user folder's file over the system one with the same
    // ProgID; COMMAND splits as a command line, and CA FILE, with its blank, is read as the CA
    // file.
    const TClassRegistration found = Registry().FindProgId("kestrow.orders");
    EXPECT_EQ(found.classId, "5B1E0C6E-2F0A-4C7E-9D59-3F1F2B7D8A10");
    EXPECT_EQ(found.progId, "Kestrow.Orders");
    EXPECT_FALSE(found.appServer);  // a lookup does not need the marker
    EXPECT_EQ(found.command, (std::vector<std::string>{"/usr/bin/kestrow-appserver", "--config",
                                                       "/home/me/my orders.conf"}));
    EXPECT_EQ(found.caFile, "/home/me/ca.pem");
    // FindClassId ignores case too and returns something that tests false when no class matches.
    ASSERT_TRUE(Registry().FindClassId("5b1e0c6e-2f0a-4c7e-9d59-3f1f2b7d8a10"));
    EXPECT_FALSE(Registry().FindClassId("nothing"));
}

TEST_F(ClassRegistryTest, UnregisteredProgIdIsAnInvalidClassString) {
    Write(UserFolder(), {{"a.conf", Registration("c1", "PROGID=hex:4b,65\n")}});
    // An unknown ProgID, an empty one and one whose registered value is not text all throw
    // ETransportError, not the ERemoteError the listing throws.
    for (const char* progId : {"Kestrow.Missing", "", "hex:4b,65"}) {
        SCOPED_TRACE(progId);
        try {
            Registry().FindProgId(progId);
            FAIL() << "found";
        } catch (const ETransportError& e) {
            EXPECT_EQ(e.Message(), "Invalid class string");
        }
    }
}

TEST(CommandLineTest, SplitsOnBlanksWithQuotesGroupingOneArgument) {
    // Blanks split, quotes group and join with adjoining text as in a"b c"d, a backslash before a
    // quote inside quotes keeps the quote while other backslashes stay, shell characters stay as
    // typed, an unclosed quote runs to the end and an empty line gives no arguments.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"/usr/bin/server --config /etc/a.conf", {"/usr/bin/server", "--config", "/etc/a.conf"}},
        {"  spaced   out  ", {"spaced", "out"}},
        {"\"/opt/my server/bin\" \"a b\"", {"/opt/my server/bin", "a b"}},
        {"\"say \\\"hi\\\"\" x", {"say \"hi\"", "x"}},
        {"\"\" empty", {"", "empty"}},
        {"a\"b c\"d", {"ab cd"}},
        {"$HOME `x` | y; z>f", {"$HOME", "`x`", "|", "y;", "z>f"}},
        {"back\\slash \"open to the end", {"back\\slash", "open to the end"}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SplitCommandLine(text), expected);
    }
}

}  // namespace
}  // namespace kestrow
