/*
 * Runs the SQL benchmark's statements through libpq with parameters and results as text. Prepare
 * names a statement after its position in FSpecs and keeps its parameter types there; Execute
 * finds both again by the number Prepare returned, converts the values and passes each field of
 * the result to the caller's checksum. A statement must therefore be prepared on the same object
 * before it is executed.
 */
#include "bench/postgres_sql_engine.h"

#ifdef QUENDOR_BENCH_LIBPQ
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace qorvan::bench {
namespace {

// Type numbers of the server's catalogue for the columns the benchmark reads.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700, kFloat8 = 701,
              kBpChar = 1042, kVarChar = 1043;

// The statement with each `?` outside a quoted text numbered in order.
std::string Numbered(const std::string& sql) {
  // For example, "a = ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?' AND c = $2".
  std::string out;
  int next = 0;
  bool quoted = false;
  for (char c : sql) {
    // A doubled quote inside a text flips the state twice and so leaves it as it was.
    if (c == '\'')
      quoted = !quoted;
    if (c == '?' && !quoted) {
      // Appended, not prefixed: gcc 12 takes the copy `"$" + text` makes for one that may overlap.
      out += '$';
      out += std::to_string(++next);
    } else {
      out += c;
    }
  }
  return out;
}

// The server-side name of prepared statement n, appended for the reason Numbered gives.
std::string StatementName(size_t n) {
  std::string name(1, 's');
  name += std::to_string(n);
  return name;
}

// The type declared at Prepare, not the value, decides which member is read.
std::string TextOf(const TParamSpec& spec, const TParamValue& value) {
  switch (spec.Type) {
  case TParamType::Float: {
    char text[32];
    // Seventeen significant digits bring a double back exactly: 0.1 is sent as
    // 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.17g", value.Real);
    return text;
  }
  case TParamType::Text:
    return value.Text;
  default:
    return std::to_string(value.Number);
  }
}

void ReadValue(PGresult* result, int row, int column, TRowChecksum& rows) {
  // Null is asked for first, because PQgetvalue gives an empty string for it, just as for an empty
  // text.
  if (PQgetisnull(result, row, column)) {
    rows.Null();
    return;
  }
  const char* value = PQgetvalue(result, row, column);
  switch (PQftype(result, column)) {
  case kBool:
    rows.Integer(value[0] == 't' ? 1 : 0);
    break;
  case kInt2:
  case kInt4:
  case kInt8:
    rows.Integer(std::strtoll(value, nullptr, 10));
    break;
  case kFloat4:
  case kFloat8:
    rows.Real(std::strtod(value, nullptr));
    break;
  case kText:
  case kBpChar:
  case kVarChar:
    rows.Text(value);
    break;
  // An unlisted type, such as numeric, stops the run rather than being left out of the checksum.
  default:
    throw std::runtime_error("PostgreSQL: result column of type " + std::to_string(PQftype(result, column)) +
                             " not read by the benchmark");
  }
}

} // namespace

// The name is taken before the push, so the first statement is "s0" and its number 0. The types
// are stored only once the server accepted the statement, so a failure leaves names and positions
// in step.
int TPostgresSqlEngine::Prepare(const std::string& sql, const std::vector<TParamSpec>& params) {
  const std::string name = StatementName(FSpecs.size());
  FDb.Prepare(name.c_str(), Numbered(sql).c_str(), static_cast<int>(params.size()));
  FSpecs.push_back(params);
  return static_cast<int>(FSpecs.size() - 1);
}

int64_t TPostgresSqlEngine::Execute(int statement, const std::vector<TParamValue>& params, TRowChecksum* rows,
                                    int64_t* lastInteger) {
  const std::vector<TParamSpec>& specs = FSpecs.at(static_cast<size_t>(statement));
  if (params.size() != specs.size())
    throw std::logic_error("PostgreSQL: wrong parameter count");
  std::vector<std::string> texts;
  std::vector<const char*> values;
  // The pointers are taken in a second loop, when all texts are in place: a growing vector would
  // move its strings and leave earlier pointers dangling.
  texts.reserve(params.size());
  for (size_t i = 0; i < params.size(); ++i)
    texts.push_back(TextOf(specs[i], params[i]));
  for (const std::string& text : texts)
    values.push_back(text.c_str());
  const std::string name = StatementName(static_cast<size_t>(statement));
  PGresult* result = FDb.RunPrepared(name.c_str(), static_cast<int>(values.size()), values.data());
  const int count = PQntuples(result), columns = PQnfields(result);
  // ReadValue can throw, and this function owns the result, so it is cleared before the exception
  // goes on.
  try {
    for (int row = 0; row < count; ++row) {
      if (rows != nullptr) {
        for (int column = 0; column < columns; ++column)
          ReadValue(result, row, column, *rows);
        rows->EndRow();
      }
      // Each row overwrites the last, so the first column of the final row remains; without rows
      // the caller's value is untouched.
      if (lastInteger != nullptr && columns > 0)
        *lastInteger = std::strtoll(PQgetvalue(result, row, 0), nullptr, 10);
    }
  } catch (...) {
    PQclear(result);
    throw;
  }
  // The count is text inside the result, so it is read before PQclear. It is empty for commands
  // that have no row count, which answer 0.
  const char* affected = PQcmdTuples(result);
  const int64_t changed = affected[0] != '\0' ? std::strtoll(affected, nullptr, 10) : 0;
  PQclear(result);
  return changed;
}

// SET LOCAL holds only until the current transaction ends, so it must follow BEGIN, and the next
// transaction is durable again by itself.
void TPostgresSqlEngine::Begin(bool durable) {
  FDb.Exec("BEGIN");
  if (!durable)
    FDb.Exec("SET LOCAL synchronous_commit TO OFF");
}

} // namespace qorvan::bench
#endif
