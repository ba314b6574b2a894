/*
 * Finds row ids that split a table's b-tree by reading the database file directly, not through the
 * engine. BTreeDividers walks the tree breadth-first from the root page. TReadFile reads each page
 * of a level, and ReadInterior decodes its cells with Big16, Big32 and ReadVarint, putting each
 * cell's row id into the result and its child page into the next level. The walk ends at a leaf or
 * unexpected page, once enough row ids are found, or before the page cap would be passed.
 * EvenlySpaced then picks split points from the sorted result.
 */
#include "sqlite_btree_split.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace kestrow {

namespace {

constexpr unsigned char kInteriorTablePage = 0x05;
constexpr unsigned char kLeafTablePage = 0x0D;
// Enough interior pages to divide any table finely, few enough to read at once.
constexpr std::size_t kMostPages = 4096;

// An open file closed on leaving.
class TReadFile {
  public:
    explicit TReadFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~TReadFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    TReadFile(const TReadFile&) = delete;
    TReadFile& operator=(const TReadFile&) = delete;
    // Page `number` counts from 1 and starts at (number - 1) * page size, so page 3 of 4096-byte
    // pages starts at byte 8192; numbers below 2 and short reads count as failure.
    bool Read(std::vector<unsigned char>& page, std::int64_t number) const {
        const auto size = static_cast<std::int64_t>(page.size());
        return fd_ >= 0 && number >= 2 &&
               ::pread(fd_, page.data(), page.size(), (number - 1) * size) == size;
    }

  private:
    int fd_;
};

std::uint32_t Big16(const unsigned char* at) {
    return static_cast<std::uint32_t>(at[0] << 8 | at[1]);
}
std::uint32_t Big32(const unsigned char* at) {
    return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
           static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

// SQLite's variable-length integer at `at`; false when it runs past `end`.
bool ReadVarint(const unsigned char* at, const unsigned char* end, std::int64_t& value) {
    // Each of the first eight bytes gives its low seven bits and the value goes on while its high
    // bit is set; a ninth byte gives all eight bits, so bytes 0x81 0x00 make (1 << 7) | 0 = 128.
    std::uint64_t result = 0;
    for (int i = 0; i < 9; ++i, ++at) {
        if (at >= end) return false;
        if (i == 8) {
            result = result << 8 | *at;
            break;
        }
        result = result << 7 | (*at & 0x7F);
        if ((*at & 0x80) == 0) break;
    }
    value = static_cast<std::int64_t>(result);
    return true;
}

// The row ids and child pages of an interior table page; false for any other page.
bool ReadInterior(const std::vector<unsigned char>& page, std::vector<std::int64_t>& keys,
                  std::vector<std::int64_t>& children) {
    // An interior table page has a 12-byte header: the cell count at bytes 3-4 and the right-most
    // child at bytes 8-11, followed by two-byte cell offsets.
    if (page.size() < 12 || page[0] != kInteriorTablePage) return false;
    const unsigned char* const end = page.data() + page.size();
    const std::uint32_t cells = Big16(&page[3]);
    if (12 + 2 * static_cast<std::size_t>(cells) > page.size()) return false;
    for (std::uint32_t i = 0; i < cells; ++i) {
        const std::uint32_t offset = Big16(&page[12 + 2 * i]);
        // Each cell needs its four-byte child page and at least one varint byte; a bad offset
        // fails the page, but keys already pushed stay in `keys`.
        if (offset + 5 > page.size()) return false;
        std::int64_t key = 0;
        if (!ReadVarint(page.data() + offset + 4, end, key)) return false;
        children.push_back(Big32(page.data() + offset));
        keys.push_back(key);
    }
    // The right-most child lies past every cell's key, so it goes last and `children` stays in key
    // order.
    children.push_back(Big32(&page[8]));
    return true;
}

}  // namespace

std::vector<std::int64_t> BTreeDividers(const std::string& path, std::int64_t pageSize,
                                        std::int64_t rootPage, std::size_t wanted) {
    std::vector<std::int64_t> dividers;
    if (pageSize < 512 || pageSize > 65536) return dividers;
    const TReadFile file(path);
    std::vector<unsigned char> page(static_cast<std::size_t>(pageSize));
    std::vector<std::int64_t> level{rootPage};
    std::size_t pagesRead = 0;
    // A level is read only if it fits under kMostPages, so with 4000 pages read a next level of
    // 200 pages ends the walk.
    while (!level.empty() && dividers.size() < wanted && pagesRead + level.size() <= kMostPages) {
        std::vector<std::int64_t> below;
        for (const std::int64_t number : level) {
            ++pagesRead;
            // One unreadable page drops every divider found so far.
            if (!file.Read(page, number)) return {};
            if (page[0] == kLeafTablePage) {
                // A leaf or an unexpected page type empties the next level, so this level is the
                // last one read.
                below.clear();
                break;
            }
            if (!ReadInterior(page, dividers, below)) {
                below.clear();
                break;
            }
        }
        level = std::move(below);
    }
    // Levels append in tree order, not value order, so the list is sorted and repeats are dropped.
    std::sort(dividers.begin(), dividers.end());
    dividers.erase(std::unique(dividers.begin(), dividers.end()), dividers.end());
    return dividers;
}

std::vector<std::int64_t> EvenlySpaced(const std::vector<std::int64_t>& dividers, int parts) {
    std::vector<std::int64_t> points;
    // Between consecutive dividers (and before the first and after the last) lies one subtree.
    const std::size_t subtrees = dividers.size() + 1;
    for (int i = 1; i < parts; ++i) {
        // With dividers 10, 20, 30 there are four subtrees; for three parts, i = 1 gives at = 4 /
        // 3 = 1 (row 10) and i = 2 gives at = 8 / 3 = 2 (row 20).
        const std::size_t at = subtrees * static_cast<std::size_t>(i) / static_cast<std::size_t>(parts);
        if (at == 0 || at > dividers.size()) continue;
        const std::int64_t point = dividers[at - 1];
        // With more parts than subtrees the same divider comes up twice: dividers {10} and four
        // parts give at = 0, 1, 1, so 10 is kept once.
        if (points.empty() || points.back() < point) points.push_back(point);
    }
    return points;
}

}  // namespace kestrow
