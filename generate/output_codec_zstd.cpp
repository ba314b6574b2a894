// Zstandard frames through libzstd.
#include <zstd.h>

#include <cerrno>

#include "output_codec.h"
#include "output_codec_kinds.h"
#include "output_file.h"

namespace kestrow {

namespace {

// Holds one compression and one decompression context for its life; each Compress is a single-shot
// call that writes a complete frame at kLevel.
class TZstdCodec final : public TOutputCodec {
  public:
    TZstdCodec() : compress_(ZSTD_createCCtx()), decompress_(ZSTD_createDCtx()) {
        if (compress_ == nullptr || decompress_ == nullptr) {
            // Either creation may have failed, and libzstd accepts a null context when freeing, so
            // both are released before throwing.
            ZSTD_freeCCtx(compress_);
            ZSTD_freeDCtx(decompress_);
            throw InOutError(kCodecFailure, "", ENOMEM);
        }
    }
    ~TZstdCodec() override {
        ZSTD_freeCCtx(compress_);
        ZSTD_freeDCtx(decompress_);
    }
    TZstdCodec(const TZstdCodec&) = delete;
    TZstdCodec& operator=(const TZstdCodec&) = delete;

    std::string_view Compress(std::string_view block) override {
        // ZSTD_compressBound is the worst-case frame size for this input; the returned view stays
        // valid only until the next call resizes out_.
        out_.resize(ZSTD_compressBound(block.size()));
        const std::size_t size = ZSTD_compressCCtx(compress_, out_.data(), out_.size(),
                                                   block.data(), block.size(), kLevel);
        if (ZSTD_isError(size)) throw InOutError(kCodecFailure, "", EIO);
        return std::string_view(out_.data(), size);
    }

    std::string Expand(std::string_view frame, std::size_t size) override {
        std::string bytes(size, '\0');
        const std::size_t got =
            ZSTD_decompressDCtx(decompress_, bytes.data(), size, frame.data(), frame.size());
        // A frame that decodes to fewer bytes than expected fails just as a corrupt one does.
        if (ZSTD_isError(got) || got != size) throw InOutError(kCodecFailure, "", EIO);
        return bytes;
    }

  private:
    // The fastest of the regular levels: it keeps up with the generation, and on scripts it
    // compresses about as well as the library's default level 3.
    static constexpr int kLevel = 1;

    ZSTD_CCtx* compress_;
    ZSTD_DCtx* decompress_;
    std::string out_;
};

}  // namespace

std::unique_ptr<TOutputCodec> ZstdCodec() { return std::make_unique<TZstdCodec>(); }

}  // namespace kestrow
