#pragma once

// Symbolic names of the remote protocol's request codes, as shown in traces and server logs.

#include <cstdint>
#include <string>

namespace qorvan {

// The name of a request code ("REQUEST_LOGIN" for 20), empty for a code without a name (840 included).
std::string TranslateRequestConstant(uint16_t requestCode);

} // namespace qorvan
