#pragma once

// The table of engine error codes: each code's constant name, its message template and the context
// items that fill the template's placeholders, in placeholder order.

#include <array>
#include <cstdint>
#include <string>

namespace qorvan {

// One piece of an error's context that a message placeholder can show.
enum TErrorItem : uint8_t {
  eiTable,
  eiDatabase,
  eiField,
  eiIndex,
  eiUser,
  eiMessage,
  eiProcedure,
  eiEvent,
  eiLine,
  eiColumn,
  eiSessionID,
  eiServer,
  eiOSError
};

// A row of the error table. Name is empty for codes without a constant name; Message is null for the
// two codes that have a name only (0 and 11284). Items lists, in order, what fills each "%s" or "%u".
struct TErrorRow {
  uint16_t Code;
  const char* Name;
  const char* Message;
  std::array<TErrorItem, 4> Items;
  uint8_t ItemCount;
};

// The row of a code, or null when the table has none.
const TErrorRow* FindErrorRow(uint16_t code);

// Every row, ordered by code (for tests and tools that list the codes).
const TErrorRow* ErrorRowsBegin();
const TErrorRow* ErrorRowsEnd();

// The text for codes without a message of their own and for codes the table does not know.
inline constexpr const char* UnknownErrorText = "An unknown error occurred";

} // namespace qorvan
