// Delimited text export and import through cursors on real files: the exact text written, round trips
// of every field type, the import's reading rules, files of several 64 KB chunks and the errors with the
// line they name in the file.

#include "engine/os/error_codes.h"
#include "engine/os/os_fault_injector.h"
#include "tests/engine/tables/record_cursor_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qorvan {
namespace text_import_export_test {

using test::kCodigo;
using test::kNome;
using test::kQtde;

// Drives the cursor's ExportTable and ImportTable and checks the files byte for byte, the returned
// record counts, the errors and the state of the table afterwards. Most tests lay an input file in
// the fixture's folder with Write, import it, and then either look at the table through Codes and
// VerifyIndexes or export it again and compare the text from Read. An import given a field count
// of 0 and a header line fills in the caller's field list, which the round-trip tests then pass on
// to their exports. GoogleTest builds a new fixture for each test, so only the process's locale
// settings outlive one; the test that changes them puts them back.
class TextImportExport : public test::RecordCursorTest {
protected:
  void SetUp() override {
    RecordCursorTest::SetUp();
    // The session gets a private folder apart from `dir`, because one test compares the whole
    // listing of `dir` before and after an export. The base SetUp has to run first.
    privateDir = std::make_unique<test::TempDir>();
    session.SetPrivateDirectory(privateDir->Path().string());
  }

  std::string Path(const std::string& name) const { return dir.File(name); }

  void Write(const std::string& name, const std::string& text) {
    // Binary mode keeps the CR LF pairs and zero bytes of the tests as they are; text mode on
    // Windows would turn each LF into CR LF. Read opens its file the same way for the same reason.
    std::ofstream out(Path(name), std::ios::binary);
    out << text;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Definitions of the named fields of `cursor` (an empty name stays an empty entry).
  static std::vector<TFieldDefinition> FieldsOf(TDataCursor& cursor, const std::vector<std::string>& names) {
    std::vector<TFieldDefinition> fields;
    // An empty name must still take a place in the list, since the position of an entry is what
    // ties it to a column of the file: {"Codigo", "", "Qtde"} reads columns 1 and 3 and passes
    // over column 2.
    for (const std::string& name : names)
      fields.push_back(name.empty() ? TFieldDefinition() : cursor.GetFieldDefinitionByName(name));
    return fields;
  }

  int32_t Import(TDataCursor& cursor, const std::string& file, const std::vector<std::string>& names,
                 bool headers = false, char delimiter = ',') {
    // The field count passed on is the number of names, so an empty `names` asks for the columns
    // of the header line, or for an error when `headers` is false. The list is local: a caller
    // that needs the one built from the header has to call ImportTable itself.
    std::vector<TFieldDefinition> fields = FieldsOf(cursor, names);
    return cursor.ImportTable(Path(file), delimiter, static_cast<uint16_t>(fields.size()), fields,
                              "yyyy-mm-dd", "hh:mm:ss", '.', headers, false);
  }

  // A table "tipos" with a field of each type; I has the default 7.
  std::unique_ptr<TDataCursor> CreateTypes(const std::string& name) {
    auto cursor = std::make_unique<TDataCursor>(*directory);
    cursor->SetTableName(name);
    cursor->SetExclusive(true);
    TNewTableOptions options;
    std::vector<TFieldDefinition> fields{test::TableField(1, "S", dtString, 20),
                                         test::TableField(2, "I", dtInteger),
                                         test::TableField(3, "D", dtDate),
                                         test::TableField(4, "T", dtTime),
                                         test::TableField(5, "TS", dtTimeStamp),
                                         test::TableField(6, "F", dtFloat),
                                         test::TableField(7, "B", dtBcd, 10),
                                         test::TableField(8, "L", dtBoolean),
                                         test::TableField(9, "W", dtSmallInt),
                                         test::TableField(10, "G", dtLargeInt),
                                         test::TableField(11, "M", dtBlob, 0, stMemo)};
    // The positions in the vector are one below the field numbers: entry 1 is field 2, I, and
    // entry 6 is field 7, B, whose two decimals let 1234.56 and -0.01 come back unchanged.
    fields[1].Default = "7";
    fields[6].Decimals = 2;
    TIndexDefinitions indexes{};
    cursor->CreateTable(options, fields, 0, indexes, true);
    return cursor;
  }

  std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Only text closed by CR LF counts as a line: "a\r\nb" gives just "a", and an empty text gives
    // no lines. The search goes on two characters after each match, past the pair itself.
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
      lines.push_back(text.substr(start, at - start));
    return lines;
  }

  std::unique_ptr<test::TempDir> privateDir;
};

TEST_F(TextImportExport, ExportWritesQuotedTextEmptyNullsAndMemosWithCrLf) {
  auto cursor = Open();
  // The quotes inside the name must come out doubled. The delimiters of this test are ';' and the
  // zero character, so the comma in the name is plain text.
  Insert(*cursor, "C1", 10, "diz \"oi\", ok");
  Insert(*cursor, "C2", 20);
  std::vector<TFieldDefinition> fields = FieldsOf(*cursor, {"Nome", "Qtde", "Obs", "Codigo"});
  // The columns follow the order of `fields`. A null is written as nothing at all, without quotes,
  // so C2, which has no name and no memo, gives a line that starts with the delimiter.
  EXPECT_EQ(cursor->ExportTable(Path("saida.txt"), ';', 4, fields, "", "", '.', true, false), 2);
  EXPECT_EQ(Read("saida.txt"), "Nome;Qtde;Obs;Codigo\r\n"
                               "\"diz \"\"oi\"\", ok\";10;;\"C1\"\r\n"
                               ";20;;\"C2\"\r\n");
  // The delimiter character 0 is written between the fields like any other.
  EXPECT_EQ(cursor->ExportTable(Path("saida.txt"), '\0', 4, fields, "", "", '.', false, false), 2);
  // The length is given because a std::string made from the bare literal would end at its first
  // zero byte. The lines take 27 and 11 bytes, 38 together. The literal is also split after each
  // \0 that a digit follows, since "\010" would be read as one octal escape.
  EXPECT_EQ(Read("saida.txt"), std::string("\"diz \"\"oi\"\", ok\"\0"
                                           "10\0\0\"C1\"\r\n"
                                           "\0"
                                           "20\0\0\"C2\"\r\n",
                                           38));

  // A second export replaces the file; an empty range writes only the headers.
  std::vector<uint8_t> low(cursor->RecordSize()), high(cursor->RecordSize());
  cursor->SetIndexName("PorQtde");
  PutInt(*cursor, low.data(), kQtde, 100);
  PutInt(*cursor, high.data(), kQtde, 200);
  // The quantities in the table are 10 and 20, so a range of 100 to 200 on PorQtde holds no
  // record.
  cursor->SetRange(false, low.data(), 1, high.data(), 1);
  // The count of 1 limits the export to the first entry of `fields`, Nome, though the list has
  // four.
  EXPECT_EQ(cursor->ExportTable(Path("saida.txt"), ',', 1, fields, "", "", '.', true, false), 0);
  EXPECT_EQ(Read("saida.txt"), "Nome\r\n");

  EXPECT_EQ(
      test::MessageOf(
          [&] { cursor->ExportTable(Path("saida.txt"), ',', 0, fields, "", "", '.', true, false); }),
      "QORVAN Engine Error # 11310 An error occurred during the export from the table 'estoque' - No fields "
      "specified for export data");
  EXPECT_EQ(Read("saida.txt"), "Nome\r\n") << "a failed export leaves the old file";
  // The folder "nenhuma" does not exist. Only the presence of an error is checked here, not its
  // code.
  EXPECT_NE(test::ErrorOf([&] {
              cursor->ExportTable(Path("nenhuma/pasta.txt"), ',', 1, fields, "", "", '.', true, false);
            }),
            0);
}

TEST_F(TextImportExport, EveryFieldTypeMakesTheRoundTrip) {
  auto source = CreateTypes("tipos");
  // The three records cover double quotes with a doubled quote inside, single quotes likewise, and
  // plain text with blanks around it. The last line has no CR LF and must still be imported, which
  // the count of 3 proves.
  Write("entrada.txt",
        "S,I,D,T,TS,F,B,L,W,G,M\r\n"
        "\"a \"\"b\"\" c\",-5,2024-02-29,13:45:10,2024-02-29 13:45:10,2.5,1234.56,True,-3,"
        "9000000000,\r\n"
        "'it''s',,,,,,,,,,\r\n"
        "   plain  ,1,1999-12-31,00:00:00,1999-12-31 00:00:00,-0.125,-0.01,False,32767,-1,ignored");
  // Starts empty on purpose: with a count of 0 the import fills it from the header line, and the
  // later exports and the second import use it as their field list.
  std::vector<TFieldDefinition> none;
  EXPECT_EQ(
      source->ImportTable(Path("entrada.txt"), ',', 0, none, "yyyy-mm-dd", "hh:mm:ss", '.', true, false), 3);
  EXPECT_EQ(none.size(), 11u) << "the list built from the header line";
  EXPECT_EQ(source->ExportTable(Path("um.txt"), '|', 11, none, "yyyy-mm-dd", "hh:mm:ss", '.', false, false),
            3);
  const std::string first = Read("um.txt");
  EXPECT_EQ(Lines(first),
            (std::vector<std::string>{
                "\"a \"\"b\"\" c\"|-5|2024-02-29|13:45:10|2024-02-29 13:45:10|2.5|1234.56|True|-3|"
                "9000000000|",
                "\"it's\"|7|||||||||",
                "\"plain\"|1|1999-12-31|00:00:00|1999-12-31 00:00:00|-0.125|-0.01|False|32767|-1|"}))
      << "blanks before a plain value are skipped (the text field drops those after it); empty positions "
         "take "
         "the default (I = 7); "
         "a memo is read as null";

  auto copy = CreateTypes("copia");
  std::vector<TFieldDefinition> fields = none;
  EXPECT_EQ(copy->ImportTable(Path("um.txt"), '|', 11, fields, "yyyy-mm-dd", "hh:mm:ss", '.', false, false),
            3);
  copy->ExportTable(Path("dois.txt"), '|', 11, fields, "yyyy-mm-dd", "hh:mm:ss", '.', false, false);
  // Comparing the second export with the first covers all eleven columns at once: a value that
  // changed on its way through text and table would show up as different bytes.
  EXPECT_EQ(Read("dois.txt"), first);
}

TEST_F(TextImportExport, DatesAndNumbersFollowTheProcesssFormats) {
  // A Brazilian process: decimal comma, its month and weekday names, its AM/PM texts.
  TLocaleSettings saved;
  // The locale settings belong to the process, not to the session, so they are saved before the
  // change.
  DataEngine().GetLocaleSettings(saved);
  TLocaleSettings brazilian = saved;
  brazilian.DecimalSeparator = ',';
  brazilian.TimeAMString = "AM";
  brazilian.TimePMString = "PM";
  // Both arrays count from 0, with Sunday as day 0: entry 1 is February and entry 4 is Thursday,
  // the weekday of 2024-02-29 used below.
  brazilian.ShortMonthNames[1] = "fev.";
  brazilian.ShortDayNames[4] = "qui.";
  DataEngine().SetLocaleSettings(brazilian);
  // The destructor restores the settings however the test ends, also when an exception leaves it.
  // Without it, later tests in the same process would run with these names and the decimal comma.
  struct TRestore {
    TLocaleSettings Saved;
    ~TRestore() { DataEngine().SetLocaleSettings(Saved); }
  } restore{saved};

  auto source = CreateTypes("tipos");
  // The value 2,5 stands in quotes because the comma is also the delimiter here. The next value
  // uses the '.' passed to the import, so one line holds both decimal marks.
  Write("entrada.txt", "D,T,TS,F,B\r\n"
                       "2024-02-29,13:45:10,2024-02-29 23:59:59,\"2,5\",1234.56\r\n");
  std::vector<TFieldDefinition> fields;
  EXPECT_EQ(
      source->ImportTable(Path("entrada.txt"), ',', 0, fields, "yyyy-mm-dd", "hh:mm:ss", '.', true, false), 1)
      << "a number written with the process's own decimal comma reads as well";
  // The decimal mark of an export is the argument, not the process's setting: '.' gives 2.5
  // although the process uses a comma. With "ampm" in the format, 13:45:10 becomes 01:45:10 PM.
  EXPECT_EQ(source->ExportTable(Path("um.txt"), ';', 5, fields, "dd mmm yyyy ddd", "hh:mm:ss ampm", '.',
                                false, false),
            1);
  EXPECT_EQ(Read("um.txt"), "29 fev. 2024 qui.;01:45:10 PM;29 fev. 2024 qui. 11:59:59 PM;2.5;1234.56\r\n");

  // Read back, an afternoon time keeps its twelve hours.
  auto copy = CreateTypes("copia");
  source->ExportTable(Path("dois.txt"), ';', 5, fields, "yyyy-mm-dd", "hh:mm:ss ampm", '.', false, false);
  EXPECT_EQ(
      copy->ImportTable(Path("dois.txt"), ';', 5, fields, "yyyy-mm-dd", "hh:mm:ss ampm", '.', false, false),
      1);
  // A format without "ampm" shows the 24-hour value, so a lost PM would give 01:45 and 11:59
  // instead of 13:45 and 23:59. "hh:mm" drops the seconds, and the ',' argument now gives 2,5,
  // which cannot clash with the ';' delimiter.
  copy->ExportTable(Path("tres.txt"), ';', 5, fields, "yyyy-mm-dd", "hh:mm", ',', false, false);
  EXPECT_EQ(Read("tres.txt"), "2024-02-29;13:45;2024-02-29 23:59;2,5;1234,56\r\n");
}

TEST_F(TextImportExport, ImportSkipsEmptyColumnEntriesAndReadsHeaderOnlyFiles) {
  auto cursor = Open();
  Write("a.txt", "\"C1\",ignorado,5\r\n\"C2\",x,6");
  // "ignorado" and "x" fall on the empty entry and are passed over.
  EXPECT_EQ(Import(*cursor, "a.txt", {"Codigo", "", "Qtde"}), 2);
  EXPECT_EQ(Codes(*cursor), (std::vector<std::string>{"C1", "C2"}));
  Write("b.txt", "Codigo,Qtde\r\n");
  EXPECT_EQ(Import(*cursor, "b.txt", {}, true), 0);
  Write("c.txt", "");
  // A file of no bytes is not an error when the fields are named: it imports 0 records.
  EXPECT_EQ(Import(*cursor, "c.txt", {"Codigo"}), 0);
}

TEST_F(TextImportExport, ImportErrorsCarryTheirTextAndTheLineInTheFile) {
  struct TCase {
    const char* what;
    std::string text;
    std::vector<std::string> fields;
    bool headers;
    std::string message;
    int32_t line;
    size_t kept; // records appended before the error
  };
  const std::string prefix = "QORVAN Engine Error # 11309 An error occurred during the import into the table "
                             "'estoque' - ";
  const std::vector<TCase> cases{
      {"an empty header line", "\r\n\"C1\",1\r\n", {}, true, "No fields specified in import data", 1, 0},
      {"no fields", "\"C1\",1\r\n", {}, false, "No fields specified in import data", 1, 0},
      {"too many values",
       "\"C1\",1\r\n\"C2\",2\r\n\"C3\",3,4\r\n",
       {"Codigo", "Qtde"},
       false,
       "Invalid number of fields in import data",
       3,
       2},
      {"a bad integer",
       "\"C1\",1\r\n\"C2\",dois\r\n",
       {"Codigo", "Qtde"},
       false,
       "Invalid expression dois found  in import data",
       2,
       1},
      {"CR without LF",
       "\"C1\",1\r\"C2\",2\r\n",
       {"Codigo", "Qtde"},
       false,
       "Expected \n but instead found \"C2\" in import data",
       1,
       0},
      {"an open quote",
       "\"C1,1\r\n",
       {"Codigo", "Qtde"},
       false,
       "Expected \" but instead found \"C1, in import data",
       1,
       0},
  };
  for (const TCase& c : cases) {
    // Every case starts from an empty table, so that `kept` counts only its own records. The
    // emptying goes through an exclusive cursor, while the import below uses a shared one.
    Open(true)->EmptyTable();
    auto cursor = Open();
    Write("erro.txt", c.text);
    try {
      Import(*cursor, "erro.txt", c.fields, c.headers);
      // ADD_FAILURE records the failure without leaving the loop, so the remaining checks and
      // cases still run.
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EQORVANEngineError& error) {
      EXPECT_EQ(error.Message(), prefix + c.message) << c.what;
      EXPECT_EQ(error.ErrorLine(), c.line) << c.what;
    }
    // An import that fails is not undone as a whole: the records appended before the error stay.
    EXPECT_EQ(Codes(*cursor).size(), c.kept) << c.what;
  }
  auto cursor = Open();
  Write("cabecalho.txt", "Codigo,Preco\r\n");
  // A header that names a field the table does not have fails with its own code, not with the
  // import error of the cases above.
  EXPECT_EQ(test::ErrorOf([&] { Import(*cursor, "cabecalho.txt", {}, true); }), QORVAN_OUTOFRANGE);
}

// An import into an empty table that the cursor holds alone builds the indexes once the records are
// in. A duplicate of a unique key stops it as it stops an import that inserts each key at once (a
// cursor sharing the table): the same error, the records before it kept, and every index holding
// exactly those, also when the keys go through sorted runs past the memory budget.
TEST_F(TextImportExport, ADuplicateKeyStopsTheImportWithTheRecordsBeforeItAndWholeIndexes) {
  // Codes descending, so that the code order is not the file's; D4000 comes again on the last lines.
  std::string text;
  std::vector<std::string> codes;
  // The codes run from D5000 down to D1001, and D4000 is the line for i = 1000. All have four
  // digits, so sorting them as text also sorts them by number.
  for (int i = 0; i < 4000; ++i) {
    const std::string code = "D" + std::to_string(5000 - i);
    text += "\"" + code + "\"," + std::to_string(i) + ",\"n" + std::to_string(i) + "\"\r\n";
    codes.push_back(code);
  }
  // E1 comes before the duplicate and must be kept; E2 comes after it and must not appear. That
  // leaves 4000 + 1 records.
  text += "\"E1\",1,\"n1\"\r\n\"D4000\",7,\"outro\"\r\n\"E2\",8,\"depois\"\r\n";
  codes.push_back("E1");
  ASSERT_GT(text.size(), 65536u) << "a progress step between two chunks";
  Write("repetido.txt", text);
  std::sort(codes.begin(), codes.end());
  session.SetProgress(4);

  struct Case {
    const char* what;
    bool exclusive;
    size_t memory;
    bool throughRuns;
  };
  // The first case shares the table and so inserts keys record by record. The other two hold it
  // alone and differ only in memory: 512 bytes are too few for the keys of 4001 records, which
  // forces sorted runs into temporary files.
  const std::vector<Case> cases{{"each key at once", false, kIndexBuildMemoryBytes, false},
                                {"built at the end", true, kIndexBuildMemoryBytes, false},
                                {"built through runs", true, 512, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(true)->EmptyTable();
    auto cursor = Open(c.exclusive);
    cursor->SetIndexName("PorCodigo");
    cursor->SetIndexBuildMemory(c.memory);
    int tempFilesSeen = 0;
    // The callback runs while the import is under way, the only time the run files can be seen
    // open. The highest count is kept, because a later call may find fewer.
    cursor->SetProgressCallback(nullptr, [&](TClientData*, uint16_t) {
      tempFilesSeen = std::max(tempFilesSeen, OpenPrivateTempFiles());
    });
    std::vector<TFieldDefinition> fields = FieldsOf(*cursor, {"Codigo", "Qtde", "Nome"});
    try {
      cursor->ImportTable(Path("repetido.txt"), ',', 3, fields, "", "", '.', false, true);
      ADD_FAILURE() << "no error";
    } catch (const EQORVANEngineError& error) {
      EXPECT_EQ(error.ErrorCode(), QORVAN_KEYVIOL);
      EXPECT_EQ(
          error.Message(),
          "QORVAN Engine Error # 9729 Duplicate key found in the index 'PorCodigo' of the table 'estoque'");
    }
    // Compares two yes-or-no answers: the first two cases must show no temporary file at any
    // progress step, and the third at least one.
    EXPECT_EQ(tempFilesSeen > 0, c.throughRuns) << tempFilesSeen;
    // The import must leave the cursor on the index it had before, also when it ends in an error.
    EXPECT_EQ(cursor->IndexName(), "PorCodigo");
    EXPECT_EQ(Codes(*cursor), codes);
    EXPECT_EQ(cursor->RecordCount(), 4001);
    VerifyIndexes(*cursor);
  }
}

TEST_F(TextImportExport, FilesOfSeveralChunksImportWholeAndNameTheLineInTheFile) {
  // 2,200 lines of about 95 bytes (an ignored last column): four chunks, lines cut at every chunk's end.
  std::string text;
  // The name has 10 to 22 letters depending on n, so the line lengths vary and the chunk ends fall
  // at different places within a line.
  for (int n = 1; n <= 2200; ++n)
    text += "\"K" + std::to_string(n) + "\"," + std::to_string(n) + ",\"" + std::string(10 + n % 13, 'x') +
            "\"," + std::string(60, 'z') + "\r\n";
  ASSERT_GT(text.size(), 3u * 65536);
  Write("grande.txt", text);
  auto cursor = Open(true);
  std::vector<uint16_t> percents;
  session.SetProgress(4);
  cursor->SetProgressCallback(nullptr, [&](TClientData*, uint16_t percent) { percents.push_back(percent); });
  std::vector<TFieldDefinition> fields = FieldsOf(*cursor, {"Codigo", "Qtde", "Nome", ""});
  EXPECT_EQ(cursor->ImportTable(Path("grande.txt"), ',', 4, fields, "", "", '.', false, true), 2200);
  EXPECT_EQ(cursor->RecordCount(), 2200);
  // The last report must be 100, and at least three must have come, so progress is told during the
  // work and not just at its end.
  EXPECT_EQ(percents.back(), 100);
  EXPECT_GE(percents.size(), 3u);
  cursor->SetIndexName("PorQtde");
  std::vector<uint8_t> record(cursor->RecordSize());
  // The quantities are 1 to 2200 without repeats, so stepping back from the end of PorQtde gives
  // the last line of the file. Its name has 10 + 3 = 13 letters, as 2200 % 13 is 3.
  cursor->SetToEnd();
  ASSERT_EQ(cursor->GetPriorRecord(record.data()), 0);
  EXPECT_EQ(Text(*cursor, record.data(), kCodigo), "K2200");
  EXPECT_EQ(Text(*cursor, record.data(), kNome), std::string(10 + 2200 % 13, 'x'));
  VerifyIndexes(*cursor);

  // A bad value on line 2,100 of the file, in the fourth chunk.
  cursor->EmptyTable();
  std::string bad = text;
  // The search text takes in the quotes and both commas, so it matches only the start of that one
  // line and not a part of another value.
  const std::string line2100 = "\"K2100\",2100,";
  bad.replace(bad.find(line2100), line2100.size(), "\"K2100\",tres,");
  Write("ruim.txt", bad);
  try {
    cursor->ImportTable(Path("ruim.txt"), ',', 4, fields, "", "", '.', false, false);
    ADD_FAILURE() << "no error";
  } catch (const EQORVANEngineError& error) {
    // A chunk of 64 KB holds only some 700 of these lines, so 2100 can come only from a count
    // carried on from chunk to chunk.
    EXPECT_EQ(error.ErrorLine(), 2100);
    // Columns count from 1 and name the start of the bad value: "K2100" with its quotes takes 7
    // characters and the comma the eighth, so "tres" starts at 9.
    EXPECT_EQ(error.ErrorColumn(), 9);
  }

  // A line longer than a chunk is refused.
  Write("longa.txt", "\"" + std::string(70000, 'y') + "\",1\r\n");
  // The 70,000 letters fill more than the 65,536 bytes of a chunk, so the first chunk holds no
  // line end at all.
  EXPECT_EQ(test::ErrorOf(
                [&] { cursor->ImportTable(Path("longa.txt"), ',', 4, fields, "", "", '.', false, false); }),
            QORVAN_IMPORTERROR);
}

TEST_F(TextImportExport, AFailedReplaceLeavesTheOldFileWholeAndNoTemporaryBehind) {
  auto cursor = Open();
  Insert(*cursor, "C1", 10);
  const std::vector<TFieldDefinition> fields = FieldsOf(*cursor, {"Codigo"});
  // The old text is far longer than the 6 bytes of the new one, so a file merely written over from
  // its start would keep a tail of x's and be noticed.
  const std::string old = "antigo;1\r\n" + std::string(5000, 'x') + "\r\n";
  Write("saida.txt", old);
  const auto files = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, so the names are sorted to make two listings
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = files();
  {
    OSFault fault;
    fault.operation = OSFaultOperation::kRename;
    // The fault is armed only inside this block; the export after it has to succeed.
    ScopedOSFault armed(fault);
    EXPECT_THROW(cursor->ExportTable(Path("saida.txt"), ',', 1, fields, "", "", '.', false, false),
                 EQORVANEngineError);
    // Makes sure the export failed at the rename and not at some earlier step, which would leave
    // the old file whole without testing the replacement.
    EXPECT_EQ(OSFaultInjector::Fired(), 1);
  }
  EXPECT_EQ(Read("saida.txt"), old);
  EXPECT_EQ(files(), before);

  // Without the fault the new text takes the old one's place, under the spelling already on disk.
  EXPECT_EQ(cursor->ExportTable(Path("SAIDA.txt"), ',', 1, fields, "", "", '.', false, false), 1);
  EXPECT_EQ(Read("saida.txt"), "\"C1\"\r\n");
  // The same listing as before means that no second file named SAIDA.txt appeared and that no
  // temporary stayed after the successful export either.
  EXPECT_EQ(files(), before);
}

} // namespace text_import_export_test
} // namespace qorvan
