/*
 * Exposes the log view to assistive technology as a read-only, multi-line text whose whole text is
 * the caret's line. caret_line() decodes that line in the log's encoding into UTF-16 and records
 * the byte offset where each unit starts. Every text-interface call converts between those units
 * and the view's byte positions through that table, and each selection change goes back through
 * LogView::select. announce_caret keeps two properties on the view. A move within the same line
 * then sends only cursor and selection events, and a move to another line first sends a text
 * update from the old line's text to the new.
 */
#include "config_app/log_view_accessible.h"

#include <QVariant>
#include <algorithm>

#include "config_app/log_view.h"
#include "logs/char_decoder.h"

namespace vyn::app {
namespace {

// The line the view last announced, so that a move within it is told as a caret move only.
constexpr const char* announced_line = "vyn_announced_line";
// The text last announced, passed as the old text when the caret's line changes.
constexpr const char* announced_text = "vyn_announced_text";

}  // namespace

LogViewAccessible::LogViewAccessible(LogView* view)
    : QAccessibleWidget(view, QAccessible::EditableText) {}

LogView* LogViewAccessible::view() const { return static_cast<LogView*>(widget()); }

void* LogViewAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QAccessible::State LogViewAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.readOnly = true;
  state.multiLine = true;
  state.selectableText = true;
  return state;
}

QString LogViewAccessible::text(QAccessible::Text kind) const {
  if (kind == QAccessible::Value) return caret_line().text;
  if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
    return widget()->window()->windowTitle();
  }
  return QAccessibleWidget::text(kind);
}

// Rebuilt on each call, so childCount, child and indexOfChild all count the same list and their
// indices agree.
QList<QAccessibleInterface*> LogViewAccessible::children_() const {
  QList<QAccessibleInterface*> shown;
  for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
    QAccessibleInterface* child = QAccessibleWidget::child(i);
    if (child && child->object() != view()->viewport()) shown.append(child);
  }
  return shown;
}

int LogViewAccessible::childCount() const { return static_cast<int>(children_().size()); }

QAccessibleInterface* LogViewAccessible::child(int index) const {
  const QList<QAccessibleInterface*> shown = children_();
  return index >= 0 && index < shown.size() ? shown[index] : nullptr;
}

int LogViewAccessible::indexOfChild(const QAccessibleInterface* child) const {
  return static_cast<int>(children_().indexOf(const_cast<QAccessibleInterface*>(child)));
}

// lower_bound finds the first unit starting at or after `byte`, so a byte inside a character maps
// to the next unit. For UTF-8 "éx", byte_at is {0, 2, 3}, so byte 1 gives index 1. The cap at the
// text's size maps the end entry, and anything past it, to the line's length.
int LogViewAccessible::CaretLine::index_of(std::size_t byte) const {
  const auto at = std::lower_bound(byte_at.begin(), byte_at.end(), byte);
  return static_cast<int>(std::min(at - byte_at.begin(), static_cast<std::ptrdiff_t>(text.size())));
}

LogViewAccessible::CaretLine LogViewAccessible::caret_line() const {
  CaretLine shown;
  if (view()->log() == nullptr) return shown;
  shown.start = view()->caret().line;
  const auto line = view()->line(shown.start);
  if (!line) return shown;
  const logs::CharDecoder decoder(view()->log()->encoding().encoding);
  const std::string_view bytes = line->view();
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    const logs::Char c = decoder.next(bytes, offset);
    shown.byte_at.push_back(offset);
    // A code point above 0xFFFF takes two UTF-16 units; both get the same byte offset, so either
    // unit maps back to the character's start.
    if (c.code > 0xFFFF) {
      shown.text.append(QChar::highSurrogate(c.code));
      shown.text.append(QChar::lowSurrogate(c.code));
      shown.byte_at.push_back(offset);
    } else {
      shown.text.append(QChar(static_cast<char16_t>(c.code)));
    }
    // At least one byte a step, so a character reported with zero length cannot stall the loop.
    offset += std::max<std::size_t>(c.length, 1);
  }
  // The end entry lets an index equal to the text's length map to the line's end byte.
  shown.byte_at.push_back(bytes.size());
  return shown;
}

void LogViewAccessible::selection(int index, int* start, int* end) const {
  *start = *end = 0;
  // There is at most one selection, index 0. A selection that starts on an earlier line starts at
  // 0 here, and one that ends on a later line ends at the text's length.
  if (index != 0 || !view()->has_selection()) return;
  const CaretLine shown = caret_line();
  const LogView::Position from = view()->selection_start();
  const LogView::Position to = view()->selection_end();
  // The part of the selection on the caret's line.
  *start = from.line == shown.start ? shown.index_of(from.offset) : 0;
  *end = to.line == shown.start ? shown.index_of(to.offset) : static_cast<int>(shown.text.size());
}

int LogViewAccessible::selectionCount() const { return view()->has_selection() ? 1 : 0; }

void LogViewAccessible::addSelection(int start, int end) { setSelection(0, start, end); }

void LogViewAccessible::removeSelection(int /*index*/) {
  const LogView::Position caret = view()->caret();
  view()->select(caret, caret);
}

void LogViewAccessible::setSelection(int /*index*/, int start, int end) {
  const CaretLine shown = caret_line();
  // Empty only when there is no log or the line could not be read; an empty line still has its end
  // entry.
  if (shown.byte_at.empty()) return;
  // Clamps into byte_at, so a negative index goes to the line's start and one past the length goes
  // to its end; the order of start and end is passed on unchanged.
  const auto byte = [&](int index) {
    return shown.byte_at[static_cast<std::size_t>(
        std::clamp(index, 0, static_cast<int>(shown.byte_at.size()) - 1))];
  };
  view()->select({shown.start, byte(start)}, {shown.start, byte(end)});
}

int LogViewAccessible::cursorPosition() const {
  return caret_line().index_of(view()->caret().offset);
}

// A caret is an empty selection at that unit.
void LogViewAccessible::setCursorPosition(int position) { setSelection(0, position, position); }

QString LogViewAccessible::text(int start, int end) const {
  const QString line = caret_line().text;
  // Out-of-range bounds are clamped, so the result is the part inside the line, or empty.
  start = std::clamp(start, 0, static_cast<int>(line.size()));
  end = std::clamp(end, start, static_cast<int>(line.size()));
  return line.mid(start, end - start);
}

int LogViewAccessible::characterCount() const { return static_cast<int>(caret_line().text.size()); }

// Where characters stand is the painter's business; a reader that asks gets the view's area.
QRect LogViewAccessible::characterRect(int /*offset*/) const { return rect(); }

// -1 tells the reader that no character is known at the point.
int LogViewAccessible::offsetAtPoint(const QPoint& /*point*/) const { return -1; }

// select() also brings the range into sight, which is all the scroll needs.
void LogViewAccessible::scrollToSubstring(int start, int end) { setSelection(0, start, end); }

QString LogViewAccessible::attributes(int offset, int* start, int* end) const {
  *start = *end = offset;
  return {};
}

void announce_caret(LogView* view) {
  // With no assistive technology listening, the caret line is not decoded at all.
  if (!QAccessible::isActive()) return;
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
  auto* text = iface ? iface->textInterface() : nullptr;
  const QVariant before = view->property(announced_line);
  const auto line = static_cast<qulonglong>(view->caret().line);
  // An invalid property means nothing has been announced yet.
  if (text && (!before.isValid() || before.toULongLong() != line)) {
    // The text is the caret's line: another line is another text.
    const QString now = text->text(0, text->characterCount());
    // On the first announcement the old text is the empty string of the missing property.
    QAccessibleTextUpdateEvent changed(view, 0, view->property(announced_text).toString(), now);
    QAccessible::updateAccessibility(&changed);
    view->setProperty(announced_line, line);
    view->setProperty(announced_text, now);
  }
  // Sent on every call, even without a text interface, so a move within a line is still heard.
  QAccessibleTextCursorEvent moved(view, text ? text->cursorPosition() : 0);
  QAccessible::updateAccessibility(&moved);
  if (text && text->selectionCount() > 0) {
    int start = 0, end = 0;
    text->selection(0, &start, &end);
    QAccessibleTextSelectionEvent selected(view, start, end);
    QAccessible::updateAccessibility(&selected);
  }
}

}  // namespace vyn::app
