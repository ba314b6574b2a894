// gzip blocks through zlib.
#include <zlib.h>

#include <cerrno>

#include "output_codec.h"
#include "output_codec_kinds.h"
#include "output_file.h"

namespace kestrow {

namespace {

// Window bits that ask zlib for a gzip header and trailer.
constexpr int kGzipWindowBits = 15 + 16;

// Keeps one deflate stream for the codec's life and resets it for each block, so each Compress
// call emits a whole gzip member with its own header and trailer; reading back uses a fresh
// inflate stream each time.
class TGzipCodec final : public TOutputCodec {
  public:
    TGzipCodec() {
        if (deflateInit2(&deflate_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
            throw InOutError(kCodecFailure, "", ENOMEM);
        }
    }
    ~TGzipCodec() override { deflateEnd(&deflate_); }
    TGzipCodec(const TGzipCodec&) = delete;
    TGzipCodec& operator=(const TGzipCodec&) = delete;

    std::string_view Compress(std::string_view block) override {
        deflateReset(&deflate_);
        // The output is sized by deflateBound so that one Z_FINISH call can finish the member; any
        // result other than Z_STREAM_END is reported as an I/O error.
        out_.resize(deflateBound(&deflate_, static_cast<uLong>(block.size())));
        deflate_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
        deflate_.avail_in = static_cast<uInt>(block.size());
        deflate_.next_out = reinterpret_cast<Bytef*>(out_.data());
        deflate_.avail_out = static_cast<uInt>(out_.size());
        if (deflate(&deflate_, Z_FINISH) != Z_STREAM_END) {
            throw InOutError(kCodecFailure, "", EIO);
        }
        // The view points into out_, which the next Compress resizes and overwrites.
        return std::string_view(out_.data(), out_.size() - deflate_.avail_out);
    }

    std::string Expand(std::string_view frame, std::size_t size) override {
        std::string bytes(size, '\0');
        z_stream inflate_{};
        if (inflateInit2(&inflate_, kGzipWindowBits) != Z_OK) {
            throw InOutError(kCodecFailure, "", ENOMEM);
        }
        inflate_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(frame.data()));
        inflate_.avail_in = static_cast<uInt>(frame.size());
        inflate_.next_out = reinterpret_cast<Bytef*>(bytes.data());
        inflate_.avail_out = static_cast<uInt>(bytes.size());
        const int result = inflate(&inflate_, Z_FINISH);
        // A member counts as whole only when the stream ended and filled exactly `size` bytes; a
        // shorter member, or one that needs more room, throws after the stream is released.
        const bool whole = result == Z_STREAM_END && inflate_.avail_out == 0;
        inflateEnd(&inflate_);
        if (!whole) throw InOutError(kCodecFailure, "", EIO);
        return bytes;
    }

  private:
    z_stream deflate_{};
    std::string out_;
};

}  // namespace

std::unique_ptr<TOutputCodec> GzipCodec() { return std::make_unique<TGzipCodec>(); }

}  // namespace kestrow
