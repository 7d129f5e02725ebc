// The table component against the bare cursor it runs on: a full scan that reads two fields of every
// record, and 100,000 finds by a unique key, over one table of 100,000 records with two secondary
// indexes. Prints each side's time and the component's ratio to the cursor.
//
// Usage: table_component_vs_cursor [records] (default 100000). Runs in a temporary folder.

#include "engine/components/database.h"
#include "engine/components/engine_instance.h"
#include "engine/components/session.h"
#include "engine/components/table.h"
#include "engine/core/data_directory.h"
#include "engine/runtime/coding.h"
#include "engine/tables/data_cursor.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace qorvan;

namespace {

// Seven digits padded with zeros make text order equal number order up to 9,999,999: Code(42) is
// "C0000042". The eight characters fit the ten of the Codigo field.
std::string Code(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "C%07d", i);
  return text;
}

double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The ratio is the component's time over the cursor's, so 2.00 means the component took twice as
// long. A cursor time of zero prints 0.00 instead of dividing by it.
void Report(const char* phase, double component, double cursor) {
  std::printf("%-28s component %8.3f s   cursor %8.3f s   ratio %.2f\n", phase, component, cursor,
              cursor > 0 ? component / cursor : 0.0);
}

} // namespace

int main(int argc, char** argv) {
  const int total = argc > 1 ? std::atoi(argv[1]) : 100000;
  char folderTemplate[] = "/tmp/qorvan-bench-XXXXXX";
  // mkdtemp() writes the chosen name over the X's, so the template has to be a writable array, and
  // the folder's path is read from it afterwards.
  if (mkdtemp(folderTemplate) == nullptr)
    return 1;
  const std::string folder = folderTemplate;
  Initialize();
  {
    // This inner block ends the lives of the database, the table and the cursors before Finalize()
    // and the removal of the folder.
    TQORVANDatabase database;
    database.SetDatabaseName("bench");
    database.SetDirectory(folder);
    database.Open();

    TQORVANTable table;
    table.SetDatabaseName("bench");
    table.SetTableName("estoque");
    table.FieldDefs().Add("ID", platform::ftAutoInc);
    table.FieldDefs().Add("Codigo", platform::ftString, 10);
    table.FieldDefs().Add("Qtde", platform::ftInteger);
    table.FieldDefs().Add("Nome", platform::ftString, 30);
    table.IndexDefs().Add("", "ID", {platform::TIndexOption::ixPrimary});
    table.IndexDefs().Add("PorCodigo", "Codigo", {platform::TIndexOption::ixUnique});
    table.IndexDefs().Add("PorQtde", "Qtde");
    table.CreateTable();

    // Loading through the bare cursor, in one transaction.
    TDataCursor loader(database.Handle());
    loader.SetTableName("estoque");
    loader.OpenCursor();
    std::vector<uint8_t> record(loader.RecordSize());
    database.StartTransaction();
    for (int i = 0; i < total; ++i) {
      loader.InitRecord(record.data());
      // 7919 is prime, so unless total is a multiple of it the products modulo total give each
      // number below total once, out of order, as the unique index on Codigo needs. With 100,000
      // records, i = 13 gives 102947 % 100000 = 2947, "C0002947". The 64-bit cast keeps the
      // product from overflowing int beyond about 271,000 records.
      std::string code = Code((static_cast<int64_t>(i) * 7919) % total);
      // Field numbers follow the order of the FieldDefs above: Codigo is 2, Qtde 3, Nome 4. ID,
      // number 1, is an auto-increment field and gets no value here.
      loader.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(code.c_str()));
      uint8_t qty[4];
      PutInt32(qty, i % 1000);
      loader.PutField(3, record.data(), qty);
      loader.PutField(4, record.data(), reinterpret_cast<const uint8_t*>("Produto de teste"));
      loader.AppendRecord(record.data());
    }
    database.Commit(true);
    loader.CloseCursor(false);

    std::vector<int> order(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i)
      order[static_cast<size_t>(i)] = i;
    // The fixed seed gives the same order on each run, and both sides look up their keys through
    // this one list.
    std::shuffle(order.begin(), order.end(), std::mt19937(42));
    const int finds = 100000;

    table.SetIndexName("PorCodigo");
    table.Open();
    // Each scan adds Qtde and the length of Codigo for each record. With the default 100,000
    // records that is 49,950,000 + 800,000 = 50,750,000 on both sides.
    int64_t componentSum = 0, cursorSum = 0;
    double componentScan = Seconds([&] {
      platform::TField& qtde = table.FieldByName("Qtde");
      platform::TField& codigo = table.FieldByName("Codigo");
      for (table.First(); !table.Eof(); table.Next())
        componentSum += qtde.AsInteger() + static_cast<int64_t>(codigo.AsString().size());
    });
    int componentFound = 0;
    // The index wraps with i % total, so 50,000 records are each looked up twice. The keys come
    // from the numbers the load used, so each find is expected to succeed.
    double componentFinds = Seconds([&] {
      for (int i = 0; i < finds; ++i)
        componentFound +=
            table.FindKey({platform::TVariant(Code(order[static_cast<size_t>(i % total)]))}) ? 1 : 0;
    });
    table.Close();

    TDataCursor cursor(database.Handle());
    cursor.SetTableName("estoque");
    cursor.OpenCursor();
    cursor.SetIndexName("PorCodigo");
    double cursorScan = Seconds([&] {
      uint8_t qty[4];
      char code[16];
      bool blank = false;
      cursor.SetToBegin();
      // A result of 0 means a record was delivered; another code ends the scan. The first call
      // after SetToBegin() gives the first record in PorCodigo order, the order the component's
      // scan follows too.
      while (cursor.GetNextRecord(record.data()) == 0) {
        cursor.GetField(3, record.data(), qty, blank);
        cursor.GetField(2, record.data(), reinterpret_cast<uint8_t*>(code), blank);
        cursorSum += GetInt32(qty) + static_cast<int64_t>(std::string(code).size());
      }
    });
    int cursorFound = 0;
    std::vector<uint8_t> key(cursor.RecordSize()), found(cursor.RecordSize());
    double cursorFinds = Seconds([&] {
      for (int i = 0; i < finds; ++i) {
        // The key travels in a record buffer, cleared on each round so that nothing but Codigo is
        // set in it.
        cursor.ClearRecord(key.data());
        std::string code = Code(order[static_cast<size_t>(i % total)]);
        cursor.PutField(2, key.data(), reinterpret_cast<const uint8_t*>(code.c_str()));
        cursorFound += cursor.Find(false, key.data(), 1, false, 0, found.data()) ? 1 : 0;
      }
    });
    cursor.CloseCursor(false);

    std::printf("records %d, finds %d, cache defaults (data 32 KB x 8192 blocks, index 64 KB x 8192 pages)\n",
                total, finds);
    Report("full scan (2 fields)", componentScan, cursorScan);
    Report("key finds", componentFinds, cursorFinds);
    // The times compare only if both sides did the same work: equal sums, and a hit for each of
    // the 100,000 finds.
    if (componentSum != cursorSum || componentFound != finds || cursorFound != finds) {
      std::printf("MISMATCH: sums %lld/%lld, found %d/%d\n", static_cast<long long>(componentSum),
                  static_cast<long long>(cursorSum), componentFound, cursorFound);
      return 2;
    }
  }
  Finalize();
  std::filesystem::remove_all(folder);
  return 0;
}
