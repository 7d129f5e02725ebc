#pragma once

// The definition groups that table requests carry, shared by the client's remote cursor and the
// server's handlers so both ends read and write one layout:
//   fields:     count (Word) | count x field definition (one value of 768 bytes each)
//   indexes:    count (Byte) | slots 0 to count (768 bytes each) | slot 31, the full-text index (768)
//   one index:  definition (768)
//   text-index parameters: stop-word count (Int32, -1 when no list is given) | each word (text) |
//               space characters (text) | include characters (text)
// Definitions travel in their full in-memory form (hidden and computed flags included), so the
// receiver checks exactly what the sender's caller gave. Nothing read trusts the peer: more than 1,024
// fields or an index count above 30 is 11308 before anything is allocated, a definition that is not
// exactly 768 bytes or a count the request cannot hold is 15002.

#include "engine/tables/table_creation.h"
#include "engine/tables/table_definition.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qorvan {

class TFrameBuilder;
class TFrameReader;

namespace remote_table_definitions {
inline constexpr int32_t kMaxFields = 1024;
inline constexpr int32_t kMaxSecondaryIndexes = 30;
} // namespace remote_table_definitions

void PackFieldDefinitions(TFrameBuilder& body, const std::vector<TFieldDefinition>& fields);
std::vector<TFieldDefinition> UnpackFieldDefinitions(TFrameReader& request);

// `numberOfIndexes` is the last secondary slot sent (0: the primary only).
void PackIndexDefinitions(TFrameBuilder& body, int numberOfIndexes, const TIndexDefinitions& indexes);
// Slots not sent stay empty; returns the count read.
int UnpackIndexDefinitions(TFrameReader& request, TIndexDefinitions& indexes);

void PackIndexDefinition(TFrameBuilder& body, const TIndexDefinition& definition);
TIndexDefinition UnpackIndexDefinition(TFrameReader& request);

// The stop words (absent: count -1) and the two character sets of `options`.
void PackTextIndexOptions(TFrameBuilder& body, const TNewTableOptions& options);
void UnpackTextIndexOptions(TFrameReader& request, TNewTableOptions& options);

} // namespace qorvan
