/*
 * Chooses a block codec by the file name's ending; any other name gets none and stays plain.
 */
#include "output_codec.h"

#include "output_codec_kinds.h"

namespace kestrow {

std::unique_ptr<TOutputCodec> OutputCodecFor(std::string_view fileName) {
    if (fileName.ends_with(".gz")) return GzipCodec();
    if (fileName.ends_with(".zst")) return ZstdCodec();
    return nullptr;
}

}  // namespace kestrow
