// The shared routines: registration numbers, the date range of report criteria, copying a chosen file
// into a folder, deleting leftover files of the data folder, opening a program and the desktop launcher.

#include "app/core/shared_routines.h"
#include "platform/ui/date_edit.h"
#include "tests/app/app_test_support.h"
#include "tests/support/test_scale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace quendor::testing {
namespace shared_routines_test {

// The temporary stream closes at the end of the statement, so the bytes are on disk before the
// next line reads, copies or runs the file. Binary mode keeps line ends as given. A failed write
// is not reported here; it shows up only in the expectations that follow.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A file that cannot be opened gives a marker text rather than an empty string, so a failed
// comparison tells a missing file from an empty one.
std::string ReadText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return "<missing>";
  return file.readAll().toStdString();
}

// Names only, without descending into subfolders; a subfolder's own name is in the set too. The
// set sorts them, so the order in which the directory is listed has no effect on a comparison.
std::set<std::string> FilesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

TEST(CpfCnpj, FormatKeepsTheDigitsAndPlacesTheSeparators) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // Only digits survive, and their count picks the layout: fourteen are grouped 2.3.3/4-2 and
  // eleven 3.3.3-2. Any other count comes back as bare digits, as "12..34" gives "1234", and ten
  // or fifteen digits get no separators.
  const Case cases[] = {
      {"12.345.678/0001-95", "12.345.678/0001-95"},
      {"12345678000195", "12.345.678/0001-95"},
      {" 12 345 678 0001 95x", "12.345.678/0001-95"},
      {"123.456.789-01", "123.456.789-01"},
      {"12345678901", "123.456.789-01"},
      {"12..34", "1234"},
      {"1234567890", "1234567890"},
      {"123456789012345", "123456789012345"},
      {"", ""},
      {"abc", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatCpfCnpj(QString::fromUtf8(c.input)).toStdString(), c.expected) << c.input;
}

TEST(CpfCnpj, ValidityByTheTwoCheckDigits) {
  struct Case {
    const char* input;
    bool valid;
  };
  // The check digits are weighted sums modulo 11, the digit being 11 minus the remainder, or 0 for
  // a remainder of 0 or 1. For 11.222.333/0001 the first sum is 102, remainder 3, digit 8; with
  // that 8 included the second is 120, remainder 10, digit 1: hence 81. For 11.222.333/1003 the
  // first sum is 111, remainder 1, so the digit is 0.
  const Case cases[] = {
      {"", true},                    // the number is optional
      {"./-", true},                 // no digit at all
      {"11.222.333/0001-81", true},  // both check digits right
      {"11222333000181", true},      // without separators
      {"11.222.333/0001-82", false}, // second check digit wrong
      {"11.222.333/0001-91", false}, // first check digit wrong
      {"12.345.678/0001-95", true},
      {"123.456.789-01", false}, // eleven digits are no CNPJ
      {"11.222.333/0001-8", false},
      {"00.000.000/0000-00", true}, // remainders 0 give the digit 0
      {"11.222.333/1003-05", true}, // first remainder 1: digit 0
      {"11.222.333/1006-40", true}, // second remainder 1: digit 0
      {"11.222.333/1006-4A", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsValidCnpj(QString::fromUtf8(c.input)), c.valid) << c.input;
}

// A report's criteria: two date edits on a window that has the focus.
class DateRange : public ::testing::Test {
protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&form);
    // The second argument is the name under which CheckDateRange is later asked to find the field,
    // so it must stay equal to the text passed in the tests. The form is the parent and deletes
    // the fields; the pointers own nothing.
    start = new platform::TDateEdit(&form, "frDataIni");
    end = new platform::TDateEdit(&form, "frDataFim");
    // A neutral place for the focus: starting from here, a test can tell whether the check moved
    // it.
    other = new QLineEdit(&form);
    layout->addWidget(start);
    layout->addWidget(end);
    layout->addWidget(other);
    ASSERT_TRUE(ShowActive(form));
  }

  QWidget form;
  platform::TDateEdit* start = nullptr;
  platform::TDateEdit* end = nullptr;
  QLineEdit* other = nullptr;
};

TEST_F(DateRange, MessagesAndFocusForEachRefusal) {
  struct Case {
    QDate start, end;
    const char* message; // none: accepted
    // Read only when a message is expected; its value in the accepted cases means nothing.
    bool focusOnStart;
  };
  const QDate d1(2023, 1, 10), d2(2023, 1, 11);
  // With both dates missing the initial one is reported, so it is checked first. A range of one
  // day, d1 to d1, is accepted.
  const Case cases[] = {
      {QDate(), d1, "A data inicial precisa ser informada.", true},
      {QDate(), QDate(), "A data inicial precisa ser informada.", true},
      {d1, QDate(), "A data final precisa ser informada.", false},
      {d2, d1, "A data final tem que ser igual ou posterior à inicial.", false},
      {d1, d1, nullptr, false},
      {d1, d2, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message ? c.message : "accepted");
    start->SetDate(c.start);
    end->SetDate(c.end);
    // Reset in each round, or the focus left by the previous refusal could pass for the result of
    // this one.
    other->setFocus();
    TBoxLog log;
    // The answer is prepared before the call, because the message box is modal and CheckDateRange
    // does not return until somebody closes it.
    if (c.message)
      AnswerNextBox(log, QMessageBox::Ok);
    const bool accepted = CheckDateRange(&form, "frDataIni", "frDataFim");
    EXPECT_EQ(accepted, c.message == nullptr);
    if (c.message) {
      // Stops the test here if no box came up, since the next line reads the first entry.
      ASSERT_EQ(log.Texts.size(), 1u);
      EXPECT_EQ(log.Texts[0], QString::fromUtf8(c.message));
      // The focus lands on the editor inside the date field, not on the TDateEdit itself. A
      // reversed range sends the user to the final date.
      EXPECT_EQ(form.focusWidget(), c.focusOnStart ? start->Edit() : end->Edit());
    } else {
      EXPECT_EQ(form.focusWidget(), other);
    }
  }
}

TEST_F(DateRange, AnIncompleteDateCountsAsNone) {
  // The text goes straight into the inner editor, as half-finished typing would leave it, instead
  // of through SetDate. The refusal is then the one for a missing date, with no message of its own
  // for a malformed one.
  start->Edit()->setText("12/34/20");
  end->SetDate(QDate(2023, 1, 1));
  TBoxLog log;
  AnswerNextBox(log, QMessageBox::Ok);
  EXPECT_FALSE(CheckDateRange(&form, "frDataIni", "frDataFim"));
  EXPECT_EQ(log.Texts, std::vector<QString>{"A data inicial precisa ser informada."});
}

TEST_F(DateRange, AFieldThatIsNotThereIsAProgrammingError) {
  // A wrong field name throws instead of returning false, so a slip in the calling code cannot be
  // taken for a refusal of the user's dates.
  EXPECT_THROW(CheckDateRange(&form, "frDataIni", "frNada"), std::logic_error);
}

class CopyToFolder : public ::testing::Test {
protected:
  QString Path(const std::string& name) const { return QString::fromStdString(dir.File(name)); }
  qorvan::test::TempDir dir;
};

TEST_F(CopyToFolder, CopiesIntoTheFolderReplacingAFileOfThatName) {
  QDir().mkdir(Path("Fotos"));
  WriteText(dir.File("peca.jpg"), "nova");
  // The old content is deliberately longer than the new. Overwriting without cutting the file
  // would leave "novaga e mais longa" instead of "nova".
  WriteText(dir.File("Fotos/peca.jpg"), "antiga e mais longa");
  EXPECT_EQ(CopyFileToFolder(Path("peca.jpg"), Path("Fotos/")), Path("Fotos/peca.jpg"));
  EXPECT_EQ(ReadText(Path("Fotos/peca.jpg")), "nova");
}

// The destination folder does not exist beforehand: the copy makes it, but only when its parent is
// already there, as the next test shows.
TEST_F(CopyToFolder, CreatesOneMissingLevel) {
  WriteText(dir.File("peca.jpg"), "foto");
  EXPECT_EQ(CopyFileToFolder(Path("peca.jpg"), Path("Fotos/")), Path("Fotos/peca.jpg"));
  EXPECT_EQ(ReadText(Path("Fotos/peca.jpg")), "foto");
}

TEST_F(CopyToFolder, AFolderThatCannotBeCreatedIsReportedAndGivesNoPath) {
  WriteText(dir.File("peca.jpg"), "foto");
  TBoxLog log;
  AnswerNextBox(log, QMessageBox::Ok);
  // Two levels are missing here, "falta" and "Fotos", and only the last one would be created, so
  // the copy gives up. A null QString equals an empty one, so this checks that the path is empty,
  // not that it is null.
  EXPECT_EQ(CopyFileToFolder(Path("peca.jpg"), Path("falta/Fotos/")), QString());
  EXPECT_EQ(log.Texts,
            std::vector<QString>{QString::fromUtf8(
                "Não foi possível criar a pasta de destino para gravar o arquivo.\rVerifique se você "
                "possui permissões para isso e tente novamente. ")});
  // The refusal leaves no half-made path behind.
  EXPECT_FALSE(QFile::exists(Path("falta")));
}

// The returned path is the folder plus the bare file name whether or not anything was copied, so a
// path coming back is no proof that the file exists. Copying a file onto itself must be avoided,
// as clearing the target first would destroy the source.
TEST_F(CopyToFolder, AFileAlreadyInTheFolderOrNoSourceIsNotCopied) {
  QDir().mkdir(Path("Fotos"));
  WriteText(dir.File("Fotos/peca.jpg"), "foto");
  // Chosen from inside the folder: the same path back, the file untouched.
  EXPECT_EQ(CopyFileToFolder(Path("Fotos/peca.jpg"), Path("Fotos/")), Path("Fotos/peca.jpg"));
  EXPECT_EQ(ReadText(Path("Fotos/peca.jpg")), "foto");
  // A bare name that names no file: the path in the folder, nothing written.
  EXPECT_EQ(CopyFileToFolder("peca-que-nao-existe.jpg", Path("Fotos/")),
            Path("Fotos/peca-que-nao-existe.jpg"));
  EXPECT_FALSE(QFile::exists(Path("Fotos/peca-que-nao-existe.jpg")));
  // No source: the folder's path alone, nothing copied.
  EXPECT_EQ(CopyFileToFolder("", Path("Fotos/")), Path("Fotos/"));
  // Looks at the folder after the three calls together: none of them added or removed a file.
  EXPECT_EQ(FilesIn(dir.File("Fotos")), std::set<std::string>{"peca.jpg"});
}

TEST(FileMasks, MatchWithoutRegardToCaseAndWithAnOptionalExtension) {
  struct Case {
    const char* mask;
    const char* name;
    bool matches;
  };
  // "?" takes exactly one character: in "T?9*.*" it uses up the 9 of "T9.x", and the mask's own 9
  // then meets the dot and fails. A final ".*" also accepts a name without a dot, so "T05*.*"
  // matches "T05". Other extensions must match to the end, which is why "DBKX" is refused for
  // "DBK".
  const Case cases[] = {
      {"T*.DBK", "T01_USUA.DBK", true},
      {"T*.DBK", "t01_usua.dbk", true},
      {"T*.DBK", "T01_USUA.dat", false},
      {"T*.DBK", "X01_USUA.DBK", false},
      {"T*.DBK", "T01_USUA.DBKX", false},
      {"T05*.*", "T05_ANTIGA.DAT", true},
      {"T05*.*", "t05_antiga.idx", true},
      {"T05*.*", "T05", true},
      {"T05*.*", "T05_SEM_EXT", true},
      {"T05*.*", "T04_MATE.DAT", false},
      {"T05*.*", "T005.DAT", false},
      {"T?9*.*", "T9.x", false},
      {"T0?*.*", "T09.x", true},
      {"*", "qualquer", true},
      {"T01_USUA.IDX", "T01_USUA.idx", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FileMaskMatches(c.mask, c.name), c.matches) << c.mask << " " << c.name;
}

class LeftoverFiles : public ::testing::Test {
protected:
  void Create(std::initializer_list<const char*> names) {
    for (const char* name : names)
      WriteText(dir.File(name), "x");
  }
  QString Folder() const { return QString::fromStdString(dir.Path().string() + "/"); }
  qorvan::test::TempDir dir;
};

TEST_F(LeftoverFiles, OnlyMatchingFilesOfTheFolderGo) {
  // The settings table's file, here in mixed case, is what permits any deletion; the next test
  // leaves it out.
  Create(
      {"t03_conf.DAT", "T04_MATE.DAT", "T05_OLD.DAT", "t05_old.idx", "T05", "T01_USUA.DBK", "Quendor9.ini"});
  // The folder's name fits the mask but it is no file, and the copy inside Backup fits too but
  // lies one level down. Both must survive.
  std::filesystem::create_directory(dir.File("T05_PASTA"));
  std::filesystem::create_directory(dir.File("Backup"));
  WriteText(dir.File("Backup/T05_COPIA.DAT"), "x");
  DeleteFilesBesideProgram(Folder(), "T05*.*");
  EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"t03_conf.DAT", "T04_MATE.DAT", "T01_USUA.DBK",
                                                        "Quendor9.ini", "T05_PASTA", "Backup"}));
  EXPECT_TRUE(std::filesystem::exists(dir.File("Backup/T05_COPIA.DAT")));
}

TEST_F(LeftoverFiles, NothingGoesInAFolderWithoutTheSettingsTable) {
  // Both masks used below have a file to match, so an unchanged folder proves that the missing
  // T03_CONF file stopped them.
  Create({"T04_MATE.DAT", "T05_OLD.DAT", "T01_USUA.DBK"});
  DeleteFilesBesideProgram(Folder(), "T05*.*");
  DeleteFilesBesideProgram(Folder(), "T*.DBK");
  EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"T04_MATE.DAT", "T05_OLD.DAT", "T01_USUA.DBK"}));
}

TEST_F(LeftoverFiles, AFileThatCannotGoDoesNotStopTheOthers) {
  // The names A and C lie on either side of B, so a deletion that stopped at B would leave one of
  // them in a sorted listing, whichever end it began from.
  Create({"T03_CONF.dat", "T05_A.DAT", "T05_C.DAT"});
  // A folder of that name cannot be deleted as a file; the files around it still go.
  std::filesystem::create_directory(dir.File("T05_B.DAT"));
  DeleteFilesBesideProgram(Folder(), "T05*.*");
  EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"T03_CONF.dat", "T05_B.DAT"}));
}

TEST(OpenDocument, StartsAProgramWithItsArgumentsAndNoShell) {
  qorvan::test::TempDir dir;
  // The space in the name checks that the program's path is handed over whole and not split like
  // the arguments.
  const std::string script = dir.File("programa de teste.sh");
  const std::string out = dir.File("saida.txt");
  // The script prints one argument per line into a temporary file and renames it at the end. The
  // output name therefore appears only once the content is complete, and the wait below can go by
  // existence alone.
  WriteText(script,
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out + ".tmp'\nmv '" + out + ".tmp' '" + out + "'\n");
  chmod(script.c_str(), 0700);
  // Double quotes group "dois tres" into one argument and are dropped. "$HOME;touch" must arrive
  // literally: a shell would expand the variable and run touch as a second command.
  OpenDocument(QString::fromStdString(script), "um \"dois tres\" $HOME;touch");
  // OpenDocument does not hand back the program's end, so the test polls for the file, up to a
  // limit that only a hang should reach.
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(out); }, qorvan::test::HangGuardMs()));
  EXPECT_EQ(ReadText(QString::fromStdString(out)), "um\ndois tres\n$HOME;touch\n");
}

TEST(OpenDocument, AMissingFileIsIgnored) {
  // There is no expectation to read: the test passes when the call returns without an exception.
  OpenDocument("/nao/existe/Help9.exe", "");
}

TEST(DesktopLauncher, ExecQuotesEachArgument) {
  const QString text =
      DesktopEntryText("Quendor 9", "/opt/meus programas/quendor", "/home/ana/Dados $A \"x\" 100%/");
  // Exec is escaped twice: quoting puts a backslash before $, " and \, then the entry's string
  // rule doubles the backslashes, so $ becomes \\$ in the file. A percent sign is doubled because
  // a single one starts a field code. Path takes the folder as it is, since it is neither quoted
  // nor split.
  EXPECT_EQ(text.toStdString(),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Quendor 9\n"
            "Comment=Quendor 9\n"
            "Exec=\"/opt/meus programas/quendor\" --data \"/home/ana/Dados \\\\$A \\\\\"x\\\\\" "
            "100%%/\"\n"
            "Path=/home/ana/Dados $A \"x\" 100%/\n"
            "Terminal=false\n");
  // A backslash in a quoted argument is written as four.
  EXPECT_NE(DesktopEntryText("Q", "/a\\b", "/d/").indexOf("Exec=\"/a\\\\\\\\b\""), -1);
}

class DesktopShortcut : public AppFolderTest {};

TEST_F(DesktopShortcut, WritesTheLauncherInTheDesktopFolderReplacingTheOldOne) {
  const QString desktop = DesktopFolder();
  // An assertion and not an expectation: if the folder is not the one set in the environment, the
  // test ends before it writes to or deletes from another desktop.
  ASSERT_EQ(desktop, qEnvironmentVariable("XDG_DESKTOP_DIR"));
  const QString path = desktop + "/Quendor 9.desktop";
  WriteText(path.toStdString(), "antigo");
  CreateDesktopShortcut("Quendor 9");
  const std::string text = ReadText(path);
  EXPECT_NE(text.find("Name=Quendor 9\n"), std::string::npos) << text;
  // Built without escaping, so it matches the launcher only while both paths are free of the
  // characters that Exec escapes.
  const std::string exec =
      "Exec=\"" + QCoreApplication::applicationFilePath().toStdString() + "\" --data \"" + Folder() + "\"\n";
  EXPECT_NE(text.find(exec), std::string::npos) << text;
  EXPECT_NE(text.find("Path=" + Folder() + "\n"), std::string::npos) << text;
  // The other permission bits are masked out; only the owner's execute bit matters to this check.
  EXPECT_EQ(QFile::permissions(path) & QFile::ExeOwner, QFile::ExeOwner);
  // A name with an extension: the extension is replaced.
  CreateDesktopShortcut("Quendor.old");
  EXPECT_TRUE(QFile::exists(desktop + "/Quendor.desktop"));
  // Removes both launchers so that they do not remain in the desktop folder for later tests.
  QFile::remove(path);
  QFile::remove(desktop + "/Quendor.desktop");
}

} // namespace shared_routines_test
} // namespace quendor::testing
