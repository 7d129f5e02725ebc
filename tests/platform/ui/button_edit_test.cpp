#include "platform/ui/button_edit.h"
#include "platform/ui/enter_as_tab.h"
#include "tests/platform/ui/ui_test_support.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace platform {
namespace button_edit_test {

using testing::ShowActive;

// The material number of an entry form, with the field after it.
struct NumberForm {
  QWidget form;
  TButtonEdit* number = new TButtonEdit(&form, "frNumMaterial", "Consulta Materiais.");
  QLineEdit* next = new QLineEdit(&form);
  int clicks = 0;
  NumberForm() {
    number->SetDigitsMask(6);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(number);
    layout->addWidget(next);
    QObject::connect(number, &TButtonEdit::ButtonClick, [this] { ++clicks; });
  }
};

TEST(ButtonEdit, TakesUpToSixDigitsAndReadsAsAWholeNumber) {
  NumberForm f;
  ASSERT_TRUE(ShowActive(f.form));
  EXPECT_TRUE(f.number->IsEmpty());
  EXPECT_EQ(f.number->AsInteger(), 0);
  f.number->setFocus();
  QTest::keyClicks(f.number, "0a1-2 3,4.56789");
  EXPECT_EQ(f.number->Text(), "012345"); // letters, signs and a seventh digit refused
  EXPECT_EQ(f.number->AsInteger(), 12345);
  EXPECT_FALSE(f.number->IsEmpty());

  f.number->clear();
  testing::TypeText(f.number, "٣4"); // a digit of another script is no digit here
  EXPECT_EQ(f.number->Text(), "4");

  f.number->setText(" 77 "); // text set by the program; blanks around the number are ignored
  EXPECT_EQ(f.number->AsInteger(), 77);
  f.number->setText("abc");
  EXPECT_EQ(f.number->AsInteger(), 0);

  f.number->SetDigitsMask(0);
  f.number->clear();
  QTest::keyClicks(f.number, "12ab");
  EXPECT_EQ(f.number->Text(), "12ab");
  f.number->setText("99999999999");
  EXPECT_EQ(f.number->AsInteger(), 0); // does not fit: no number
}

TEST(ButtonEdit, TheButtonF3AndF4AllPressTheSearch) {
  NumberForm f;
  new TEnterAsTab(&f.form);
  ASSERT_TRUE(ShowActive(f.form));
  QToolButton* button = f.number->Button();
  EXPECT_EQ(button->objectName(), "frNumMaterial_Botao");
  EXPECT_EQ(button->toolTip(), "Consulta Materiais.");
  EXPECT_EQ(f.number->Hint(), "Consulta Materiais.");
  EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(button->isVisible());
  EXPECT_TRUE(f.number->rect().contains(button->geometry())); // inside the edit's frame

  f.number->setFocus();
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(f.clicks, 1);
  EXPECT_EQ(QApplication::focusWidget(), f.number); // the button takes no focus
  QTest::keyClick(f.number, Qt::Key_F3);
  QTest::keyClick(f.number, Qt::Key_F4);
  EXPECT_EQ(f.clicks, 3);
  QTest::keyClick(f.number, Qt::Key_F3, Qt::ShiftModifier); // other chords are not the search key
  QTest::keyClick(f.next, Qt::Key_F3);                      // nor F3 in another field
  EXPECT_EQ(f.clicks, 3);
  QTest::keyClick(f.number, Qt::Key_Return); // Enter still moves on
  EXPECT_EQ(QApplication::focusWidget(), f.next);

  f.number->setEnabled(false); // a disabled key field (the bar-code forms) searches nothing
  QTest::keyClick(f.number, Qt::Key_F3);
  button->click();
  EXPECT_EQ(f.clicks, 3);

  f.number->SetHint("Consulta Pedidos [F3]");
  EXPECT_EQ(button->toolTip(), "Consulta Pedidos [F3]");
}

TEST(ButtonEdit, UpperCaseForTextKeys) {
  TButtonEdit code(nullptr, "frCodBarra");
  code.setMaxLength(13);
  code.setText("abc");
  code.SetUpperCase();
  EXPECT_EQ(code.Text(), "ABC"); // text already there turns too
  testing::TypeText(&code, "ção-7891234567890");
  EXPECT_EQ(code.Text(), "ABCÇÃO-789123");
}

} // namespace button_edit_test
} // namespace platform
