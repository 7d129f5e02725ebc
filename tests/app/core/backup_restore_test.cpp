// The backup window (by hand and the silent daily run) and the restore window, driven as a user would
// over a real data folder: the backup file's place and bytes, the messages, and the rows a restore
// brings back.

#include "app/core/Prog015.h"
#include "app/core/Prog016.h"
#include "app/core/program_end.h"
#include "tests/app/app_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

namespace quendor::testing {
namespace backup_restore_test {

const QString kDone = "Backup realizado com sucesso.";
const QString kAskReplace = QString::fromUtf8(
    "Já existe um arquivo de backup com este nome.\rDeseja excluir este arquivo e fazer um novo backup ?");
const QString kBackupFailed = QString::fromUtf8("Não foi possível realizar o backup dos dados.");
const QString kRestored = "O backup dos dados foi restaurado com sucesso.";
const QString kEnding =
    QString::fromUtf8("A execução será encerrada e será necessário acessar novamente o programa.");
const QString kRestoreFailed = QString::fromUtf8("Não foi possível restaurar o backup dos dados.");
const QString kRestoreMissing =
    QString::fromUtf8("Arquivo de origem do backup a ser restaurado não foi encontrado.");

// An unopenable file and an empty one both give an empty array, so two missing files would compare
// equal. The tests therefore check that the file exists, or compare with known bytes that are not
// empty.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ASSERT returns from this helper only: the failure is recorded, but the calling test goes on
// with its next line.
void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// Answers the boxes that open one after another, in order, while the returned script lives. One
// script for them all: separate watchers would each answer the first box.
TModalScript AnswerBoxes(TBoxLog& log, std::initializer_list<QMessageBox::StandardButton> buttons) {
  // One step for each button, in the order given, all writing to the same log. The log is taken by
  // reference and must outlive the returned script.
  std::vector<TModalScript::TStep> steps;
  for (auto button : buttons)
    steps.push_back(Box(log, button));
  return TModalScript(std::move(steps));
}

// Records and closes every modal window that opens while it lives: a run that must stay silent.
class TNoBoxWatch {
public:
  // Polls every 5 ms. The timer needs a running event loop: a modal box supplies one of its own
  // while it waits, otherwise the test has to wait with qWait.
  TNoBoxWatch() {
    Timer_.setInterval(5);
    QObject::connect(&Timer_, &QTimer::timeout, [this] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // A message box is recorded by its text, another window by its class name, so a failure
        // tells what opened.
        Opened.push_back(box != nullptr ? box->text() : QString(modal->metaObject()->className()));
        // done(0) ends the dialog's own loop, so the code that opened it goes on instead of
        // hanging the test.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
          dialog->done(0);
        else
          modal->close();
      }
    });
    Timer_.start();
  }
  // Declared before the timer and so destroyed after it: the timer's callback can't run on a
  // vector that is gone.
  std::vector<QString> Opened;

private:
  QTimer Timer_;
};

// Each test gets a data folder and a data module from the base fixture; this class adds the
// windows and the runs. The helpers return the box texts in order, so one comparison checks the
// wording, the sequence and the number of boxes.
class BackupRestore : public AppFolderTest {
protected:
  void SetUp() override {
    AppFolderTest::SetUp();
    // A successful restore asks for the program to end. With an action that does nothing the test
    // process lives on and can look at the restored rows, while ProgramEndRequested() still tells
    // that the end was asked for.
    SetProgramEndAction([] {});
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp, so no later test inherits the empty action.
    SetProgramEndAction(nullptr);
    AppFolderTest::TearDown();
  }

  QString Today() const { return TForm015::BackupFileName(QDate::currentDate()); }
  // Paths are made by plain appending, here and in the tests, which relies on Folder() ending with
  // a separator.
  QString FolderQ() const { return QString::fromStdString(Folder()); }
  QString BackupFile() const { return FolderQ() + "Backup/" + Today(); }
  // The backup files left in the data folder itself.
  QStringList StrayBackups() const { return QDir(FolderQ()).entryList({"*.bkp"}, QDir::Files); }

  // A backup window as the main window makes it: today's name proposed.
  std::unique_ptr<TForm015> NewBackupWindow(bool automatic = false) {
    // Made without a parent, so the unique_ptr is its only owner. The window isn't shown here:
    // RunByHand shows it when needed, and the daily run works without showing it.
    auto form = std::make_unique<TForm015>(nullptr);
    form->frArquivo->setText(Today());
    form->vBackupAutomatico = automatic;
    return form;
  }

  // One run by hand, clicking OK and answering the boxes it shows; returns their texts.
  std::vector<QString> RunByHand(TForm015& form, std::initializer_list<QMessageBox::StandardButton> answers) {
    TBoxLog log;
    // The script must be in place before the click: the click returns only after the run and its
    // modal boxes are over, so nothing after it could answer them.
    TModalScript script = AnswerBoxes(log, answers);
    // Shown on the first run only, so that a test can run the same window several times.
    if (!form.isVisible()) {
      EXPECT_TRUE(ShowActive(form));
    }
    QTest::mouseClick(form.BotaoOK, Qt::LeftButton);
    return log.Texts;
  }

  // The tables a backup file holds, and its description.
  std::vector<std::string> TablesIn(const QString& backup, std::string* description = nullptr) {
    std::string text;
    qorvan::TDateTime when = 0;
    std::vector<std::string> tables;
    // Asking the engine to read the file proves that it is a real backup and not merely a file
    // with the right name. EXPECT is used because ASSERT can't stand in a function that returns a
    // value.
    EXPECT_TRUE(dm->Database1().BackupInfo(backup.toStdString(), text, when, tables));
    if (description != nullptr)
      *description = text;
    return tables;
  }

  std::unique_ptr<TForm016> NewRestoreWindow() {
    auto form = std::make_unique<TForm016>(nullptr);
    // The restore window is handed file names, with their extension, where the backup itself lists
    // bare table names.
    for (const QString& table : DataTableNames())
      form->vListaTabelas << table + ".dat";
    EXPECT_TRUE(ShowActive(*form));
    return form;
  }

  std::vector<QString> Restore(TForm016& form, const QString& typed,
                               std::initializer_list<QMessageBox::StandardButton> answers) {
    // Replaces whatever path the edit holds. The window must already be visible, as
    // NewRestoreWindow leaves it, because nothing here shows it.
    form.frOrigem->SetText(typed);
    TBoxLog log;
    TModalScript script = AnswerBoxes(log, answers);
    QTest::mouseClick(form.BotaoOK, Qt::LeftButton);
    return log.Texts;
  }
};

TEST_F(BackupRestore, ByHandPlacesTodaysFileAndAsksBeforeReplacingIt) {
  // A fixed date with one-digit month and day shows the zero padding: 3 and 5 become 03 and 05.
  EXPECT_EQ(TForm015::BackupFileName(QDate(2024, 3, 5)), "b9QN-2024-03-05.bkp");
  // The folder must not exist yet, so that the first run proves it creates Backup itself.
  ASSERT_FALSE(QFileInfo::exists(FolderQ() + "Backup"));
  Exec("INSERT INTO T06_GRUP (T06_NomeGrupo) VALUES ('FERRAGENS')");

  auto form = NewBackupWindow();
  EXPECT_EQ(form->frOrigem1->text(), FolderQ() + "T*.dat");
  EXPECT_EQ(form->frDestino1->Text(), FolderQ() + "Backup");
  EXPECT_EQ(form->frDestino3->Text(), "");

  EXPECT_EQ(RunByHand(*form, {QMessageBox::Ok}), std::vector<QString>{kDone});
  ASSERT_TRUE(QFileInfo(BackupFile()).isFile());
  EXPECT_TRUE(StrayBackups().isEmpty());
  std::string description;
  std::vector<std::string> tables = TablesIn(BackupFile(), &description);
  std::vector<std::string> expected;
  for (const QString& table : DataTableNames())
    expected.push_back(table.toStdString());
  // Only the backup's list is sorted: the program's own list already runs upwards from T01_USUA to
  // T22_EMP2.
  std::sort(tables.begin(), tables.end());
  EXPECT_EQ(tables, expected);
  // rfind with position 0 can match only at the start, so this is a prefix test. The date is
  // known, but the time after it isn't.
  EXPECT_EQ(description.rfind(
                "Backup do dia " + QDate::currentDate().toString("dd/MM/yyyy").toStdString() + " ", 0),
            0u)
      << description;
  // The time can't be predicted, so only the length is compared: 14 characters of text, 10 of
  // date, a space and 8 of time make 33.
  EXPECT_EQ(description.size(), std::string("Backup do dia 05/03/2024 08:12:40").size());

  // No keeps the first backup byte for byte; Yes replaces it with one of the changed data.
  const QByteArray first = ReadAll(BackupFile());
  // The data has to change between the runs; otherwise a replaced backup might not be told from
  // the kept one.
  Exec("INSERT INTO T06_GRUP (T06_NomeGrupo) VALUES ('PARAFUSOS')");
  // A single box: after No the run ends with neither a success nor a failure message.
  EXPECT_EQ(RunByHand(*form, {QMessageBox::No}), std::vector<QString>{kAskReplace});
  EXPECT_EQ(ReadAll(BackupFile()), first);
  EXPECT_EQ(RunByHand(*form, {QMessageBox::Yes, QMessageBox::Ok}),
            (std::vector<QString>{kAskReplace, kDone}));
  EXPECT_NE(ReadAll(BackupFile()), first);
  EXPECT_TRUE(StrayBackups().isEmpty());
  EXPECT_TRUE(form->isVisible()) << "the window stays open after a run by hand";
}

TEST_F(BackupRestore, DailyRunMakesTodaysBackupOnceAndThenStaysSilent) {
  {
    // The inner block destroys the first window and its script before the silent run, so no answer
    // left over from the first can close a box that the second opens by mistake.
    auto form = NewBackupWindow(true);
    TBoxLog log;
    TModalScript script = AnswerBoxes(log, {QMessageBox::Ok});
    // Called directly on a window that was never shown, so the run can't depend on the window
    // being visible.
    form->BotaoOKClick();
    const QString destination = FolderQ() + "Backup";
    const QString expected =
        QString::fromUtf8("Backup diário realizado com sucesso.\r\rO nome do arquivo gerado foi ") + Today() +
        "\rNa pasta " + destination +
        "\r\rCopie este arquivo para um pendrive para se prevenir\rde qualquer problema que "
        "possa ocorrer\r\r" +
        QString::fromUtf8("É sua responsabilidade manter uma cópia do backup em outro local");
    EXPECT_EQ(log.Texts, std::vector<QString>{expected});
  }
  ASSERT_TRUE(QFileInfo(BackupFile()).isFile());
  const QByteArray first = ReadAll(BackupFile());
  Exec("INSERT INTO T06_GRUP (T06_NomeGrupo) VALUES ('PARAFUSOS')");

  // Started before the window is made, so that a box opened at any point of the second run is
  // caught.
  TNoBoxWatch watch;
  auto form = NewBackupWindow(true);
  form->BotaoOKClick();
  // Gives the 5 ms timer about twenty turns, so a window that opened without blocking the call
  // would be recorded too.
  QTest::qWait(100);
  // The text after << is evaluated only when the check fails, and then the vector has an element,
  // so front() is never called on an empty one.
  EXPECT_TRUE(watch.Opened.empty()) << watch.Opened.front().toStdString();
  EXPECT_EQ(ReadAll(BackupFile()), first);
  EXPECT_TRUE(StrayBackups().isEmpty());
}

TEST_F(BackupRestore, BadInputsStopBeforeTheEngineWithTheirMessageAndFocus) {
  const QString folderMessage = QString::fromUtf8("Não foi possível criar a pasta de destino para realizar o "
                                                  "backup.\rVerifique se você possui permissões para "
                                                  "isso e tente novamente. ");
  const QString noFolder =
      QString::fromUtf8("É necessário informar a pasta de destino para realizar o backup.");
  const QString noName =
      QString::fromUtf8("É necessário informar o nome do arquivo de destino para realizar o backup.");
  const QString notPlain = QString::fromUtf8("O nome do arquivo de backup não pode conter pastas.");
  // kNone marks a case whose focus isn't checked.
  enum TFocus { kNone, kDestination, kName };
  struct Case {
    QString destination, name, message;
    TFocus focus;
  };
  // Blanks count as no text. A name is refused for a slash, a backslash, a drive colon or for
  // being "..". In the last case the parent of the destination is missing too: the window creates
  // Backup inside an existing folder, but not a whole path of new ones.
  const Case cases[] = {
      {"", Today(), noFolder, kDestination},
      {"   ", Today(), noFolder, kDestination},
      {FolderQ() + "Backup", "  ", noName, kName},
      {FolderQ() + "Backup", "../fora.bkp", notPlain, kName},
      {FolderQ() + "Backup", "sub/dia.bkp", notPlain, kName},
      {FolderQ() + "Backup", "sub\\dia.bkp", notPlain, kName},
      {FolderQ() + "Backup", "c:dia.bkp", notPlain, kName},
      {FolderQ() + "Backup", "..", notPlain, kName},
      {FolderQ() + "falta/Backup", Today(), folderMessage, kNone},
  };
  auto form = NewBackupWindow();
  ASSERT_TRUE(ShowActive(*form));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination.toStdString() + " | " + c.name.toStdString());
    form->frDestino1->SetText(c.destination);
    form->frArquivo->setText(c.name);
    // Focus is put on the button first, so finding it in an edit afterwards proves that the run
    // moved it there.
    form->BotaoOK->setFocus();
    EXPECT_EQ(RunByHand(*form, {QMessageBox::Ok}), std::vector<QString>{c.message});
    if (c.focus == kDestination) {
      EXPECT_EQ(form->focusWidget(), form->frDestino1->Edit());
    } else if (c.focus == kName) {
      EXPECT_EQ(form->focusWidget(), form->frArquivo);
    }
  }
  EXPECT_FALSE(QFileInfo::exists(FolderQ() + "falta"));
  // Four cases and more name this valid folder with a bad file name; its absence shows that the
  // name is checked before the folder is created.
  EXPECT_FALSE(QFileInfo::exists(FolderQ() + "Backup"));
  EXPECT_FALSE(QFileInfo::exists(FolderQ() + "../fora.bkp"));
  EXPECT_TRUE(StrayBackups().isEmpty());
}

TEST_F(BackupRestore, AlternativeFolderCopyReplacesAnOldOneAndItsFailureIsToldAfterTheSuccess) {
  qorvan::test::TempDir alternativeDir;
  const QString alternative = QString::fromStdString(alternativeDir.Path().string());
  // Unlike the main destination, an old file here is replaced without a question: the run below
  // shows only the success box.
  WriteAll(alternative + "/" + Today(), "uma cópia antiga");
  // Set before the window is made, since a new window already shows this folder in frDestino3.
  dm->vPastaAlternat = alternative;
  {
    auto form = NewBackupWindow();
    EXPECT_EQ(form->frDestino3->Text(), alternative);
    EXPECT_EQ(RunByHand(*form, {QMessageBox::Ok}), std::vector<QString>{kDone});
  }
  ASSERT_TRUE(QFileInfo(BackupFile()).isFile());
  EXPECT_EQ(ReadAll(alternative + "/" + Today()), ReadAll(BackupFile()));
  // Hidden files are listed too, so a temporary with a leading dot would also be found.
  EXPECT_EQ(QDir(alternative).entryList(QDir::Files | QDir::Hidden), QStringList{Today()})
      << "no temporary left";

  // An alternative folder that is not there: the backup is placed, and the missing copy is told too.
  const QString missing = alternative + "/falta";
  dm->vPastaAlternat = missing;
  auto form = NewBackupWindow();
  // Three boxes: the question, because the first run left today's file in Backup, then the
  // success, then the copy that failed. The failed copy doesn't undo the backup.
  EXPECT_EQ(RunByHand(*form, {QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Ok}),
            (std::vector<QString>{
                kAskReplace, kDone,
                QString::fromUtf8("Não foi possível gravar a cópia do backup na pasta alternativa.\r") +
                    missing + "/" + Today()}));
  EXPECT_TRUE(QFileInfo(BackupFile()).isFile());
  EXPECT_TRUE(StrayBackups().isEmpty());
}

TEST_F(BackupRestore, DestinationOnAnotherFileSystemGetsTheWholeFile) {
  if (!QFileInfo(QString("/dev/shm")).isDir())
    GTEST_SKIP() << "no second file system at /dev/shm";
  // A rename can't cross file systems, so from here the finished file can reach its destination
  // only by being copied.
  qorvan::test::TempDir elsewhere("/dev/shm");
  const QString destination = QString::fromStdString(elsewhere.Path().string()) + "/Copias";
  auto form = NewBackupWindow();
  form->frDestino1->SetText(destination);
  EXPECT_EQ(RunByHand(*form, {QMessageBox::Ok}), std::vector<QString>{kDone});
  // The engine reads the table list back from the copied file, and it must name as many tables as
  // the program has.
  EXPECT_EQ(TablesIn(destination + "/" + Today()).size(), static_cast<size_t>(DataTableNames().size()));
  EXPECT_TRUE(StrayBackups().isEmpty());
}

TEST_F(BackupRestore, ABackupThatCannotBePlacedIsNoSuccessAndStaysInTheDataFolder) {
  // A folder stands where the file should go: the question comes, the engine succeeds, the move fails.
  ASSERT_TRUE(QDir().mkpath(BackupFile()));
  auto form = NewBackupWindow();
  const std::vector<QString> texts = RunByHand(*form, {QMessageBox::Yes, QMessageBox::Ok});
  // The engine writes the backup into the data folder and it is moved from there, so after a
  // failed move the good file is still at this path and the message names it.
  const QString kept = FolderQ() + Today();
  EXPECT_EQ(texts, (std::vector<QString>{
                       kAskReplace,
                       QString::fromUtf8("O backup foi gerado, mas não foi possível gravá-lo na pasta de "
                                         "destino.\r") +
                           BackupFile() + "\rO arquivo gerado ficou em " + kept}));
  EXPECT_EQ(TablesIn(kept).size(), static_cast<size_t>(DataTableNames().size()));
  // The Yes to replacing doesn't remove a folder that stands in the file's place.
  EXPECT_TRUE(QFileInfo(BackupFile()).isDir());
}

TEST_F(BackupRestore, EveryTableFileOfTheFolderIsBackedUpAndNothingElse) {
  // The lower-case name shows that a table is found whatever the case of its first letter, and
  // that it needn't be one of the program's own.
  Exec("CREATE TABLE t30_extra (Codigo INTEGER)");
  ASSERT_TRUE(QDir().mkdir(FolderQ() + "T40_PASTA.dat")); // a folder: never listed
  // Its name doesn't start with T. If it were taken for a table, its contents would make the whole
  // backup fail, as T99_LIXO.dat does in the next test.
  WriteAll(FolderQ() + "X01_OUTRO.dat", "não é tabela do programa");
  auto form = NewBackupWindow();
  EXPECT_EQ(RunByHand(*form, {QMessageBox::Ok}), std::vector<QString>{kDone});
  const std::vector<std::string> tables = TablesIn(BackupFile());
  // The program's sixteen tables and t30_extra make 17; the folder T40_PASTA.dat adds nothing.
  EXPECT_EQ(tables.size(), static_cast<size_t>(DataTableNames().size() + 1));
  EXPECT_NE(std::find(tables.begin(), tables.end(), "t30_extra"), tables.end());
}

TEST_F(BackupRestore, EngineFailureKeepsTheOldBackupAndPlacesNothing) {
  const QByteArray old = "o backup de ontem";
  ASSERT_TRUE(QDir().mkpath(FolderQ() + "Backup"));
  WriteAll(BackupFile(), old);

  struct Case {
    const char* name;
    // spoil causes the failure and mend removes it, so that each case starts from a healthy
    // folder. Only EXPECTs stand between them in the loop, so a failed check doesn't skip mend.
    std::function<void()> spoil, mend;
  };
  // Another session holding a table exclusively, and a "T*.dat" file that is no table.
  auto other = std::make_unique<qorvan::TQORVANSession>();
  qorvan::TQORVANTable held;
  const Case cases[] = {
      {"a table held exclusively by another session",
       [&] {
         // The session is named and opened first, because the table finds it by that name. A
         // separate session is needed for the exclusive hold to stand in the way of the data
         // module's own.
         other->SetSessionName("Outra");
         other->SetPrivateDir(Folder());
         other->Open();
         held.SetSessionName("Outra");
         held.SetDatabaseName(Folder());
         held.SetTableName("T06_GRUP");
         held.SetExclusive(true);
         held.Open();
       },
       [&] {
         // The table closes before the session it belongs to.
         held.Close();
         other->Close();
       }},
      {"a table file that is no table", [&] { WriteAll(FolderQ() + "T99_LIXO.dat", QByteArray(4096, 'x')); },
       [&] { QFile::remove(FolderQ() + "T99_LIXO.dat"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    auto form = NewBackupWindow();
    EXPECT_EQ(RunByHand(*form, {QMessageBox::Yes, QMessageBox::Ok}),
              (std::vector<QString>{kAskReplace, kBackupFailed}));
    // The old backup survives even though the user agreed to replace it: it is given up only once
    // the engine has made a new one.
    EXPECT_EQ(ReadAll(BackupFile()), old);
    EXPECT_EQ(QDir(FolderQ() + "Backup").entryList(QDir::Files | QDir::Hidden), QStringList{Today()});
    EXPECT_TRUE(StrayBackups().isEmpty());
    c.mend();
  }
}

TEST_F(BackupRestore, RestoreBringsBackTheRowsOfTheBackupAndEndsTheProgram) {
  Exec("INSERT INTO T06_GRUP (T06_NomeGrupo) VALUES ('FERRAGENS')");
  Exec("INSERT INTO T06_GRUP (T06_NomeGrupo) VALUES ('PARAFUSOS')");
  {
    auto form = NewBackupWindow();
    ASSERT_EQ(RunByHand(*form, {QMessageBox::Ok}), std::vector<QString>{kDone});
  }
  // One row changed, one deleted and one added, so the restore has to undo each kind of change.
  Exec("UPDATE T06_GRUP SET T06_NomeGrupo = 'PREGOS' WHERE T06_NomeGrupo = 'FERRAGENS'");
  Exec("DELETE FROM T06_GRUP WHERE T06_NomeGrupo = 'PARAFUSOS'");
  Exec("INSERT INTO T06_GRUP (T06_NomeGrupo) VALUES ('TINTAS')");
  const char* groups = "SELECT T06_NumGrupo, T06_NomeGrupo FROM T06_GRUP ORDER BY T06_NumGrupo";
  // TINTAS gets 3 and not 2: the number of the deleted PARAFUSOS isn't given out again.
  ASSERT_EQ(Rows(groups), (std::vector<std::string>{"1|PREGOS", "3|TINTAS"}));

  auto form = NewRestoreWindow();
  EXPECT_EQ(form->frDestino->text(), FolderQ());
  // The file list starts in Backup/; a click on the file fills the edit with its full path.
  ASSERT_EQ(form->JvFileListBox1->count(), 1);
  // The count was asserted just before, because item(0) is null in an empty list.
  QListWidgetItem* item = form->JvFileListBox1->item(0);
  EXPECT_EQ(item->text(), Today());
  // A list widget takes its mouse events on the viewport, and visualItemRect gives the item's
  // place in the viewport's coordinates.
  QTest::mouseClick(form->JvFileListBox1->viewport(), Qt::LeftButton, {},
                    form->JvFileListBox1->visualItemRect(item).center());
  EXPECT_EQ(form->frOrigem->Text(), BackupFile());

  // Restore() isn't used here: it would overwrite the path that the click has just filled in.
  TBoxLog log;
  TModalScript script = AnswerBoxes(log, {QMessageBox::Ok, QMessageBox::Ok});
  QTest::mouseClick(form->BotaoOK, Qt::LeftButton);
  EXPECT_EQ(log.Texts, (std::vector<QString>{kRestored, kEnding}));
  EXPECT_TRUE(ProgramEndRequested());
  // Group 3 is gone and 1 and 2 are as they were: the restore replaces the table's contents and
  // doesn't merge them with the present rows.
  EXPECT_EQ(Rows(groups), (std::vector<std::string>{"1|FERRAGENS", "2|PARAFUSOS"}));
  // The settings row is replaced as well, not added a second time.
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM T03_CONF"), std::vector<std::string>{"1"});
}

TEST_F(BackupRestore, RestoreRefusesMissingAndForeignFilesAndAcceptsAQuotedPath) {
  Exec("INSERT INTO T06_GRUP (T06_NomeGrupo) VALUES ('FERRAGENS')");
  {
    auto form = NewBackupWindow();
    ASSERT_EQ(RunByHand(*form, {QMessageBox::Ok}), std::vector<QString>{kDone});
  }
  // With the table emptied, a row found later can only have come from the backup.
  Exec("DELETE FROM T06_GRUP");
  // Named just like a real backup, so only its contents can make the restore refuse it.
  const QString foreign = FolderQ() + "Backup/b9QN-2000-01-01.bkp";
  WriteAll(foreign, QByteArray(2048, 'z'));

  auto form = NewRestoreWindow();
  EXPECT_EQ(Restore(*form, FolderQ() + "Backup/falta.bkp", {QMessageBox::Ok}),
            std::vector<QString>{kRestoreMissing});
  // A folder exists at this path but isn't a file, so it gets the same message as a missing one.
  EXPECT_EQ(Restore(*form, FolderQ() + "Backup", {QMessageBox::Ok}), std::vector<QString>{kRestoreMissing});
  EXPECT_EQ(Restore(*form, foreign, {QMessageBox::Ok}), std::vector<QString>{kRestoreFailed});
  EXPECT_TRUE(form->isVisible());
  // A failed restore leaves the program running and the window open, and the tables stay as they
  // were.
  EXPECT_FALSE(ProgramEndRequested());
  EXPECT_TRUE(Rows("SELECT T06_NomeGrupo FROM T06_GRUP").empty());

  // The same window tries again, with the path pasted between double quotes.
  EXPECT_EQ(Restore(*form, "\"" + BackupFile() + "\"", {QMessageBox::Ok, QMessageBox::Ok}),
            (std::vector<QString>{kRestored, kEnding}));
  EXPECT_TRUE(ProgramEndRequested());
  EXPECT_EQ(Rows("SELECT T06_NomeGrupo FROM T06_GRUP"), std::vector<std::string>{"FERRAGENS"});
}

} // namespace backup_restore_test
} // namespace quendor::testing
