// Every window of the ribbon on the smallest screen the program accepts and on two larger ones: the real
// main window, offscreen on screens of 1024 x 768, 1366 x 768 and 1920 x 1080 (the app_screen_fit run),
// opens each action's form (its list searched, its edit page shown) or modal window (and the preview
// a report window opens), and every visible button and input must lie wholly on the screen, uncut by
// the window around it; every input must be wide enough for the widest value it takes, and every grid
// must show its columns without a horizontal scroll bar. The tab forms must grow with the screen.
// Screenshots of every window at the two smaller sizes land in app_output/screenshots/.

#include "app/core/Prog942.h"
#include "app/core/list_form_template.h"
#include "app/core/main_actions.h"
#include "platform/ui/button_edit.h"
#include "platform/ui/calc_edit.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/document_tabs.h"
#include "platform/ui/ribbon.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/maintenance/stock_documents.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <map>
#include <set>

namespace quendor::testing {

class ScreenFit : public MainWindowFixture {};

namespace screen_fit_test {

// The widest values the inputs take: a name of as many characters as the input allows (up to 60, in
// upper case as the registers keep them), a date, the largest quantity.
const QString kName =
    QString::fromUtf8("JOÃO D'ÁVILA MANGUEIRA DE BORRACHA PRETA 3/4 POL. COM ENGATE RÁPIDO MWX");
const QString kDate = "28/02/2026";
const QString kQuantity = "99.999.999,99";

QString Where(const QWidget* widget) {
  QStringList path;
  for (const QWidget* w = widget; w != nullptr && !w->isWindow(); w = w->parentWidget())
    if (!w->objectName().isEmpty())
      path.prepend(w->objectName());
  return path.join('/') + " (" + widget->metaObject()->className() + ")";
}

QRect GlobalRect(const QWidget* widget) {
  return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

template <class T> bool Inside(const QWidget* widget) {
  for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget())
    if (qobject_cast<const T*>(w) != nullptr)
      return true;
  return false;
}

// The value a line edit must show whole, or empty when it takes free text of no set length.
QString WidestValue(const QLineEdit* edit) {
  if (Inside<platform::TDateEdit>(edit))
    return kDate;
  if (qobject_cast<const platform::TCalcEdit*>(edit) != nullptr)
    return kQuantity;
  const int length = edit->maxLength();
  if (length <= 0 || length > 60)
    return QString();
  if (qobject_cast<const platform::TButtonEdit*>(edit) != nullptr && edit->validator() != nullptr)
    return QString(length, QChar('9')); // a number
  return kName.left(length);
}

int NeededWidth(const QLineEdit* edit, const QString& value) {
  // The edit's frame, margins and buttons are what its own hint puts around seventeen 'x'.
  const QFontMetrics metrics = edit->fontMetrics();
  return edit->sizeHint().width() - 17 * metrics.horizontalAdvance(QChar('x')) +
         metrics.horizontalAdvance(value);
}

int NeededWidth(const QComboBox* combo) {
  QString widest;
  for (int i = 0; i < combo->count(); ++i)
    if (combo->fontMetrics().horizontalAdvance(combo->itemText(i)) >
        combo->fontMetrics().horizontalAdvance(widest))
      widest = combo->itemText(i);
  QComboBox probe;
  probe.setFont(combo->font());
  probe.setStyle(combo->style());
  probe.addItem(widest);
  probe.setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return probe.sizeHint().width();
}

// What a window shows on one screen: the faults found, and the widths of its inputs and grids.
struct TFindings {
  std::vector<std::string> Faults;
  std::map<std::string, int> WidestInput; // by window
  std::map<std::string, int> WidestGrid;

  void Fault(const QString& where, const QString& what) {
    Faults.push_back((where + ": " + what).toStdString());
  }
};

// Checks every visible button, input and grid of `top` against the screen's available area `area`.
void CheckWindow(QWidget* top, const QRect& area, const QString& where, TFindings& findings) {
  // Layouts settle over a few turns of the event loop (a combo takes its width after its items came).
  for (int turn = 0; turn < 3; ++turn)
    QCoreApplication::processEvents();
  const QRect window = GlobalRect(top);
  if (!area.contains(top->frameGeometry()))
    findings.Fault(
        where, QString("the window (%1 x %2) lies off the screen").arg(window.width()).arg(window.height()));
  for (QWidget* widget : top->findChildren<QWidget*>()) {
    if (!widget->isVisible() || widget->window() != top || widget->width() == 0)
      continue;
    if (Inside<platform::TRibbon>(widget) || Inside<QAbstractItemView>(widget))
      continue;
    if (auto* bar = qobject_cast<QTabBar*>(widget->parentWidget())) {
      // Of a tab bar's buttons, the current tab's close box counts; the rest scroll with the tabs.
      if (bar->tabButton(bar->currentIndex(), QTabBar::RightSide) != widget)
        continue;
    }
    auto* edit = qobject_cast<QLineEdit*>(widget);
    if (edit != nullptr && (Inside<QComboBox>(edit) || Inside<QAbstractSpinBox>(edit)))
      continue;
    auto* combo = qobject_cast<QComboBox*>(widget);
    auto* spin = qobject_cast<QAbstractSpinBox*>(widget);
    auto* grid = qobject_cast<QTableView*>(widget);
    const bool control = qobject_cast<QAbstractButton*>(widget) != nullptr || edit != nullptr ||
                         combo != nullptr || spin != nullptr || grid != nullptr ||
                         qobject_cast<QPlainTextEdit*>(widget) != nullptr ||
                         qobject_cast<QStatusBar*>(widget) != nullptr;
    if (!control)
      continue;
    const QString name = where + " " + Where(widget);
    const QRect rect = GlobalRect(widget);
    if (!area.contains(rect))
      findings.Fault(name, "lies off the screen");
    // Uncut by every widget around it up to the window.
    for (QWidget* outer = widget->parentWidget(); outer != nullptr && outer != top;
         outer = outer->parentWidget())
      if (!GlobalRect(outer).contains(rect)) {
        findings.Fault(name, "is cut by " + Where(outer));
        break;
      }
    int width = 0;
    if (edit != nullptr) {
      const QString value = WidestValue(edit);
      if (!value.isEmpty() && edit->width() < NeededWidth(edit, value))
        findings.Fault(
            name,
            QString("is %1 wide, %2 needs %3").arg(edit->width()).arg(value).arg(NeededWidth(edit, value)));
      if (edit->maxLength() >= 30 && edit->maxLength() <= 60)
        width = edit->width();
    }
    if (combo != nullptr) {
      if (combo->width() < NeededWidth(combo))
        findings.Fault(
            name,
            QString("is %1 wide, its widest item needs %2").arg(combo->width()).arg(NeededWidth(combo)));
      width = combo->width();
    }
    if (spin != nullptr && spin->width() < spin->sizeHint().width())
      findings.Fault(name,
                     QString("is %1 wide, it needs %2").arg(spin->width()).arg(spin->sizeHint().width()));
    if (grid != nullptr) {
      if (grid->horizontalScrollBar()->maximum() > 0) {
        int columns = 0;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
          columns += grid->columnWidth(c);
        findings.Fault(name, QString("needs a horizontal scroll bar (%1 more; columns %2 in %3)")
                                 .arg(grid->horizontalScrollBar()->maximum())
                                 .arg(columns)
                                 .arg(grid->viewport()->width()));
      }
      findings.WidestGrid[where.toStdString()] =
          qMax(findings.WidestGrid[where.toStdString()], grid->width());
    }
    if (width > 0)
      findings.WidestInput[where.toStdString()] = qMax(findings.WidestInput[where.toStdString()], width);
  }
}

// Answers every modal window that opens while it lives: a message box by its Escape, No or OK button;
// any other window is checked and photographed, its preview button (a report window's) pressed once,
// and then closed.
class TModalChecker {
public:
  TModalChecker(const QRect& area, TFindings& findings, const QString& shots)
      : Area_(area), Findings_(findings), Shots_(shots) {
    Timer_.setInterval(5);
    QObject::connect(&Timer_, &QTimer::timeout, [this] { Poll(); });
    Timer_.start();
  }

  QString Action;

private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == Answered_.data())
      return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      Answered_ = box;
      QAbstractButton* button = box->escapeButton();
      for (QMessageBox::StandardButton choice : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok})
        if (button == nullptr)
          button = box->button(choice);
      if (button == nullptr && !box->buttons().isEmpty())
        button = box->buttons().first();
      if (button != nullptr)
        button->click();
      else
        box->close();
      return;
    }
    const QString where = Action + "/" + modal->objectName();
    if (!Seen_.contains(modal)) {
      Seen_.insert(modal);
      CheckWindow(modal, Area_, where, Findings_);
      if (!Shots_.isEmpty())
        modal->grab().save(Shots_ + "/" + QString(where).replace('/', '-') + ".png");
      auto* preview = modal->findChild<QPushButton*>("BotaoVisualiza");
      if (preview != nullptr && preview->isVisible() && preview->isEnabled()) {
        QMetaObject::invokeMethod(preview, &QPushButton::click, Qt::QueuedConnection);
        return;
      }
    }
    Answered_ = modal;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
    else
      QMetaObject::invokeMethod(modal, &QWidget::close, Qt::QueuedConnection);
  }

  QRect Area_;
  TFindings& Findings_;
  QString Shots_;
  QTimer Timer_;
  QPointer<QWidget> Answered_;
  QSet<QWidget*> Seen_;
};

} // namespace screen_fit_test

using namespace screen_fit_test;

TEST_F(ScreenFit, EveryWindowFitsTheSmallestScreenAndGrowsOnLargerOnes) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.size() < 3)
    GTEST_SKIP() << "runs on the three screens of app_screen_fit";

  // Rows whose names fill their columns, and a document of each kind, so lists show rows and combos
  // hold long names.
  MakeFolderRunThisWeek();
  auto longName = [](int length, const QString& tail = QString()) {
    QString value = kName.left(length - tail.size()) + tail;
    return "'" + value.replace("'", "''").toStdString() + "'";
  };
  Exec("Insert Into T06_GRUP (T06_NomeGrupo) Values (" + longName(30) + ")");
  Exec("Insert Into T07_CC (T07_CentroCusto) Values (" + longName(40) + ")");
  Exec("Insert Into T16_FUNC (T16_Funcionario) Values (" + longName(40) + ")");
  Exec("Insert Into T08_FORN (T08_Fornecedor, T08_RazaoSocial, T08_Cidade) Values (" + longName(50) + ", " +
       longName(40) + ", " + longName(30) + ")");
  for (int i = 0; i < 3; ++i)
    Exec("Insert Into T04_MATE (T04_NomeMaterial, T04_NumGrupo, T04_Unidade, T04_CodBarra, T04_NumOriginal, "
         "T04_Obs) Values (" +
         longName(40, QString::number(i)) + ", 1, 'PEÇAS', '789000000000" + std::to_string(i) +
         "', 'ABC-123456789012345', " + longName(60) + ")");
  Exec("Insert Into T11_KIT1 (T11_NomeKit, T11_Desativado) Values (" + longName(40) + ", False)");
  Exec("Insert Into T12_KIT2 (T12_NumKit, T12_NumMaterial, T12_Qtd) Values (1, 1, 2)");
  {
    TStockDocuments documents;
    documents.Receipt({Item(1, 9999999.99, 99999.99), Item(2, 500, 10)});
    documents.Order({Item(1, 10, 1)});
    documents.Issue({Item(1, 1234567.89)});
    documents.Requisition({Item(2, 5)});
    documents.Loan({Item(2, 3)});
  }
  StartActive();

  const QString output = QString(QUENDOR_APP_OUTPUT_DIR) + "/screenshots";
  std::vector<TFindings> bySize(3);
  for (int s = 0; s < 3; ++s) {
    QScreen* screen = screens[s];
    const QRect area = screen->availableGeometry();
    const QString size = QString("%1x%2").arg(area.width()).arg(area.height());
    SCOPED_TRACE(size.toStdString());
    if (s > 0) {
      // The window maximised on the larger screen.
      const QRect frame = window->frameGeometry();
      const QRect client = window->geometry();
      const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                             frame.right() - client.right(), frame.bottom() - client.bottom());
      window->windowHandle()->setScreen(screen);
      window->setGeometry(area.marginsRemoved(margins));
    }
    QCoreApplication::processEvents();
    TFindings& findings = bySize[s];
    QString shots;
    if (s < 2) {
      shots = output + "/" + size;
      QDir().mkpath(shots);
    }
    // The main window: its frame within the screen, the ribbon's pages reachable.
    CheckWindow(window.get(), area, "Form000", findings);
    auto* ribbon = window->Ribbon1();
    for (int page = 0; page < ribbon->count(); ++page) {
      ribbon->setCurrentIndex(page);
      QCoreApplication::processEvents();
      auto* ribbonPage = qobject_cast<platform::TRibbonPage*>(ribbon->widget(page));
      ASSERT_NE(ribbonPage, nullptr);
      const int overflow = ribbonPage->Strip()->width() - ribbonPage->viewport()->width();
      if (overflow > 0 && ribbonPage->horizontalScrollBar()->maximum() < overflow)
        findings.Fault(ribbonPage->objectName(), "has groups that cannot be reached");
      if (overflow > 0 && s == 0)
        ribbonPage->horizontalScrollBar()->setValue(ribbonPage->horizontalScrollBar()->maximum());
      for (QToolButton* button : ribbonPage->Strip()->findChildren<QToolButton*>()) {
        // Seen once the page is scrolled to it.
        const QRect onPage(button->mapTo(ribbonPage->Strip(), QPoint(0, 0)), button->size());
        if (!area.contains(GlobalRect(ribbonPage)) || onPage.right() > ribbonPage->Strip()->width())
          findings.Fault(ribbonPage->objectName() + " " + button->objectName(), "lies off the screen");
      }
      if (!shots.isEmpty())
        window->grab().save(shots + "/Ribbon-" + ribbonPage->objectName() + ".png");
      ribbonPage->horizontalScrollBar()->setValue(0);
    }
    ribbon->setCurrentIndex(0);
    if (s == 0) {
      // The tools page's last buttons need no scrolling at all.
      ribbon->SetActivePage("AdvToolBarPager12");
      QCoreApplication::processEvents();
      for (const char* button : {"BotaoReordena", "MenuBotaoSair3"})
        EXPECT_TRUE(area.contains(GlobalRect(ribbon->findChild<QToolButton*>(button)))) << button;
      ribbon->setCurrentIndex(0);
    }

    TModalChecker modals(area, findings, shots);
    for (const TMainAction& action : MainActions()) {
      const QString actionName = action.Name;
      modals.Action = actionName;
      window->RunAction(actionName);
      QWidget* form = window->AdvOfficeMDITabSet1()->ActiveDocument();
      if (form == nullptr)
        continue; // a modal action: the checker has seen its window
      QCoreApplication::processEvents();
      if (auto* list = qobject_cast<TListFormTemplate*>(form)) {
        list->frFiltro->clear();
        list->BotaoFiltrar->click();
      }
      CheckWindow(window.get(), area, actionName, findings);
      if (!shots.isEmpty())
        window->grab().save(shots + "/" + actionName + ".png");
      for (QPushButton* lookUp : form->findChildren<QPushButton*>())
        if (lookUp->objectName().startsWith("BotaoConsulta") && lookUp->isVisible() && lookUp->isEnabled())
          lookUp->click();
      auto* alteration = qobject_cast<TForm942*>(form);
      if (alteration != nullptr && alteration->BotaoAltera->isVisible()) {
        alteration->BotaoAltera->click();
        QCoreApplication::processEvents();
        const QString edit = actionName + "-Alteracao";
        CheckWindow(window.get(), area, edit, findings);
        if (!shots.isEmpty())
          window->grab().save(shots + "/" + edit + ".png");
      }
      window->AdvOfficeMDITabSet1()->CloseAll();
      QCoreApplication::processEvents();
    }
    for (const std::string& fault : findings.Faults)
      ADD_FAILURE() << fault;
  }

  // The tab forms grow with the screen: their widest input and their grids are wider on each larger one.
  for (int s = 1; s < 3; ++s)
    for (const auto& [where, width] : bySize[s - 1].WidestInput) {
      if (where.find('/') != std::string::npos)
        continue; // a modal window keeps its size
      EXPECT_GT(bySize[s].WidestInput[where], width) << where << " on screen " << s;
      if (bySize[s - 1].WidestGrid.count(where) != 0)
        EXPECT_GT(bySize[s].WidestGrid[where], bySize[s - 1].WidestGrid[where])
            << where << " on screen " << s;
    }
}

} // namespace quendor::testing
