// Output files named *.gz and *.zst, read back by the system's own zcat and zstdcat.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "generate/output_file.h"
#include "test_support.h"

namespace kestrow {
namespace {

using testing::ReadBytes;
using testing::TempDir;

// What `tool` prints for the file; "<failed>" appended when it exits with an error.
std::string Decompressed(const std::string& tool, const std::string& fileName) {
    std::string text;
    FILE* pipe = ::popen((tool + " '" + fileName + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return "<no pipe>";
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    if (::pclose(pipe) != 0) text += "<failed>";
    return text;
}

// Lines that differ from one another, so that blocks do not compress to nothing.
std::string Lines(std::size_t size) {
    std::string text;
    text.reserve(size + 64);
    for (unsigned n = 0; text.size() < size; ++n) {
        text += "INSERT INTO t VALUES (" + std::to_string(n * 2654435761u) + ", 'v" +
                std::to_string(n) + "');\r\n";
    }
    text.resize(size);
    return text;
}

struct Codec {
    const char* suffix;
    const char* tool;
};
const Codec kCodecs[] = {{".gz", "zcat"}, {".zst", "zstdcat"}};

constexpr std::int64_t kBuffer = TOutputFile::kBufferSize;

// Written in small pieces and a piece larger than two buffers, cut back to a point, then followed
// by a tail: the file decompresses to the bytes before the point and the tail, whichever block
// the point falls in. A file left without Close (a failure on the way) decompresses as well.
TEST(CompressedOutput, CutsAtAnyPointAndDecompressesToTheBytesKept) {
    const std::string content = Lines(static_cast<std::size_t>(kBuffer * 4 + 12345));
    struct Cut {
        const char* what;
        std::int64_t position;  // -1: no cut
        bool close;
    };
    const std::vector<Cut> cuts = {
        {"no cut", -1, true},
        {"in the buffer", kBuffer * 4 + 100, true},
        {"inside an earlier block", kBuffer + kBuffer / 2 + 3, true},
        {"at a block start", kBuffer * 2, true},
        {"inside the first block", 17, true},
        {"to nothing", 0, true},
        {"left open", kBuffer * 3 - 5, false},
    };
    const std::string tail = "-- tail\r\n";
    for (const Codec& codec : kCodecs) {
        for (const Cut& cut : cuts) {
            SCOPED_TRACE(std::string(codec.suffix) + ", " + cut.what);
            TempDir dir;
            const std::string name = dir.File(std::string("out.sql") + codec.suffix);
            {
                TOutputFile file(name);
                std::size_t at = 0;
                const std::size_t huge = static_cast<std::size_t>(kBuffer * 2 + 1);
                while (at < content.size()) {
                    // Small pieces, then one huge write, then small pieces again.
                    const std::size_t size =
                        at == 300000 ? huge : std::min<std::size_t>(100000, content.size() - at);
                    const std::size_t part = std::min(size, content.size() - at);
                    file.Write(std::string_view(content).substr(at, part));
                    at += part;
                }
                EXPECT_EQ(file.Position(), static_cast<std::int64_t>(content.size()));
                if (cut.position >= 0) file.Truncate(cut.position);
                EXPECT_EQ(file.Position(), cut.position >= 0
                                               ? cut.position
                                               : static_cast<std::int64_t>(content.size()));
                file.Write(tail);
                if (cut.close) file.Close();
            }
            const std::size_t kept =
                cut.position >= 0 ? static_cast<std::size_t>(cut.position) : content.size();
            const std::string expected = content.substr(0, kept) + tail;
            const std::string got = Decompressed(codec.tool, name);
            EXPECT_EQ(got.size(), expected.size());
            EXPECT_TRUE(got == expected);
            if (expected.size() > 1000) EXPECT_LT(ReadBytes(name).size(), expected.size() / 2);
        }
    }
}

// Two cuts in a row, the second before the first, and writing on between them.
TEST(CompressedOutput, RepeatedCutsKeepTheRightBytes) {
    const std::string content = Lines(static_cast<std::size_t>(kBuffer * 3));
    for (const Codec& codec : kCodecs) {
        SCOPED_TRACE(codec.suffix);
        TempDir dir;
        const std::string name = dir.File(std::string("x") + codec.suffix);
        TOutputFile file(name);
        file.Write(content);
        file.Truncate(kBuffer * 2 + 10);
        file.Write(std::string_view(content).substr(kBuffer * 2 + 10, kBuffer));
        file.Truncate(kBuffer / 2);
        file.Write("end");
        file.Close();
        EXPECT_TRUE(Decompressed(codec.tool, name) ==
                    content.substr(0, static_cast<std::size_t>(kBuffer / 2)) + "end");
    }
}

// Only the two endings ask for compression.
TEST(CompressedOutput, OtherNamesAreWrittenPlain) {
    for (const char* ending : {".sql", ".gzip", ".zstd", ".GZ", ".tgz.sql"}) {
        SCOPED_TRACE(ending);
        TempDir dir;
        const std::string name = dir.File(std::string("out") + ending);
        TOutputFile file(name);
        file.Write("SELECT 1;");
        file.Close();
        EXPECT_EQ(ReadBytes(name), "SELECT 1;");
    }
}

}  // namespace
}  // namespace kestrow
