#pragma once

// What the SQL benchmark asks of each engine: statements prepared once from their text and executed
// many times with typed parameters, every row of a result read into a checksum, and transactions
// committed with or without a forced flush. The benchmark's statements are written once against
// this interface, so both engines do exactly the same work.

#include "bench/row_checksum.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorvan::bench {

// A parameter's type; a text parameter also gives its longest value.
enum class TParamType { Integer, Float, Date, Boolean, Text };
struct TParamSpec {
  TParamType Type = TParamType::Integer;
  int MaxLength = 0;
};

// A parameter value: Number for Integer, Date (day number) and Boolean (0 or 1), Real for Float.
struct TParamValue {
  int64_t Number = 0;
  double Real = 0;
  std::string Text;
  static TParamValue Of(int64_t number) { return {number, 0, {}}; }
  static TParamValue OfReal(double real) { return {0, real, {}}; }
  static TParamValue OfText(std::string text) { return {0, 0, std::move(text)}; }
};

class TSqlEngine {
public:
  virtual ~TSqlEngine() = default;
  virtual const char* Name() const = 0;
  // Runs a statement once with no parameters (schema, untimed work); rows are not read.
  virtual void Run(const std::string& sql) = 0;
  // Prepares a statement for Execute and returns its handle; raises on a statement the engine refuses.
  virtual int Prepare(const std::string& sql, const std::vector<TParamSpec>& params) = 0;
  // Executes a prepared statement: every row of a result goes into `rows` (when given) and the first
  // column of the last row into `lastInteger` (when given). Returns the rows a change affected.
  virtual int64_t Execute(int statement, const std::vector<TParamValue>& params, TRowChecksum* rows,
                          int64_t* lastInteger = nullptr) = 0;
  // Starts a transaction whose commit is durable (QORVAN's forced flush, SQLite's synchronous=FULL) or
  // not (no flush, synchronous=OFF).
  virtual void Begin(bool durable) = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
};

} // namespace qorvan::bench
