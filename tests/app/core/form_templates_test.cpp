// The four form templates driven through small descendants over a real data folder, the way the
// registers and look-ups use them: searches on the data module's queries, the list and edit tabs, the
// keys of the grids, the column-title sorts, closing, and the look-up dialog's choice.

#include "app/core/Prog940.h"
#include "app/core/Prog942.h"
#include "app/core/Prog944.h"
#include "app/core/Prog945.h"
#include "app/core/scratch_query.h"
#include "platform/ui/document_tabs.h"
#include "tests/app/app_test_support.h"
#include "tests/support/test_scale.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QMainWindow>
#include <QPointer>
#include <QTabBar>
#include <functional>

namespace quendor::testing {
namespace form_templates_test {

// Owns a form that may free itself when it closes.
template <class TForm> struct TFormRef {
  // The QPointer turns null by itself when the form is destroyed. If the form freed itself on
  // closing, the destructor's delete therefore acts on null and does nothing, and if the form is
  // still alive it is freed here. After such a close operator-> and get() return null, so a test
  // must not use the form through them any more.
  QPointer<TForm> form = new TForm;
  ~TFormRef() { delete form.data(); }
  TForm* operator->() const { return form.data(); }
  TForm* get() const { return form.data(); }
};

// The groups' search of the register screens: every live group whose name contains the filter.
void FillGroupSearch(qorvan::TQORVANQuery& query, const QString& filter) {
  FillQuery(query, {"Select * From T06_GRUP ", "Where ", "T06_Exclusao is Null and ",
                    "T06_NomeGrupo like :p00  ", "Order By T06_NomeGrupo   "});
  // The filter travels as the parameter :p00 and is not pasted into the SQL. The percent signs on
  // both sides make it match anywhere in the name: "ET" becomes "%ET%" and finds BETA, while an
  // empty filter becomes "%%" and finds each live group.
  Param(query, 0).SetAsString("%" + filter.toStdString() + "%");
}

// An inclusion screen with two fields in its group box.
class TGroupInclusion : public TForm940 {
public:
  TGroupInclusion() {
    frNome = new platform::TTextEdit(GroupBox1, "frNome", 30, true);
    frCodigo = new platform::TTextEdit(GroupBox1, "frCodigo", 10);
    auto* fields = new QGridLayout(GroupBox1);
    fields->addWidget(frNome, 0, 0);
    fields->addWidget(frCodigo, 1, 0);
    GroupBox1->setMinimumSize(300, 120);
  }
  platform::TTextEdit* frNome;
  platform::TTextEdit* frCodigo;
};

// An alteration screen: the groups' search, and Altera copies the current row into the edit fields.
class TGroupAlteration : public TForm942 {
public:
  TGroupAlteration() {
    // The order given here fixes the column indexes used by the tests: 0 is the group's number and
    // 1 its name.
    DBGrid1->SetColumns({{"T06_NumGrupo", "No.", {}}, {"T06_NomeGrupo", "Grupo", {}}});
    frNome = new platform::TTextEdit(GroupBox1, "frNome", 30, true);
    frDesativado = new platform::TTextEdit(GroupBox1, "frDesativado", 1);
    auto* fields = new QGridLayout(GroupBox1);
    fields->addWidget(frNome, 0, 0);
    fields->addWidget(frDesativado, 1, 0);
  }
  // Runs the template's activation first and then counts the call, so a test can tell that the
  // override was reached through a base class pointer.
  void FormActivate() override {
    TForm942::FormActivate();
    ++Activations;
  }
  void BotaoFiltrarClick() override {
    FillGroupSearch(DM().Query2(), frFiltro->text());
    // The key field is passed along with the query; a repeated search on this screen keeps the row
    // that was current. The exclusion screen below loads its rows without a key.
    LoadClientDS(DM().Query2(), "T06_NumGrupo");
  }
  void DBGrid1DblClick() override { BotaoAlteraClick(); }
  void BotaoAlteraClick() override {
    // Counted before the hidden-grid check, so the counter holds the calls of the handler and not
    // the records opened.
    ++Alterations;
    // A hidden grid means that the search has no rows to offer. Leaving here keeps the edit tab
    // closed and avoids reading fields when there is no current group.
    if (DBGrid1->isHidden())
      return;
    // The template's handler brings the edit tab to the front. The fields are filled from the
    // current row of ClientDS1 afterwards, and the focus is set last so that it ends in the name
    // field whatever the change of tab did to it.
    TForm942::BotaoAlteraClick();
    frNumero->setText(QString::number(ClientDS1.FieldByName("T06_NumGrupo").AsInteger()));
    frNome->setText(QString::fromStdString(ClientDS1.FieldByName("T06_NomeGrupo").AsString()));
    frNome->setFocus();
  }
  platform::TTextEdit* frNome;
  platform::TTextEdit* frDesativado;
  int Activations = 0;
  int Alterations = 0;
};

// An exclusion screen whose Exclui deletes the current group and searches again.
class TGroupExclusion : public TForm944 {
public:
  // Uses the same column order as the alteration screen, so index 1 is the group's name here too.
  TGroupExclusion() { DBGrid1->SetColumns({{"T06_NumGrupo", "No.", {}}, {"T06_NomeGrupo", "Grupo", {}}}); }
  void BotaoFiltrarClick() override {
    FillGroupSearch(DM().Query2(), frFiltro->text());
    LoadClientDS(DM().Query2());
  }
  void BotaoExcluiClick() override {
    // The template's part runs before the check for a hidden grid, the reverse of the alteration
    // screen. Nothing is deleted when the list has no rows.
    TForm944::BotaoExcluiClick();
    if (DBGrid1->isHidden())
      return;
    FillQuery(DM().Query1(), {"Delete From T06_GRUP Where T06_NumGrupo = :p00"});
    // The number comes from the current row of ClientDS1 and must be read before the search below
    // reloads that data. The delete runs on Query1, leaving Query2 to the search.
    Param(DM().Query1(), 0).SetAsInteger(ClientDS1.FieldByName("T06_NumGrupo").AsInteger());
    DM().Query1().ExecSQL();
    // Searching again with the filter still in frFiltro rebuilds the list without the deleted
    // group. If that was the last match, the search takes its "nothing found" path and the grid is
    // hidden.
    BotaoFiltrarClick();
  }
};

// A look-up dialog over the groups whose names begin with the typed initials.
class TGroupLookup : public TForm945 {
public:
  TGroupLookup() : TForm945(nullptr) {}
  void BotaoFiltrarClick() override {
    FillQuery(DM().QueryR(), {"Select T06_NumGrupo, T06_NomeGrupo From T06_GRUP ",
                              "Where T06_NomeGrupo like :p00 ", "Order By T06_NomeGrupo "});
    // Only a trailing percent sign is added, so the text must stand at the start of the name: "AL"
    // becomes "AL%" and finds ALFA, whereas "ET" would not find BETA.
    Param(DM().QueryR(), 0).SetAsString(frNome->text().toStdString() + "%");
    // A result of 0 means that no row was loaded. The result panel is then hidden and the focus
    // goes back to the search text, so the user can type again; the dialog itself stays open.
    if (LoadMemTable(DM().QueryR()) == 0) {
      Panel2->hide();
      frNome->setFocus();
      return;
    }
    Panel2->show();
    DBGrid1->setFocus();
  }
};

// Gives each test a fresh form over the same three groups. The helpers act through real key
// presses and mouse clicks, so the focus and the visibility of the controls matter as they do for
// a user.
class FormTemplates : public AppFolderTest {
protected:
  void SetUp() override {
    // The base fixture goes first because the inserts need the data folder it prepares. GAMA, ALFA
    // and BETA get the numbers 1, 2 and 3, so a list ordered by name shows the numbers 2, 3, 1 and
    // cannot be mistaken for one ordered by number.
    AppFolderTest::SetUp();
    // Numbers 1, 2, 3 in an order that is not the names' order.
    for (const char* name : {"GAMA", "ALFA", "BETA"})
      Exec(std::string("Insert into T06_GRUP (T06_NomeGrupo, T06_Desativado) Values ('") + name +
           "', False)");
  }

  static void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The key goes to whatever control has the focus, so a test that presses a key also depends on
    // the focus being where the user would find it. The assertion below ends this helper only, not
    // the test that called it.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, static_cast<Qt::Key>(key), modifiers);
  }
  static void Search(platform::TTextEdit* filter, QPushButton* button, const QString& text) {
    // Clearing first keeps an earlier search from mixing with the new text. With an empty `text`
    // the filter stays empty, which searches for everything.
    filter->clear();
    TypeText(filter, text);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The grid's rows as the values of one column, top to bottom.
  static QStringList Column(const platform::TDBGrid* grid, int column) {
    QStringList values;
    // Reads the model by row, so the values come in the order in which the grid presents them, a
    // column sort included.
    for (int row = 0; row < grid->model()->rowCount(); ++row)
      values << grid->model()->index(row, column).data().toString();
    return values;
  }
  static void ClickTitle(platform::TDBGrid* grid, int column) {
    QHeaderView* header = grid->horizontalHeader();
    // Aims at the middle of the title, away from the edges where a header takes a press as the
    // start of a resize. A section that begins at x = 50 and is 200 wide is clicked at x = 150.
    // The position is relative to the viewport, which is also the widget that receives the click.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  }
  static void DoubleClickRow(platform::TDBGrid* grid, int row) {
    // A user's double click: the first click presses the row, the second press comes as a double click.
    const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  }
};

TEST_F(FormTemplates, ASearchThatFindsNothingHidesTheGridAndShowsTheNotice) {
  struct Case {
    const char* Name;
    std::function<TListFormTemplate*()> Create;
  };
  // Both list screens must behave alike here, so the steps below are written once against their
  // common base, and each case supplies a function that builds a new form.
  const Case cases[] = {{"alteration", [] { return new TGroupAlteration; }},
                        {"exclusion", [] { return new TGroupExclusion; }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    QPointer<TListFormTemplate> form = c.Create();
    ASSERT_TRUE(ShowActive(*form));
    EXPECT_TRUE(form->DBGrid1->isHidden()); // hidden until a search finds rows
    EXPECT_EQ(form->frAviso->text(), "");

    // "ET" is found in BETA alone, which gives a visible grid to begin with. The search that
    // follows must then hide it again, and not merely leave it as it was at opening.
    Search(form->frFiltro, form->BotaoFiltrar, "ET");
    EXPECT_FALSE(form->DBGrid1->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), form->DBGrid1);
    EXPECT_EQ(Column(form->DBGrid1, 1), (QStringList{"BETA"}));

    Search(form->frFiltro, form->BotaoFiltrar, "ZZ");
    EXPECT_TRUE(form->DBGrid1->isHidden());
    EXPECT_EQ(form->frAviso->text(),
              QString::fromUtf8("Não há informações cadastradas que atendam ao filtro solicitado."));
    EXPECT_EQ(QApplication::focusWidget(), form->frFiltro);
    delete form.data();
  }
}

TEST_F(FormTemplates, AFailedSearchIsReportedAndLeavesTheGridHidden) {
  class TBrokenSearch : public TForm944 {
  public:
    void BotaoFiltrarClick() override {
      // The query names a table that the data folder does not have, so the error arises in the
      // database engine when the query is opened.
      FillQuery(DM().Query2(), {"Select * From T99_NADA "});
      LoadClientDS(DM().Query2());
    }
  };
  TFormRef<TBrokenSearch> form;
  ASSERT_TRUE(ShowActive(*form.get()));
  TBoxLog log;
  // The answer has to be arranged before the click: the message box is modal, and the click does
  // not return until the box has been closed.
  AnswerNextBox(log, QMessageBox::Ok);
  QTest::mouseClick(form->BotaoFiltrar, Qt::LeftButton);
  ASSERT_EQ(log.Texts.size(), 1u);
  EXPECT_TRUE(log.Texts[0].startsWith(
      QString::fromUtf8("Ocorreu um erro na consulta ao banco de dados.\rMensagem de erro original: ")))
      << log.Texts[0].toStdString();
  // The fixed text is 74 characters long: 46 for the first sentence, 1 for the carriage return and
  // 27 for the second part with its final space. A size above 75 therefore needs at least two
  // characters of the engine's message.
  EXPECT_GT(log.Texts[0].size(), 75); // the engine's own message follows
  EXPECT_TRUE(form->DBGrid1->isHidden());
  // Asks the form for its own focus widget and not the application for its current one, so the
  // check does not depend on the window being active again right after the box closes.
  EXPECT_EQ(form->focusWidget(), form->frFiltro); // the form takes it back once the box has gone
}

TEST_F(FormTemplates, EnterInTheAlterationGridOpensTheEditTabWithTheSelectedRow) {
  TFormRef<TGroupAlteration> form;
  ASSERT_TRUE(ShowActive(*form.get()));
  // The tab widget's calls take an index, so the position of the edit page is looked up once and
  // used for each check of its visibility.
  const int edit = form->PageControl1->indexOf(form->TabSheet2);
  EXPECT_FALSE(form->PageControl1->isTabVisible(edit));
  EXPECT_EQ(form->PageControl1->tabText(edit), QString::fromUtf8("Alteração"));

  Search(form->frFiltro, form->BotaoFiltrar, "");
  EXPECT_EQ(Column(form->DBGrid1, 1), (QStringList{"ALFA", "BETA", "GAMA"}));
  // The search leaves the first row, ALFA, current. One step down selects BETA, so the checks
  // below would notice if the edit tab took the first row and not the selected one.
  Press(Qt::Key_Down);
  Press(Qt::Key_Return);

  EXPECT_EQ(form->Alterations, 1); // the form's own handler, once
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  EXPECT_TRUE(form->PageControl1->isTabVisible(edit));
  EXPECT_EQ(form->frNome->text(), "BETA");
  // BETA was the third group inserted, hence number 3 although it is second in the list.
  EXPECT_EQ(form->frNumero->text(), "3");
  EXPECT_EQ(QApplication::focusWidget(), form->frNome);

  // Cancel goes back to the list, the edit tab hidden; a new search keeps the row that was current.
  QTest::mouseClick(form->BotaoCancela, Qt::LeftButton);
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  EXPECT_FALSE(form->PageControl1->isTabVisible(edit));
  // The filter is still empty, so the same three rows come back. ALFA would be current if the
  // position were not restored.
  QTest::mouseClick(form->BotaoFiltrar, Qt::LeftButton);
  EXPECT_EQ(form->ClientDS1.FieldByName("T06_NomeGrupo").AsString(), "BETA");

  // A click on BotaoAltera runs the same handler, and so does a double click bound to it.
  QTest::mouseClick(form->BotaoAltera, Qt::LeftButton);
  EXPECT_EQ(form->Alterations, 2);
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  QTest::mouseClick(form->BotaoCancela, Qt::LeftButton);
  // Row 0 is ALFA, a different row from the one edited before. The count must rise by just one,
  // from 2 to 3: the single click that begins the double click selects the row and must not run
  // the handler.
  DoubleClickRow(form->DBGrid1, 0);
  EXPECT_EQ(form->Alterations, 3);
  EXPECT_EQ(form->frNome->text(), "ALFA");
}

TEST_F(FormTemplates, TheListTabShownAgainFollowsTheGrid) {
  TFormRef<TGroupAlteration> form;
  ASSERT_TRUE(ShowActive(*form.get()));
  // All three names contain an "A", so the list is full before the edit tab opens.
  Search(form->frFiltro, form->BotaoFiltrar, "A");
  QTest::mouseClick(form->BotaoAltera, Qt::LeftButton);
  ASSERT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);

  // While the record is edited the list empties; the user then picks the list tab.
  form->frFiltro->setText("ZZ");
  // The handler is called directly because the filter and its button lie on the list tab, which is
  // behind the edit tab and out of the mouse's reach at this point.
  form->BotaoFiltrarClick();
  ASSERT_TRUE(form->DBGrid1->isHidden());
  QTabBar* tabs = form->PageControl1->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());

  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  // With the grid hidden there is no row to alter, so the button has to be gone as well when the
  // list tab returns, and the focus belongs in the filter.
  EXPECT_TRUE(form->BotaoAltera->isHidden());
  EXPECT_FALSE(form->PageControl1->isTabVisible(1));
  EXPECT_EQ(QApplication::focusWidget(), form->frFiltro);
}

TEST_F(FormTemplates, ActivationReturnsTheAlterationScreenToItsList) {
  TFormRef<TGroupAlteration> form;
  ASSERT_TRUE(ShowActive(*form.get()));
  Search(form->frFiltro, form->BotaoFiltrar, "");
  Press(Qt::Key_Return);
  ASSERT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);

  // What the main window runs when the tab comes back to the front.
  static_cast<TAppForm*>(form.get())->FormActivate();
  EXPECT_EQ(form->Activations, 1);
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  EXPECT_FALSE(form->PageControl1->isTabVisible(1));
}

TEST_F(FormTemplates, DelInTheExclusionGridRunsTheFormsDeleteAndCtrlDelNothing) {
  TFormRef<TGroupExclusion> form;
  ASSERT_TRUE(ShowActive(*form.get()));
  Search(form->frFiltro, form->BotaoFiltrar, "");
  ASSERT_EQ(QApplication::focusWidget(), form->DBGrid1);
  Press(Qt::Key_Down); // BETA

  // Both the table and the rows held by the form are checked, because a deletion in the loaded
  // rows alone would not show in the database.
  Press(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(Rows("Select T06_NomeGrupo From T06_GRUP Order By T06_NomeGrupo"),
            (std::vector<std::string>{"ALFA", "BETA", "GAMA"}));
  EXPECT_EQ(form->ClientDS1.RecordCount(), 3);

  // Plain Del has to go through the form's own handler: the row disappears from the table, and the
  // repeated search removes it from the grid.
  Press(Qt::Key_Delete);
  EXPECT_EQ(Rows("Select T06_NomeGrupo From T06_GRUP Order By T06_NomeGrupo"),
            (std::vector<std::string>{"ALFA", "GAMA"}));
  EXPECT_EQ(Column(form->DBGrid1, 1), (QStringList{"ALFA", "GAMA"}));
}

TEST_F(FormTemplates, TitleClicksSortAscendingDescendingAscending) {
  TFormRef<TGroupAlteration> form;
  ASSERT_TRUE(ShowActive(*form.get()));
  Search(form->frFiltro, form->BotaoFiltrar, "");
  ASSERT_EQ(Column(form->DBGrid1, 0), (QStringList{"2", "3", "1"})); // the query's order, by name

  // The numbers 1, 2, 3 belong to GAMA, ALFA and BETA. The third click must return to ascending
  // order and not to the order of the query, which would be 2, 3, 1.
  const QStringList expected[] = {{"1", "2", "3"}, {"3", "2", "1"}, {"1", "2", "3"}};
  for (const QStringList& order : expected) {
    ClickTitle(form->DBGrid1, 0);
    EXPECT_EQ(Column(form->DBGrid1, 0), order);
  }
  // A new search drops the column sort.
  QTest::mouseClick(form->BotaoFiltrar, Qt::LeftButton);
  EXPECT_EQ(Column(form->DBGrid1, 0), (QStringList{"2", "3", "1"}));
}

TEST_F(FormTemplates, EscClosesTheTabFormFromAnyControl) {
  struct Case {
    const char* Name;
    std::function<QWidget*()> Create;
    std::function<void(QWidget*)> Focus; // puts the focus where Esc is pressed
  };
  // Shared by the cases that start in a grid: an empty search finds all the groups, and the
  // template then moves the focus to the grid.
  const auto searched = [](QWidget* w) {
    auto* form = static_cast<TListFormTemplate*>(w);
    Search(form->frFiltro, form->BotaoFiltrar, "");
  };
  const Case cases[] = {
      {"inclusion field", [] { return new TGroupInclusion; },
       [](QWidget* w) { static_cast<TGroupInclusion*>(w)->frCodigo->setFocus(); }},
      {"alteration filter", [] { return new TGroupAlteration; },
       [](QWidget* w) { static_cast<TGroupAlteration*>(w)->frFiltro->setFocus(); }},
      {"alteration grid", [] { return new TGroupAlteration; }, searched},
      {"alteration edit tab", [] { return new TGroupAlteration; },
       [searched](QWidget* w) {
         searched(w);
         // Return in the grid opens the edit tab and puts the focus in the name field, so Esc is
         // pressed there while the list tab is hidden.
         Press(Qt::Key_Return);
       }},
      {"exclusion grid", [] { return new TGroupExclusion; }, searched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets its own main window and tab area, so the check for no remaining captions
    // cannot be affected by the case before it.
    QMainWindow main;
    auto* tabs = new platform::TDocumentTabs(&main);
    main.setCentralWidget(tabs);
    main.resize(900, 600);
    ASSERT_TRUE(ShowActive(main));
    QPointer<QWidget> form = tabs->OpenInTab("Grupos", [&] { return std::unique_ptr<QWidget>(c.Create()); });
    ASSERT_TRUE(form);
    c.Focus(form);
    // Esc goes to the focused control, so the case would prove nothing if the focus were outside
    // the form.
    ASSERT_TRUE(form->isAncestorOf(QApplication::focusWidget()));

    Press(Qt::Key_Escape);
    // A deferred deletion waits for the event loop, which the test does not return to here.
    // Posting the pending deletions by hand lets the check below see whether the form was really
    // destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(tabs->Captions().isEmpty());
  }
}

TEST_F(FormTemplates, EnterMovesBetweenFieldsButNotOutOfTheGrid) {
  TFormRef<TGroupInclusion> form;
  // Sized before it is shown, so that the panel has room around the group box for the centring to
  // be measured.
  form->resize(800, 600);
  ASSERT_TRUE(ShowActive(*form.get()));
  // The group box stays centred in its panel.
  const QRect box = form->GroupBox1->geometry();
  // Half of the free width lies on each side, in whole pixels: a box 300 wide in a panel 800 wide
  // starts at (800 - 300) / 2 = 250.
  EXPECT_EQ(box.left(), (form->Panel2->width() - box.width()) / 2);
  EXPECT_EQ(box.top(), (form->Panel2->height() - box.height()) / 2);

  form->frNome->setFocus();
  TypeText(form->frNome, "abc");
  EXPECT_EQ(form->frNome->text(), "ABC");
  Press(Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), form->frCodigo);

  TFormRef<TGroupAlteration> list;
  ASSERT_TRUE(ShowActive(*list.get()));
  list->frFiltro->setFocus();
  Press(Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), list->BotaoFiltrar);
  Press(Qt::Key_Return); // the focused button answers Enter: the search runs and focuses the grid
  ASSERT_EQ(QApplication::focusWidget(), list->DBGrid1);
  // While the grid has the focus, the component that turns Enter into a move to the next field is
  // switched off, so that Enter can act on the current row. It comes back on as soon as the focus
  // leaves the grid.
  EXPECT_FALSE(list->JvEnterAsTab1->Enabled());
  list->frFiltro->setFocus();
  EXPECT_TRUE(list->JvEnterAsTab1->Enabled());
}

// The look-up dialog run modally as its callers do; `act` drives it while exec() runs.
struct TLookupRun {
  // The starting value differs from both QDialog::Rejected (0) and QDialog::Accepted (1), so it
  // cannot pass for an answer of the dialog.
  int Result = -1;
  bool Chosen = false;
  std::string Name;
};

TLookupRun RunLookup(const std::function<void(TGroupLookup&)>& act) {
  TGroupLookup dialog;
  // Registered before exec(), which blocks until the dialog closes. The function captures `dialog`
  // and `act` by reference, which holds because both outlive the exec() call.
  WhenModalOpens([&](QWidget* modal) {
    ASSERT_EQ(modal, &dialog);
    // A loaded machine shows the dialog a moment before it takes the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(modal, qorvan::test::HangGuardMs()));
    act(dialog);
    // `act` is expected to close the dialog. If it did not, exec() would never return, so the
    // dialog is rejected here and the test fails instead of hanging.
    if (dialog.isVisible()) {
      ADD_FAILURE() << "the dialog is still open";
      dialog.done(QDialog::Rejected);
    }
  });
  TLookupRun run;
  run.Result = dialog.exec();
  // Callers learn of a choice from the table: it is still open after a row was chosen and closed
  // after the dialog was left without one. The name may be read only in the first case.
  run.Chosen = dialog.MemTable1.Active();
  if (run.Chosen)
    run.Name = dialog.MemTable1.FieldByName("T06_NomeGrupo").AsString();
  return run;
}

TEST_F(FormTemplates, LookupChoosesTheCurrentRow) {
  struct Case {
    const char* Name;
    std::function<void(TGroupLookup&)> Choose;
  };
  // All three ways must end on BETA. Enter and the button take the row reached by the step down
  // from ALFA, and the double click hits row 1, which is BETA as well.
  const Case cases[] = {
      {"Enter in the grid", [](TGroupLookup&) { Press(Qt::Key_Return); }},
      {"double click", [](TGroupLookup& d) { DoubleClickRow(d.DBGrid1, 1); }},
      {"BotaoOK", [](TGroupLookup& d) { QTest::mouseClick(d.BotaoOK, Qt::LeftButton); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TLookupRun run = RunLookup([&](TGroupLookup& dialog) {
      EXPECT_TRUE(dialog.Panel2->isHidden());
      EXPECT_EQ(QApplication::focusWidget(), dialog.frNome);
      Search(dialog.frNome, dialog.BotaoFiltrar, "");
      ASSERT_EQ(QApplication::focusWidget(), dialog.DBGrid1);
      EXPECT_EQ(Column(dialog.DBGrid1, 1), (QStringList{"ALFA", "BETA", "GAMA"}));
      Press(Qt::Key_Down);
      c.Choose(dialog);
    });
    EXPECT_EQ(run.Result, QDialog::Accepted);
    EXPECT_TRUE(run.Chosen);
    EXPECT_EQ(run.Name, "BETA");
  }
}

TEST_F(FormTemplates, LookupWithoutRowsStaysOpenAndEscChoosesNothing) {
  struct Case {
    const char* Name;
    std::function<void(TGroupLookup&)> Close;
  };
  const Case cases[] = {
      {"Esc in the search text", [](TGroupLookup&) { Press(Qt::Key_Escape); }},
      {"BotaoFechar", [](TGroupLookup& d) { QTest::mouseClick(d.BotaoFechar, Qt::LeftButton); }},
      {"Esc in the grid after a search with rows",
       [](TGroupLookup& d) {
         Search(d.frNome, d.BotaoFiltrar, "AL");
         ASSERT_EQ(QApplication::focusWidget(), d.DBGrid1);
         Press(Qt::Key_Escape);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TLookupRun run = RunLookup([&](TGroupLookup& dialog) {
      QTest::mouseClick(dialog.BotaoOK, Qt::LeftButton); // nothing searched yet
      EXPECT_TRUE(dialog.isVisible());
      Search(dialog.frNome, dialog.BotaoFiltrar, "ZZ");
      EXPECT_TRUE(dialog.Panel2->isHidden());
      // The table is open although it holds no rows, so an open table alone must not be enough for
      // BotaoOK to accept. The click that follows checks this.
      EXPECT_TRUE(dialog.MemTable1.Active());
      QTest::mouseClick(dialog.BotaoOK, Qt::LeftButton);
      EXPECT_TRUE(dialog.isVisible());
      c.Close(dialog);
    });
    EXPECT_EQ(run.Result, QDialog::Rejected);
    // Holds for the third case too, where the search did find ALFA: leaving with Esc must not pass
    // on the row that happened to be current.
    EXPECT_FALSE(run.Chosen);
  }
}

TEST_F(FormTemplates, LookupTitleClicksAlternateWhateverTheColumnAndCtrlDelDoesNothing) {
  RunLookup([&](TGroupLookup& dialog) {
    Search(dialog.frNome, dialog.BotaoFiltrar, "");
    struct Step {
      int Column;
      QStringList Names;
    };
    // The direction alternates from click to click and does not start again with each column. The
    // first click sorts by number ascending (1, 2, 3), and the second is descending although it is
    // the first on the name column. The names show the order in each step, given GAMA 1, ALFA 2
    // and BETA 3.
    const Step steps[] = {{0, {"GAMA", "ALFA", "BETA"}},  // number ascending
                          {1, {"GAMA", "BETA", "ALFA"}},  // name descending
                          {1, {"ALFA", "BETA", "GAMA"}},  // name ascending
                          {0, {"BETA", "ALFA", "GAMA"}}}; // number descending
    for (const Step& step : steps) {
      ClickTitle(dialog.DBGrid1, step.Column);
      EXPECT_EQ(Column(dialog.DBGrid1, 1), step.Names);
    }
    // Ctrl+Del must arrive at the grid to be a real attempt, so the focus is placed there
    // explicitly after the clicks on the titles.
    dialog.DBGrid1->setFocus();
    Press(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(dialog.MemTable1.RecordCount(), 3);
    EXPECT_TRUE(dialog.isVisible());
    // The test is about sorting and needs no choice; closing here keeps RunLookup from reporting a
    // dialog left open.
    dialog.done(QDialog::Rejected);
  });
}

TEST_F(FormTemplates, LookupOpensCentredOnTheMainWindow) {
  QMainWindow main;
  main.setGeometry(100, 80, 1000, 700);
  ASSERT_TRUE(ShowActive(main));
  // Set before RunLookup builds and shows the dialog, which takes its position from this window.
  DM().SetMainWindow(&main);
  RunLookup([&](TGroupLookup& dialog) {
    // The frames are compared, title bars included, since the whole windows are to share one
    // centre.
    EXPECT_EQ(dialog.frameGeometry().center(), main.frameGeometry().center());
    EXPECT_EQ(dialog.windowTitle(), "Modelo de Consulta Moldal");
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    dialog.done(QDialog::Rejected);
  });
  // `main` is local to this test, so the data module must let go of it before it is destroyed.
  DM().SetMainWindow(nullptr);
}

} // namespace form_templates_test
} // namespace quendor::testing
