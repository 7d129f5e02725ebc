// The reorganisation through the real main window: by hand from the ribbon (with a table another
// process holds and a table whose bytes were flipped) and the weekly run at start.

#include "app/core/scratch_query.h"
#include "app/maintenance/Prog050.h"
#include "engine/storage/data_file_format.h"
#include "platform/ui/date_convert.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/maintenance/maintenance_test_support.h"
#include "tests/support/child_process.h"

#include <QtEndian>

namespace quendor::testing {
namespace reorganisation_windows_test {

// Drives the reorganisation through the main window, by hand and as the weekly run at start, and
// checks result rows, message boxes, file bytes and stock balances. PrepareStock leaves every
// balance at 99, so the recalculation shows by turning them into 5, 0 and 0. Reorganise opens the
// form, queues a press of OK, collects the rows and closes the form, leaving the boxes and window
// names it saw in members that the tests read next. PrepareStock has to come before the window
// starts, and tests that change files directly close the database first.
const QString kHeldIndexText =
    QString::fromUtf8("Não foi possível acessar com exclusividade a tabela T06_GRUP.DAT\r"
                      "Esta tabela não pode estar em uso neste momento.");
const QString kHeldCountText =
    QString::fromUtf8("Ocorreu um erro ao abrir a tabela T06_GRUP.DAT.\rTente novamente.");

class ReorganisationWindows : public MainWindowFixture {
protected:
  // Three materials, a receipt of 5 of the first, and balances the recalculation must put right.
  void PrepareStock() {
    PrepareFolder();
    for (const char* name : {"PARAFUSO", "PORCA", "ARRUELA"})
      Exec(std::string("Insert Into T04_MATE (T04_NomeMaterial) Values ('") + name + "')");
    Exec("Insert Into T17_ENT1 (T17_NumFornec, T17_Entrada) Values (1, True)");
    // Five units at 2 make the total of 10. No other movement exists, so the correct balances are
    // 5 for material 1 and 0 for the other two.
    Exec("Insert Into T18_ENT2 (T18_NumEntrada, T18_NumMaterial, T18_Qtd, T18_Valor, T18_Total) "
         "Values (1, 1, 5, 2, 10)");
    // Spoiled last, after the documents are in, so that nothing in this preparation overwrites the
    // wrong balances.
    SpoilBalances();
    SetUpdateAddress(ClosedAddress());
  }
  // Starts the main window, closing the presentation window and answering the start's boxes.
  void StartWatched() {
    // The watch must exist before Start, because a modal window opened during the start blocks it
    // until something answers.
    TModalWatch startUp(WithPresentation({}));
    Start({});
  }

  // There is no Where clause, so every material gets 99, a figure no correct balance here has.
  void SpoilBalances() { Exec("Update T04_MATE Set T04_EstqAtual = 99"); }
  std::vector<std::string> Balances() {
    return Rows("Select T04_NumMaterial, T04_EstqAtual From T04_MATE Order By T04_NumMaterial");
  }

  void SetUpdateAddress(const QUrl& address) {
    // The full qualification is needed: inside the class the bare name finds this one-argument
    // member, which hides the free function.
    quendor::testing::SetUpdateAddress(dm->SettingsFile(), address);
  }

  // T03_UltReordena `daysAgo` days before today (negative: empty).
  void SetLastRun(int daysAgo) {
    qorvan::TQORVANQuery query;
    query.SetSessionName(dm->Session1().SessionName());
    query.SetDatabaseName("Database1");
    query.SQL().Add("Update T03_CONF Set T03_UltReordena = :p00");
    // A negative `daysAgo` is raised to 0 so that the parameter first receives a valid date; the
    // Clear below then turns it into null. For example, 8 stores the date eight days back, while
    // -1 ends as null.
    Param(query, 0).SetAsDate(platform::ToDateTime(QDate::currentDate().addDays(-std::max(daysAgo, 0))));
    if (daysAgo < 0)
      Param(query, 0).Clear();
    query.ExecSQL();
  }
  // at() throws when T03_CONF has no row, so a missing settings record fails the test instead of
  // reading past the end.
  std::string LastRun() { return Rows("Select T03_UltReordena From T03_CONF").at(0); }

  // The presentation window of every start is closed; the rest goes to `handler`.
  static TModalWatch::THandler WithPresentation(TModalWatch::THandler handler) {
    // The handler is captured by value because the returned function outlives this call. It may be
    // empty, and is tested before use since calling an empty std::function throws.
    return [handler](QWidget* modal, int seen) {
      if (modal->objectName() == "Form080")
        QTest::keyClick(modal, Qt::Key_Escape);
      else if (handler)
        handler(modal, seen);
    };
  }

  // Runs FER_Reordena: `prepare` acts on the window before OK is pressed; the window's rows
  // ("Resultado|Registros" of each) are read when OK's work is over, and the window is closed.
  std::vector<std::string> Reorganise(const std::function<void(TForm050&)>& prepare,
                                      TModalWatch::THandler others) {
    std::vector<std::string> rows;
    // Capturing locals by reference works because the form runs modally inside trigger() below, so
    // they outlive every call of this handler.
    TModalWatch watch([&](QWidget* modal, int seen) {
      auto* form = qobject_cast<TForm050*>(modal);
      // Message boxes and other windows go to `others` when one is given; the watch records their
      // names and texts either way.
      if (form == nullptr) {
        if (others)
          others(modal, seen);
        return;
      }
      if (seen > 0)
        return; // back in front after a box or the recalculation
      prepare(*form);
      // Qt calls slots in the order they were connected, so this one runs after the form's own
      // handler for OK, when the results are in MemTable. Connecting it earlier than the form's
      // handler would read the rows before the work.
      QObject::connect(form->BotaoOK, &QPushButton::clicked, form, [this, form, &rows] {
        for (form->MemTable.First(); !form->MemTable.Eof(); form->MemTable.Next())
          rows.push_back(form->MemTable.FieldByName("Resultado").AsString() + "|" +
                         form->MemTable.FieldByName("Registros").AsString());
        // What the grid shows in its last column.
        QAbstractItemModel& grid = *form->DBGrid1->Model();
        RemovedTitle_ = grid.headerData(grid.columnCount() - 1, Qt::Horizontal).toString();
        // A test may call Reorganise more than once, so the values of an earlier run are dropped
        // first.
        RemovedShown_.clear();
        for (int row = 0; row < grid.rowCount(); ++row)
          RemovedShown_.push_back(grid.index(row, grid.columnCount() - 1).data().toString());
        // Closing the form ends its modal loop, which lets trigger() return.
        form->close();
      });
      // The click is queued so that this handler returns before OK's work starts and opens further
      // modal windows. A direct click would run the whole reorganisation inside the handler.
      QMetaObject::invokeMethod(form->BotaoOK, &QPushButton::click, Qt::QueuedConnection);
    });
    window->Action("FER_Reordena")->trigger();
    // Copied out because the watch dies with this call; each run replaces what the previous one
    // left.
    Boxes_ = watch.Boxes();
    Names_ = watch.Names();
    return rows;
  }

  std::vector<QString> Boxes_, Names_;
  QString RemovedTitle_;
  std::vector<QString> RemovedShown_;
};

// Gives record `n` of the data file a status byte that is neither active nor deleted, as damage does.
bool SpoilRecordStatus(const QString& dataFile, int n) {
  QFile file(dataFile);
  if (!file.open(QIODevice::ReadWrite))
    return false;
  const QByteArray header = file.read(qorvan::data_header::kSize);
  // A file shorter than its header has no usable field count or record length, so nothing is
  // written.
  if (header.size() != static_cast<qsizetype>(qorvan::data_header::kSize))
    return false;
  const auto field16 = [&](size_t offset) { return qFromLittleEndian<quint16>(header.constData() + offset); };
  // Records follow the header and the field definitions and are numbered from 1. For `n` = 2 this
  // skips the header, all field definitions and one record length, landing on the first byte of
  // the second record, its status.
  const qint64 at = qorvan::data_header::kSize +
                    qint64(qorvan::field_definition::kSize) * field16(qorvan::data_header::kFieldCount) +
                    qint64(n - 1) * field16(qorvan::data_header::kRecordLength);
  // A position past the end is refused, because writing there would lengthen the file instead of
  // damaging a record.
  return at + 1 <= file.size() && file.seek(at) && file.write("\x47", 1) == 1;
}

bool Contains(const std::vector<QString>& list, const QString& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

TEST_F(ReorganisationWindows, ByHandAHeldTableIsSkippedWithItsIndexAndAFlippedTableIsMended) {
  PrepareStock();
  dm->Database1().Close();
  // Patched while the database is closed and before the window starts, so the program meets the
  // damage already on disk.
  ASSERT_TRUE(PatchFile(Folder() + "T04_MATE.dat", "PORCA", "PORCO"));
  qorvan::test::ChildProcess other;
  ASSERT_EQ(other.Call("reorg_hold " + Folder().toStdString() + "T06_GRUP.dat"), "ok");
  const QByteArray heldIndex = FileBytes(Folder() + "T06_GRUP.idx");
  const QByteArray uncheckedIndex = FileBytes(Folder() + "T16_FUNC.idx");

  StartWatched();

  // The employees' row (the tenth) is unchecked by a click on its description.
  std::vector<std::string> rows = Reorganise(
      [](TForm050& form) {
        EXPECT_EQ(form.windowTitle(), "Reordena Arquivos");
        EXPECT_EQ(form.DBGrid1->Model()->rowCount(), 16);
        EXPECT_TRUE(
            form.Memo1->toPlainText().contains(QString::fromUtf8("Esta rotina irá reordenar os arquivos")));
        // Row 9 is the tenth, counted from 0; column 2 holds the description and column 0 the
        // check mark, so a click on the text must toggle the mark.
        const QModelIndex cell = form.DBGrid1->Model()->index(9, 2);
        EXPECT_EQ(cell.data().toString(), QString::fromUtf8("Funcionários"));
        // An item view takes mouse events on its viewport, and visualRect gives its rectangle in
        // the viewport's coordinates.
        QTest::mouseClick(form.DBGrid1->viewport(), Qt::LeftButton, {},
                          form.DBGrid1->visualRect(cell).center());
        EXPECT_EQ(form.DBGrid1->Model()->index(9, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
      },
      {});
  // Entry 3 is T04_MATE with its three materials. Entry 4 is the held T06_GRUP, which fails and
  // keeps a count of 0. Entry 9, the unchecked employees, still ends OK.
  const std::vector<std::string> expected = {"OK|0", "OK|0", "OK|1", "OK|3", "Erro|0", "OK|0",
                                             "OK|0", "OK|0", "OK|0", "OK|0", "OK|1",   "OK|1",
                                             "OK|0", "OK|0", "OK|0", "OK|0"};
  EXPECT_EQ(rows, expected);
  // The held table gives two boxes, one when exclusive access is refused and one when its records
  // cannot be counted.
  EXPECT_EQ(Boxes_, (std::vector<QString>{kHeldIndexText, kHeldCountText}));
  EXPECT_FALSE(Contains(Names_, "Form051")) << "a table in error stops the recalculation";
  EXPECT_EQ(FileBytes(Folder() + "T06_GRUP.idx"), heldIndex);
  EXPECT_EQ(FileBytes(Folder() + "T16_FUNC.idx"), uncheckedIndex);
  // The 99s are still there, which confirms through the data that the recalculation did not run.
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|99", "2|99", "3|99"}));
  // The flipped name was mended into a sound record that its index finds.
  EXPECT_EQ(Rows("Select T04_NumMaterial From T04_MATE Where T04_NomeMaterial = 'PORCO'"),
            std::vector<std::string>{"2"});

  // Once the other copy lets go, every table comes through and the balances are recalculated.
  ASSERT_EQ(other.Call("reorg_release"), "ok");
  rows = Reorganise([](TForm050&) {}, {});
  EXPECT_EQ(std::count(rows.begin(), rows.end(), std::string("Erro|0")), 0);
  // T06_GRUP is empty, so its count is 0 in both runs and only the status tells success from
  // failure.
  EXPECT_EQ(rows[4], "OK|0");
  // The streamed text is evaluated only when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(Boxes_.empty()) << Boxes_.front().toStdString();
  EXPECT_TRUE(Contains(Names_, "Form051"));
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|5", "2|0", "3|0"}));
  // A reorganisation by hand does not move the weekly one.
  EXPECT_EQ(LastRun(), QDate::currentDate().toString("dd/MM/yyyy").toStdString());
}

TEST_F(ReorganisationWindows, RecordsARepairRemovesAreCountedAndADamagedFileIsNotCalledInUse) {
  PrepareStock();
  // The window starts while the files are still intact; the damage comes afterwards, so it is the
  // run by hand that meets it.
  StartWatched();
  dm->Database1().Close();
  // Two materials lose their status byte; the cost centres' file is garbage and the suppliers' file is
  // empty, and no other copy of the program holds either.
  ASSERT_TRUE(SpoilRecordStatus(Folder() + "T04_MATE.dat", 2));
  ASSERT_TRUE(SpoilRecordStatus(Folder() + "T04_MATE.dat", 3));
  {
    // The inner block destroys both QFile objects, which flushes and closes the files before the
    // reorganisation opens them.
    QFile garbage(Folder() + "T07_CC.dat");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
    garbage.write(QByteArray(4096, '\x5a'));
    QFile empty(Folder() + "T08_FORN.dat");
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly | QIODevice::Truncate));
  }

  const std::vector<std::string> rows = Reorganise([](TForm050&) {}, {});
  ASSERT_EQ(rows.size(), 16u);
  // Three materials less the two with a spoiled status leave one, and the row still ends OK
  // although records were lost.
  EXPECT_EQ(rows[3], "OK|1");
  EXPECT_EQ(rows[5], "Erro|0");
  EXPECT_EQ(rows[6], "Erro|0");
  EXPECT_EQ(RemovedTitle_, "Removidos");
  ASSERT_EQ(RemovedShown_.size(), 16u);
  EXPECT_EQ(RemovedShown_[3], "2");
  // The other fifteen rows show 0, including the two files that could not be read.
  EXPECT_EQ(std::count(RemovedShown_.begin(), RemovedShown_.end(), QString("0")), 15);
  const auto corrupt = [](const char* table) {
    return "A tabela " + QString(table) + QString::fromUtf8(" está corrompida. \r") +
           QString::fromUtf8("Será necessário que restaure a cópia de segurança.");
  };
  const auto unreadable = [](const char* table) {
    return "Ocorreu um erro ao abrir a tabela " + QString(table) + ".\rTente novamente.";
  };
  // Each unreadable file gives a box from the verification and another from the count, table by
  // table. The removed materials raise no box of their own but appear in a summary at the end,
  // which is shown even though two tables failed.
  EXPECT_EQ(Boxes_, (std::vector<QString>{
                        corrupt("T07_CC.DAT"), unreadable("T07_CC.DAT"), corrupt("T08_FORN.DAT"),
                        unreadable("T08_FORN.DAT"),
                        QString::fromUtf8("Foram removidos registros danificados que não puderam ser "
                                          "recuperados:\rMateriais (T04_MATE.DAT): 2 registros\r\r"
                                          "Confira os dados destas tabelas. Se necessário, restaure a "
                                          "cópia de segurança.")}));
  for (const QString& box : Boxes_)
    EXPECT_FALSE(box.contains("em uso")) << box.toStdString();
  EXPECT_EQ(Rows("Select T04_NomeMaterial From T04_MATE"), std::vector<std::string>{"PARAFUSO"});
}

TEST_F(ReorganisationWindows, WithEveryRowUncheckedNoTableIsTouchedAndEveryRowEndsOK) {
  PrepareStock();
  const QByteArray index = FileBytes(Folder() + "T04_MATE.idx");
  StartWatched();
  const std::vector<std::string> rows = Reorganise(
      [](TForm050& form) {
        // This time the click lands in column 1, where the first test used column 2.
        for (int row = 0; row < 16; ++row)
          QTest::mouseClick(form.DBGrid1->viewport(), Qt::LeftButton, {},
                            form.DBGrid1->visualRect(form.DBGrid1->Model()->index(row, 1)).center());
      },
      {});
  ASSERT_EQ(rows.size(), 16u);
  // An unchecked table is still opened to count its records, so the row shows 3 although its index
  // file must stay byte for byte the same.
  EXPECT_EQ(rows[3], "OK|3");
  EXPECT_EQ(
      std::count_if(rows.begin(), rows.end(), [](const std::string& r) { return r.starts_with("OK|"); }), 16);
  EXPECT_EQ(FileBytes(Folder() + "T04_MATE.idx"), index);
  // Skipped rows are not errors, so the recalculation goes ahead and corrects the balances.
  EXPECT_TRUE(Contains(Names_, "Form051"));
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|5", "2|0", "3|0"}));
}

TEST_F(ReorganisationWindows, AMissingTableIsReportedAndStopsTheRecalculation) {
  PrepareStock();
  StartWatched();
  dm->Database1().Close();
  ASSERT_TRUE(QFile::remove(Folder() + "T12_KIT2.dat"));
  const std::vector<std::string> rows = Reorganise([](TForm050&) {}, {});
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(rows[8], "Erro|0");
  // The missing file is reported twice, first by the verification as not found and then by the
  // count as impossible to open.
  EXPECT_EQ(Boxes_,
            (std::vector<QString>{
                QString::fromUtf8("A tabela T12_KIT2.DAT não foi encontrada na pasta atual."),
                QString::fromUtf8("Ocorreu um erro ao abrir a tabela T12_KIT2.DAT.\rTente novamente.")}));
  EXPECT_FALSE(Contains(Names_, "Form051"));
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|99", "2|99", "3|99"}));
}

TEST_F(ReorganisationWindows, TheWeeklyRunComesOnceAWeekAtStartAndEndsWithASilentUpdateCheck) {
  PrepareStock();
  TInfoServer newer(200, "Versao=20\r\n");
  const std::string today = QDate::currentDate().toString("dd/MM/yyyy").toStdString();
  // The limit lies between 7 and 8 days: a run 7 days ago is not repeated, one 8 days ago is.
  const struct {
    int daysAgo; // -1: never ran
    bool runs;
  } cases[] = {{-1, true}, {8, true}, {7, false}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.daysAgo);
    // The last run and the balances are set again in every case, since a case that runs changes
    // both.
    SetLastRun(c.daysAgo);
    SpoilBalances();
    // Read back after it was set, as this value must survive the cases in which nothing runs.
    const std::string before = LastRun();
    // The server that offers a newer version is used in the first case alone; the others get an
    // address that gives no such answer.
    SetUpdateAddress(c.daysAgo < 0 ? newer.Address() : ClosedAddress());
    // The server's counter grows over the whole loop, so each case compares with its value at the
    // start.
    const int requests = newer.Requests();
    {
      TModalWatch watch(WithPresentation({}));
      Start({});
      EXPECT_EQ(Contains(watch.Names(), "Form052"), c.runs);
      EXPECT_EQ(Contains(watch.Names(), "Form051"), c.runs);
      const bool told =
          Contains(watch.Boxes(),
                   QString::fromUtf8("Já se encontra disponível uma nova atualização para esta versão.\r"
                                     "Utilize a opção <Atualiza Programa> para realizar esta operação."));
      // The case of 8 days also runs, but its update check finds nothing to offer, so this box
      // must not appear there.
      EXPECT_EQ(told, c.daysAgo < 0);
    }
    EXPECT_EQ(LastRun(), c.runs ? today : before);
    // The balances prove the recalculation independently of the window names: 5, 0 and 0 after a
    // run, 99 everywhere without one.
    EXPECT_EQ(Balances(), c.runs ? (std::vector<std::string>{"1|5", "2|0", "3|0"})
                                 : (std::vector<std::string>{"1|99", "2|99", "3|99"}));
    EXPECT_EQ(newer.Requests() - requests, c.daysAgo < 0 ? 1 : 0);
    // Stops the program so that the next case goes through a complete start of its own.
    Stop();
  }
}

} // namespace reorganisation_windows_test
} // namespace quendor::testing
