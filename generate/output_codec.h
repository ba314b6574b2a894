// Compression of an output file, chosen by the file's name: a name ending in ".gz" is written as
// gzip, one ending in ".zst" as Zstandard. The output is compressed a block at a time, each block
// a complete gzip member or Zstandard frame, so that the file decompresses whole at every block's
// end and a block can be read back to cut the output inside it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kestrow {

class TOutputCodec {
  public:
    virtual ~TOutputCodec() = default;
    // `block` as one complete member or frame, valid until the next call.
    virtual std::string_view Compress(std::string_view block) = 0;
    // The bytes of one member or frame that Compress gave, which decompress to `size` bytes.
    // Throws EInOutError when `frame` is not that.
    virtual std::string Expand(std::string_view frame, std::size_t size) = 0;
};

// The codec for a file of that name; null for a name that asks for no compression.
std::unique_ptr<TOutputCodec> OutputCodecFor(std::string_view fileName);

}  // namespace kestrow
