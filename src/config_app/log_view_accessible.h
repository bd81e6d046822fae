#pragma once

#include <QAccessibleWidget>
#include <QString>
#include <cstdint>
#include <vector>

namespace vyn::app {

class LogView;

// The log view as a screen reader sees it: a read-only text whose text is the caret's line (a
// log may be far larger than a reader could take), with the caret and the selection in it. A
// caret that moves to another line changes the text, and the view says so (announce_caret).
class LogViewAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit LogViewAccessible(LogView* view);

  void* interface_cast(QAccessible::InterfaceType type) override;
  QAccessible::State state() const override;
  QString text(QAccessible::Text kind) const override;
  // The scroll bars; the viewport, which only draws the text, is left out (it would read as a
  // nameless focused filler).
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;

  // QAccessibleTextInterface, in UTF-16 units of the caret's line.
  void selection(int index, int* start, int* end) const override;
  int selectionCount() const override;
  void addSelection(int start, int end) override;
  void removeSelection(int index) override;
  void setSelection(int index, int start, int end) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int start, int end) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int start, int end) override;
  QString attributes(int offset, int* start, int* end) const override;

 private:
  // The caret's line decoded, with the byte offset in the line where each UTF-16 unit starts
  // (and one more: the line's end).
  struct CaretLine {
    std::uint64_t start = 0;
    QString text;
    std::vector<std::size_t> byte_at;
    int index_of(std::size_t byte) const;
  };
  CaretLine caret_line() const;
  QList<QAccessibleInterface*> children_() const;
  LogView* view() const;
};

// Called by the view after its caret or selection moved: tells an assistive technology which
// line the caret is on now and where in it.
void announce_caret(LogView* view);

}  // namespace vyn::app
