#pragma once

// Driving the editor of denied functions as a user does: a node found by its exact text and clicked
// with the mouse.

#include "app/core/Prog066.h"

#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace quendor::testing {

// The node of `text` (the `occurrence`th when it stands in several areas), or null after a failure.
inline QTreeWidgetItem* EditorNode(TForm066& editor, const QString& text, int occurrence = 0) {
  const auto found = editor.TreeMenu()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  EXPECT_GT(found.size(), occurrence) << text.toStdString();
  return found.size() > occurrence ? found[occurrence] : nullptr;
}

// Clicks the node of `text`.
inline void ClickNode(TForm066& editor, const QString& text) {
  QTreeWidgetItem* node = EditorNode(editor, text);
  ASSERT_NE(node, nullptr);
  editor.TreeMenu()->scrollToItem(node);
  QTest::mouseClick(editor.TreeMenu()->viewport(), Qt::LeftButton, {},
                    editor.TreeMenu()->visualItemRect(node).center());
}

} // namespace quendor::testing
