// An append-only file of rows in the temporary folder, removed as soon as it is open.
#pragma once

namespace kestrow {}  // namespace kestrow
