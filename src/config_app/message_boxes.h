#pragma once

#include <QString>

class QWidget;

namespace vyn::app {

// The three kinds of modal message box. Everything that asks or tells the user goes through
// this, so tests answer the boxes without running a modal loop.
class MessageBoxes {
 public:
  enum class Answer { yes, no };

  virtual ~MessageBoxes() = default;

  // `details` (optional) goes into the box's expandable details, so `text` stays as worded.
  virtual void error(QWidget* parent, const QString& title, const QString& text,
                     const QString& details = {}) = 0;
  virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
  // True only when the answer is "yes". `preset` is what Enter answers; Esc always answers "no".
  virtual bool question(QWidget* parent, const QString& title, const QString& text,
                        Answer preset = Answer::yes) = 0;
};

// Real, modal QMessageBox dialogs.
class QtMessageBoxes final : public MessageBoxes {
 public:
  void error(QWidget* parent, const QString& title, const QString& text,
             const QString& details = {}) override;
  void information(QWidget* parent, const QString& title, const QString& text) override;
  bool question(QWidget* parent, const QString& title, const QString& text, Answer preset) override;
};

// Writes every box to standard output instead of showing it and answers each question "no";
// lets a test watch what a real process would have shown.
class PrintingMessageBoxes final : public MessageBoxes {
 public:
  void error(QWidget* parent, const QString& title, const QString& text,
             const QString& details = {}) override;
  void information(QWidget* parent, const QString& title, const QString& text) override;
  bool question(QWidget* parent, const QString& title, const QString& text, Answer preset) override;
};

}  // namespace vyn::app
