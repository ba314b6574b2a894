/*
 * Checks TOutputFile and its error mapping: construction creates or empties the file, Write passes
 * bytes unchanged and WriteLine adds CR LF, and data larger than the buffer reaches the file whole
 * and in order by Close. Each failure raises an EInOutError holding a code, a message, the file
 * name and the errno. Creation fails through bad names, a read-only folder and a closed standard
 * output; writing fails through /dev/full.
 */
#include "generate/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "test_support.h"

namespace kestrow {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// The old text is cut away, the inner LF is kept as is, and NUL and 0xFF survive, giving 7 bytes:
// a, LF, b, CR, LF, NUL, 0xFF.
TEST(OutputFile, WritesBytesExactlyAndEmptiesAnExistingFile) {
    TempDir dir;
    const std::string name = dir.File("out.sql");
    WriteBytes(name, "old content that must go away");
    TOutputFile file(name);
    file.WriteLine("a\nb");
    file.Write(std::string("\0\xff", 2));
    file.Close();
    EXPECT_EQ(ReadBytes(name), std::string("a\nb\r\n\0\xff", 7));
}

TEST(OutputFile, WritesLargerThanTheBufferArriveWholeAndInOrder) {
    TempDir dir;
    const std::string name = dir.File("big.sql");
    std::string expected;
    {
        TOutputFile file(name);
        // Three of these chunks exceed one buffer and the huge piece spans more than two, so
        // flushes fall inside pieces.
        const std::string chunk(TOutputFile::kBufferSize / 3 + 7, 'x');
        const std::string huge(TOutputFile::kBufferSize * 2 + 1, 'y');
        for (const std::string* piece : {&chunk, &huge, &chunk, &chunk, &chunk}) {
            file.Write(*piece);
            expected += *piece;
        }
        file.Close();
    }
    EXPECT_EQ(ReadBytes(name), expected);
}

TEST(OutputFile, RelativeNameIsTakenFromTheCurrentFolder) {
    TempDir dir;
    // The working folder is process-wide, so it is restored before the check.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    {
        TOutputFile file("relative.sql");
        file.Write("x");
        file.Close();
    }
    std::filesystem::current_path(previous);
    EXPECT_EQ(ReadBytes(dir.File("relative.sql")), "x");
}

struct CreateFailure {
    std::string what;
    std::function<std::string(const TempDir&)> name;
    int code;
    std::string message;
    int systemError;  // the errno the error carries beside its code
};

TEST(OutputFile, CreationFailuresMapToTheirCodes) {
    const bool root = geteuid() == 0;
    // A name that cannot exist as a path gives code 3, Invalid filename. An errno with no named
    // code, such as EISDIR, becomes the code itself, with I/O error and its number as the message.
    const std::vector<CreateFailure> cases = {
        {"missing folder", [](const TempDir& d) { return d.File("no/such/folder/x.sql"); }, 3,
         "Invalid filename", ENOENT},
        {"file used as folder",
         [](const TempDir& d) {
             WriteBytes(d.File("plain"), "");
             return d.File("plain/x.sql");
         },
         3, "Invalid filename", ENOTDIR},
        {"name too long", [](const TempDir& d) { return d.File(std::string(300, 'n')); }, 3,
         "Invalid filename", ENAMETOOLONG},
        {"a folder", [](const TempDir& d) { return d.Path().string(); }, EISDIR,
         "I/O error " + std::to_string(EISDIR), EISDIR},
        // The system would create "out.sql" and drop the rest of the name.
        {"a NUL byte in the name",
         [](const TempDir& d) { return d.File("out.sql") + std::string("\0.x", 3); }, 3,
         "Invalid filename", EINVAL},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string name = c.name(dir);
        try {
            TOutputFile file(name);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EInOutError& error) {
            EXPECT_EQ(error.ErrorCode(), c.code) << c.what;
            EXPECT_EQ(error.Message(), c.message) << c.what;
            EXPECT_EQ(error.FileName(), name) << c.what;
            EXPECT_EQ(error.SystemError(), c.systemError) << c.what;
        }
        // This is checked for each case; it is the NUL name that would leave out.sql.
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.sql"))) << c.what;
    }
    // Root ignores folder permissions, so this runs only for other users; 0500 lets the owner list
    // and enter the folder but not create in it.
    if (!root) {
        TempDir dir;
        chmod(dir.Path().c_str(), 0500);
        try {
            TOutputFile file(dir.File("x.sql"));
            ADD_FAILURE() << "read-only folder: no error";
        } catch (const EInOutError& error) {
            EXPECT_EQ(error.ErrorCode(), 5);
            EXPECT_EQ(error.Message(), "File access denied");
        }
    }
}

// Only codes 2, 4 and 5 have names. ENOENT gives 2 when the name's folder exists and 3 when it
// does not.
TEST(OutputFile, CodesAndMessages) {
    EXPECT_EQ(InOutError(2).Message(), "File not found");
    EXPECT_EQ(InOutError(4).Message(), "Too many open files");
    EXPECT_EQ(InOutError(5).Message(), "File access denied");
    EXPECT_EQ(InOutError(28).Message(), "I/O error 28");
    EXPECT_EQ(InOutErrorCode(EMFILE, "x"), 4);
    EXPECT_EQ(InOutErrorCode(ENFILE, "x"), 4);
    EXPECT_EQ(InOutErrorCode(EACCES, "x"), 5);
    EXPECT_EQ(InOutErrorCode(EPERM, "x"), 5);
    EXPECT_EQ(InOutErrorCode(EROFS, "x"), 5);
    EXPECT_EQ(InOutErrorCode(ENOENT, "/tmp/x"), 2);  // the folder exists
    EXPECT_EQ(InOutErrorCode(ENOENT, "/no/such/x"), 3);
    EXPECT_EQ(InOutErrorCode(ENOSPC, "x"), 28);
}

TEST(OutputFile, FullDiskFailsTheWriteWithItsCode) {
    // /dev/full opens, but each write fails with ENOSPC; one byte past the buffer makes Write, or
    // at latest Close, throw.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    TOutputFile file("/dev/full");
    try {
        file.Write(std::string(TOutputFile::kBufferSize + 1, 'x'));
        file.Close();
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.ErrorCode(), 28);
        EXPECT_EQ(error.Message(), "I/O error 28");
        EXPECT_EQ(error.FileName(), "/dev/full");
        EXPECT_EQ(error.SystemError(), ENOSPC);
    }
}

TEST(OutputFile, EmptyNameWithoutStandardOutputFailsBeforeWriting) {
    // An empty name means standard output; with descriptor 1 closed the constructor must throw,
    // and code stays 0 if it does not. Descriptor 1 is restored before the check so the framework
    // can print.
    const int saved = dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    close(STDOUT_FILENO);
    int code = 0;
    try {
        TOutputFile file("");
    } catch (const EInOutError& error) {
        code = error.ErrorCode();
    }
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_EQ(code, kFileNotOpenForOutput);
}

}  // namespace
}  // namespace kestrow
