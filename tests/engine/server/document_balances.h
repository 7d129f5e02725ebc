#pragma once

// Documents that each add their quantity to their item's balance, posted through remote sessions: the
// two tables, what the clients were told, and the check that the folder holds exactly the acknowledged
// documents with every balance the sum of its documents (read by a local session of this process, as
// the next opener of the folder).

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/runtime/coding.h"
#include "engine/tables/data_cursor.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace qorvan::test::document_balances {

inline constexpr int32_t kAllRights = (1 << 11) - 1;
inline constexpr int kItems = 5;
// Fields of "docs" (ID, Cliente, Seq, Item, Qtde) and of "saldos" (Item, Saldo), by position.
inline constexpr int kDocClient = 2, kDocSeq = 3, kDocItem = 4, kDocQty = 5;
inline constexpr int kBalanceItem = 1, kBalanceValue = 2;

inline int32_t IntField(TDataCursor& cursor, const uint8_t* record, int field) {
  uint8_t bytes[4] = {};
  bool blank = false;
  cursor.GetField(field, record, bytes, blank);
  return blank ? -1 : GetInt32(bytes);
}

inline void PutIntField(TDataCursor& cursor, uint8_t* record, int field, int32_t value) {
  uint8_t bytes[4];
  PutInt32(bytes, value);
  cursor.PutField(field, record, bytes);
}

struct TDoc {
  int32_t Client = 0, Seq = 0, Item = 0, Qty = 0;
  auto Key() const { return std::make_pair(Client, Seq); }
};

// What the clients were told.
struct TOutcome {
  std::map<std::pair<int32_t, int32_t>, TDoc> Acked, Refused;
  std::map<uint16_t, int> RefusalCodes;
};

// What a folder holds: its documents by (client, sequence) (a second copy is reported) and its balances.
struct TStored {
  std::map<std::pair<int32_t, int32_t>, TDoc> Docs;
  std::vector<std::string> Twice;
  std::map<int32_t, int64_t> Balances;
};

// The statements that make the two tables with a zero balance for each item.
inline std::vector<std::string> DocumentTables() {
  std::vector<std::string> texts = {
      "CREATE TABLE docs (ID AUTOINC, Cliente INTEGER, Seq INTEGER, Item INTEGER, Qtde INTEGER, "
      "PRIMARY KEY (ID))",
      "CREATE TABLE saldos (Item INTEGER, Saldo INTEGER, PRIMARY KEY (Item))"};
  for (int item = 0; item < kItems; ++item)
    texts.push_back("INSERT INTO saldos (Item, Saldo) VALUES (" + std::to_string(item) + ", 0)");
  return texts;
}

// `quantity` added to the balance of `item`, under the record's lock.
inline void AddToItemBalance(TDataCursor& balances, int32_t item, int32_t quantity) {
  std::vector<uint8_t> search(balances.RecordSize()), balance(balances.RecordSize());
  balances.InitRecord(search.data());
  PutIntField(balances, search.data(), kBalanceItem, item);
  if (!balances.Find(false, search.data(), 0, false, 0, balance.data()))
    throw std::runtime_error("no balance for item " + std::to_string(item));
  if (balances.GetCurrentRecord(balance.data(), true) != 0)
    throw std::runtime_error("the balance of item " + std::to_string(item) + " went away");
  PutIntField(balances, balance.data(), kBalanceValue,
              IntField(balances, balance.data(), kBalanceValue) + quantity);
  balances.ModifyRecord(balance.data());
}

// A document and its quantity added to its item's balance.
inline void PostDocument(TDataCursor& docs, TDataCursor& balances, const TDoc& doc) {
  std::vector<uint8_t> record(docs.RecordSize());
  docs.InitRecord(record.data());
  PutIntField(docs, record.data(), kDocClient, doc.Client);
  PutIntField(docs, record.data(), kDocSeq, doc.Seq);
  PutIntField(docs, record.data(), kDocItem, doc.Item);
  PutIntField(docs, record.data(), kDocQty, doc.Qty);
  docs.AppendRecord(record.data());
  AddToItemBalance(balances, doc.Item, doc.Qty);
}

// What the folder holds, read by a local session of this process.
inline TStored ReadFolder(const std::string& folder) {
  TStored stored;
  const bool server = DataEngine().IsServer;
  DataEngine().IsServer = false;
  TDataSession& local = DataEngine().StartDataSession();
  TDataDirectory* directory = local.OpenDataDirectory("Check", folder);
  {
    TDataCursor docs(*directory), balances(*directory);
    docs.SetTableName("docs");
    docs.OpenCursor();
    std::vector<uint8_t> record(docs.RecordSize());
    docs.SetToBegin();
    while (docs.GetNextRecord(record.data()) == 0) {
      const TDoc doc{IntField(docs, record.data(), kDocClient), IntField(docs, record.data(), kDocSeq),
                     IntField(docs, record.data(), kDocItem), IntField(docs, record.data(), kDocQty)};
      if (!stored.Docs.emplace(doc.Key(), doc).second)
        stored.Twice.push_back(std::to_string(doc.Client) + "/" + std::to_string(doc.Seq));
    }
    docs.CloseCursor(false);
    balances.SetTableName("saldos");
    balances.OpenCursor();
    record.assign(balances.RecordSize(), 0);
    balances.SetToBegin();
    while (balances.GetNextRecord(record.data()) == 0)
      stored.Balances[IntField(balances, record.data(), kBalanceItem)] =
          IntField(balances, record.data(), kBalanceValue);
    balances.CloseCursor(false);
  }
  DataEngine().CloseDataSession(&local);
  DataEngine().IsServer = server;
  return stored;
}

// Every acknowledged document stored once, no refused one, each balance the sum of its documents.
inline void ExpectConsistent(const std::string& folder, const TOutcome& outcome, const std::string& when) {
  SCOPED_TRACE(when);
  const TStored stored = ReadFolder(folder);
  EXPECT_TRUE(stored.Twice.empty()) << stored.Twice.size() << " documents stored twice";
  std::map<int32_t, int64_t> sums;
  for (int item = 0; item < kItems; ++item)
    sums[item] = 0;
  for (const auto& [key, doc] : stored.Docs)
    sums[doc.Item] += doc.Qty;
  EXPECT_EQ(stored.Balances, sums) << "balances that are not the sum of their documents";
  size_t missing = 0, refusedStored = 0;
  for (const auto& [key, doc] : outcome.Acked)
    missing += stored.Docs.count(key) == 0 ? 1 : 0;
  for (const auto& [key, doc] : outcome.Refused)
    refusedStored += stored.Docs.count(key);
  EXPECT_EQ(missing, 0u) << "acknowledged documents missing";
  EXPECT_EQ(refusedStored, 0u) << "refused documents stored";
  EXPECT_EQ(stored.Docs.size(), outcome.Acked.size());
}

} // namespace qorvan::test::document_balances
