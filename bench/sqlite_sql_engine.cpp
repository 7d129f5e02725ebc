/*
 * Runs the SQL benchmark's statements on a single SQLite connection. Prepare hands out a number
 * that Execute later uses to find both the statement and its parameter types; Execute binds, steps
 * through all rows into the optional checksum and leaves the statement reset. Transactions go
 * through three statements prepared at construction, and Begin sets the sync level before it opens
 * one.
 */
#include "bench/sqlite_sql_engine.h"

#include "bench/sqlite_statement.h"

#include <stdexcept>

namespace qorvan::bench {

TSqliteSqlEngine::TSqliteSqlEngine(const std::string& file, int64_t cacheBytes) {
  if (sqlite3_open(file.c_str(), &FDatabase) != SQLITE_OK) {
    const std::string message = FDatabase ? sqlite3_errmsg(FDatabase) : "out of memory";
    sqlite3_close(FDatabase);
    throw std::runtime_error("SQLite: cannot open " + file + ": " + message);
  }
  // A negative cache size counts KiB, so 1048576 bytes become -1024.
  Run("PRAGMA cache_size = -" + std::to_string(cacheBytes / 1024));
  // LIKE ignores ASCII case by default in SQLite. With this on, a prefix pattern can also use an
  // ordinary index.
  Run("PRAGMA case_sensitive_like = ON");
  FBegin = std::make_unique<TStatement>(FDatabase, "BEGIN");
  FCommit = std::make_unique<TStatement>(FDatabase, "COMMIT");
  FRollback = std::make_unique<TStatement>(FDatabase, "ROLLBACK");
  SetDurable(true);
}

// The statements go before the connection: sqlite3_close refuses to close while any is
// unfinalized, and the members would otherwise be destroyed only after this body.
TSqliteSqlEngine::~TSqliteSqlEngine() {
  FBegin.reset();
  FCommit.reset();
  FRollback.reset();
  FStatements.clear();
  sqlite3_close(FDatabase);
}

void TSqliteSqlEngine::Run(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(FDatabase, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error("SQLite: " + sql + ": " + message);
  }
}

// The handle is the index in both vectors, which grow together and never shrink, so earlier
// handles stay valid.
int TSqliteSqlEngine::Prepare(const std::string& sql, const std::vector<TParamSpec>& params) {
  FStatements.push_back(std::make_unique<TStatement>(FDatabase, sql.c_str()));
  FSpecs.push_back(params);
  return static_cast<int>(FStatements.size() - 1);
}

int64_t TSqliteSqlEngine::Execute(int statement, const std::vector<TParamValue>& params, TRowChecksum* rows,
                                  int64_t* lastInteger) {
  TStatement& prepared = *FStatements.at(static_cast<size_t>(statement));
  const std::vector<TParamSpec>& specs = FSpecs[static_cast<size_t>(statement)];
  if (params.size() != specs.size())
    throw std::logic_error("SQLite: wrong parameter count");
  sqlite3_stmt* handle = prepared.Get();
  for (size_t i = 0; i < params.size(); ++i) {
    const int index = static_cast<int>(i + 1);
    switch (specs[i].Type) {
    case TParamType::Integer:
    case TParamType::Date:
    case TParamType::Boolean:
      sqlite3_bind_int64(handle, index, params[i].Number);
      break;
    case TParamType::Float:
      sqlite3_bind_double(handle, index, params[i].Real);
      break;
    case TParamType::Text:
      // SQLITE_STATIC makes no copy: the caller's text has to stay in place until the Reset below
      // clears the bindings.
      sqlite3_bind_text(handle, index, params[i].Text.data(), static_cast<int>(params[i].Text.size()),
                        SQLITE_STATIC);
      break;
    }
  }
  const int count = sqlite3_column_count(handle);
  try {
    while (prepared.Step()) {
      if (rows != nullptr) {
        for (int i = 0; i < count; ++i) {
          switch (sqlite3_column_type(handle, i)) {
          case SQLITE_NULL:
            rows->Null();
            break;
          case SQLITE_INTEGER:
            rows->Integer(sqlite3_column_int64(handle, i));
            break;
          case SQLITE_FLOAT:
            rows->Real(sqlite3_column_double(handle, i));
            break;
          default: {
            // The text is fetched before its byte count, so that the length belongs to the
            // converted UTF-8 form.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle, i));
            rows->Text(std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(handle, i))));
            break;
          }
          }
        }
        rows->EndRow();
      }
      // Each row overwrites the value, so the last row's first column remains; without rows the
      // caller's variable is untouched.
      if (lastInteger != nullptr)
        *lastInteger = sqlite3_column_int64(handle, 0);
    }
  } catch (...) {
    // A failed step also resets, so the statement can run again and keeps no pointer into the
    // caller's parameters.
    prepared.Reset();
    throw;
  }
  prepared.Reset();
  // No result columns means a statement that changes data: an UPDATE of 3 rows returns 3, a SELECT
  // returns 0.
  return count == 0 ? sqlite3_changes64(FDatabase) : 0;
}

void TSqliteSqlEngine::SetDurable(bool durable) {
  const int wanted = durable ? 2 : 0;
  if (wanted == FSynchronous)
    return;
  Run(durable ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = OFF");
  FSynchronous = wanted;
}

void TSqliteSqlEngine::Begin(bool durable) {
  SetDurable(durable);
  FBegin->Step();
  FBegin->Reset();
}

void TSqliteSqlEngine::Commit() {
  FCommit->Step();
  FCommit->Reset();
}

void TSqliteSqlEngine::Rollback() {
  FRollback->Step();
  FRollback->Reset();
}

} // namespace qorvan::bench
