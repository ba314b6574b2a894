// The codecs that OutputCodecFor chooses among.
#pragma once

#include <memory>

#include "output_codec.h"

namespace kestrow {

// The I/O error code of a codec that cannot compress or read back a block.
inline constexpr int kCodecFailure = 1001;

std::unique_ptr<TOutputCodec> GzipCodec();
std::unique_ptr<TOutputCodec> ZstdCodec();

}  // namespace kestrow
