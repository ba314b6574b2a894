// Late-bound values to and from their protocol form.
#pragma once

#include "kestrow_remote.pb.h"
#include "sources/remote/variant.h"

namespace kestrow {

void VariantToProto(const TVariant& value, remote::v1::Variant& target);
TVariant VariantFromProto(const remote::v1::Variant& value);

}  // namespace kestrow
