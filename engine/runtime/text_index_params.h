#pragma once

// The default parameters of a full-text index: its stop words and the characters that separate and
// make up words.

#include "engine/runtime/char_set.h"

#include <string>
#include <vector>

namespace qorvan {

// "A", "AN", "AND", ... "WILL": the 22 default stop words, in their order.
const std::vector<std::string>& GetDefaultTextIndexStopWords();
// Codes 1 to 32 and * + , - . / : ; < = > \ `.
TCharSet GetDefaultTextIndexSpaceChars();
// A-Z, a-z, _, 0-9 and the codes 128 to 254.
TCharSet GetDefaultTextIndexIncludeChars();
// Appends the default stop words to `stopWords` and returns both default sets.
void GetDefaultTextIndexParams(std::vector<std::string>& stopWords, TCharSet& textSpaceChars,
                               TCharSet& textIncludeChars);

} // namespace qorvan
