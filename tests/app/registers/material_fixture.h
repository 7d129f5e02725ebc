#pragma once

// A data folder with a few materials, for the tests of the materials register, its search dialog and
// its windows. Materials are written with the test's own SQL, so what the program reads is not what it
// wrote.

#include "app/registers/radio_group.h"
#include "tests/app/app_test_support.h"

#include <QRadioButton>

#include <string>

namespace quendor::testing {

struct TMaterialRow {
  std::string Name;
  std::string CodBarra = "Null"; // SQL literals: 'X' or Null
  std::string NumOriginal = "Null";
  std::string Exclusao = "Null";
  bool Desativado = false;
  double EstqMinimo = 0;
  double EstqAtual = 0;
  std::string Ncm = "Null";
  std::string Obs = "Null";
  double Custo = 0;
  std::string Unidade = "'UN'";
};

// Clicks the choice `index` of `group` on its round indicator, where a click chooses it.
inline void ChooseKey(TRadioGroup* group, int index) {
  auto* button = group->findChild<QRadioButton*>(group->objectName() + "_" + QString::number(index));
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
}

// The insert of `row` into T04_MATE (group 1); numbers follow the order of insertion from 1.
inline std::string MaterialInsert(const TMaterialRow& row) {
  return "Insert into T04_MATE (T04_NomeMaterial, T04_CodBarra, T04_NumOriginal, T04_Exclusao, "
         "T04_Desativado, "
         "T04_EstqMinimo, T04_EstqIdeal, T04_EstqAtual, T04_NCM, T04_Obs, T04_Custo, T04_Unidade, "
         "T04_NumGrupo) "
         "Values ('" +
         row.Name + "', " + row.CodBarra + ", " + row.NumOriginal + ", " + row.Exclusao + ", " +
         (row.Desativado ? "True" : "False") + ", " + std::to_string(row.EstqMinimo) + ", " +
         std::to_string(row.EstqMinimo) + ", " + std::to_string(row.EstqAtual) + ", " + row.Ncm + ", " +
         row.Obs + ", " + std::to_string(row.Custo) + ", " + row.Unidade + ", 1)";
}

class MaterialFolderTest : public AppFolderTest {
protected:
  void AddMaterial(const TMaterialRow& row) { Exec(MaterialInsert(row)); }
};

} // namespace quendor::testing
