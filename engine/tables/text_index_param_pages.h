#pragma once

// The full-text parameters of a table kept in its index file: a chain of data pages (page type 4,
// linked by RightNumber) whose first page is the data root of position 31. Their data areas form one
// stream: the number of stop words (4), per word its length (4) and bytes, then 32 (4) and the 32-byte
// set of space characters, then 32 (4) and the 32-byte set of include characters. No length word or
// item is split over two pages: one that does not fit continues at offset 0 of the next page.
//
// Read raises 8965 (with the table's name) for a page of another type, a negative count, an item
// longer than a page's data area or a chain that runs past the file. Both take and give back pages
// through the index file; one thread at a time.

#include "engine/index/index_file.h"
#include "engine/runtime/char_set.h"

#include <string>
#include <vector>

namespace qorvan {

struct TTextIndexParams {
  std::vector<std::string> StopWords;
  TCharSet SpaceChars;
  TCharSet IncludeChars;
};

// The engine's defaults, with the caller's list in place of the stop words when one is given and the
// caller's sets in place of the default sets when they are not empty.
TTextIndexParams ResolveTextIndexParams(const std::vector<std::string>* stopWords, const TCharSet& spaceChars,
                                        const TCharSet& includeChars);

// The parameters the file holds, or the engine's defaults when it has no parameter page.
TTextIndexParams ReadTextIndexParams(TIndexFile& file);

// Writes the parameters into the chain, taking pages from the free chain or the end of the file when
// the chain is missing or too short (the chain never shrinks). Each item is cut to a page's data area.
void WriteTextIndexParams(TIndexFile& file, const TTextIndexParams& params);

} // namespace qorvan
